// The schedule tab: today and tomorrow, the month calendar with the selected
// day, the history view with its past days, the agenda's check boxes and
// details, and the editor. It registers itself in the workspace tab registry.
import { deleteItem } from './db.js';
import { dayStart, occurrencesOnDay, updateDeadlines } from './deadline.js';
import { dayLabel, monthLabel, number } from './formats.js';
import { AGENDA_TEXT, agendaMarkup, detailsMarkup, pastDates } from './schedule-agenda.js';
import { EDITOR_TEXT, createScheduleEditor } from './schedule-editor.js';
import { SCHEDULE_KIND, isSchedule } from './schedule-item.js';
import { isScheduleDone, occurrenceKey, toggleSchedule } from './schedule-state.js';
import { calendarDays, dateKey, isDateKey, monthKey, shiftDayKey, shiftMonthKey } from './summary.js';
import { instantOf, wallNow } from './time-zone.js';
import { animateViewChange, escapeHtml, showDetails } from './ui.js';
import { messageForUser } from './user-error.js';

// Dispatched on the document by the check box or the details of a schedule that belongs to
// a shopping plan; detail { id } of the plan. The shopping tab opens that plan.
export const OPEN_SHOPPING_EVENT = 'pilvo:open-shopping';
// The same for a schedule made from a shopping history entry; detail { id } of the entry.
export const OPEN_SHOPPING_HISTORY_EVENT = 'pilvo:open-shopping-history';

const TEXT = Object.freeze({
  emptyToday: 'Hari ini masih luang',
  emptyTomorrow: 'Siapkan hari esokmu',
  emptyDay: 'Belum ada jadwal',
  pastHint: 'Pilih tanggal pada kalender untuk melihat jadwal sebelumnya.',
  deleteSchedule: 'Hapus jadwal',
});

// `tabs` is the workspace tab registry this tab joins; `openForm` the shared form dialog.
export function initializeScheduleTab({ tabs, openForm, refresh, notify, doc = document }) {
  const $ = (id) => doc.getElementById(id);
  const selectTab = (name) => tabs.selectTab(name);
  const panel = $('panel-schedule');
  const state = {
    items: [],
    selectedDay: dateKey(),
    calendarMonth: monthKey(),
    scheduleView: 'overview',
  };
  let navigation = null;

  function showDay(key) {
    state.selectedDay = key;
    state.calendarMonth = key.slice(0, 7);
  }

  // --- rendering ---------------------------------------------------------------

  function buildNavigation() {
    const header = panel?.querySelector('.panel-header');
    if (!header || navigation) return;
    navigation = doc.createElement('div');
    navigation.className = 'schedule-navigation';
    navigation.innerHTML = '<div class="filter-group view-switch" role="group" aria-label="Tampilan jadwal">'
      + '<button type="button" data-view="overview" aria-pressed="true">Ringkasan</button>'
      + '<button type="button" data-view="history" aria-pressed="false">Tanggal &amp; riwayat</button></div>'
      + '<label class="date-jump" data-history-only><span>Pilih tanggal</span><input id="scheduleDateJump" type="date"></label>'
      + '<div id="pastScheduleDates" class="past-dates" data-history-only></div>';
    header.after(navigation);
    navigation.addEventListener('click', (event) => {
      const view = event.target.closest('[data-view]');
      if (view) {
        if (view.dataset.view === 'history') openHistory();
        else showOverview();
        return;
      }
      const past = event.target.closest('[data-past-date]');
      if (past) openDay(past.dataset.pastDate);
    });
    $('scheduleDateJump').addEventListener('change', (event) => {
      if (isDateKey(event.target.value)) openDay(event.target.value);
    });
  }

  function renderNavigation(today) {
    if (!navigation) return;
    const history = state.scheduleView === 'history';
    for (const button of navigation.querySelectorAll('[data-view]')) {
      button.setAttribute('aria-pressed', String(button.dataset.view === state.scheduleView));
    }
    for (const part of navigation.querySelectorAll('[data-history-only]')) part.hidden = !history;
    const jump = $('scheduleDateJump');
    if (jump.value !== state.selectedDay) jump.value = state.selectedDay;
    if (!history) return;
    const list = $('pastScheduleDates');
    const days = pastDates(state.items, today).reverse();
    if (days.length === 0) {
      list.innerHTML = `<p class="past-hint">${escapeHtml(TEXT.pastHint)}</p>`;
      return;
    }
    const cache = new Map();
    list.innerHTML = days.map((key) => {
      const count = occurrencesOnDay(state.items, key, cache).length;
      return `<button type="button" class="past-date" data-past-date="${key}" aria-pressed="${key === state.selectedDay}">`
        + `${escapeHtml(dayLabel(key))} · ${count} agenda</button>`;
    }).join('');
  }

  function setCount(element, occurrences) {
    if (!element) return;
    element.hidden = occurrences.length === 0;
    const done = occurrences.filter((occurrence) => isScheduleDone(occurrence)).length;
    element.textContent = `${done} / ${occurrences.length} selesai`;
  }

  function renderCalendar(today, cache) {
    $('calendarMonth').textContent = monthLabel(state.calendarMonth);
    const cells = calendarDays(state.calendarMonth).map((key) => {
      const count = occurrencesOnDay(state.items, key, cache).length;
      const classes = ['calendar-day'];
      if (key.slice(0, 7) !== state.calendarMonth) classes.push('outside');
      if (key === today) classes.push('today');
      if (count > 0) classes.push('has-event');
      const label = `${dayLabel(key)}, ${key.slice(0, 4)}${count > 0 ? `, ${count} agenda` : ''}`;
      return `<button type="button" class="${classes.join(' ')}" data-date="${key}" aria-pressed="${key === state.selectedDay}"`
        + `${key === today ? ' aria-current="date"' : ''} aria-label="${escapeHtml(label)}">${Number(key.slice(8))}</button>`;
    });
    $('calendarGrid').innerHTML = cells.join('');
  }

  function renderSchedule() {
    if (!panel) return;
    const today = dateKey();
    const tomorrow = shiftDayKey(today, 1);
    const cache = new Map();
    const { items } = state;
    panel.dataset.scheduleView = state.scheduleView;
    renderNavigation(today);

    $('todayDate').textContent = dayLabel(today);
    $('tomorrowDate').textContent = dayLabel(tomorrow);
    const tomorrowOccurrences = occurrencesOnDay(items, tomorrow, cache);
    setCount($('todayCount'), occurrencesOnDay(items, today, cache));
    setCount($('tomorrowCount'), tomorrowOccurrences);
    const tomorrowCard = $('tomorrowList').closest('.day-card');
    if (tomorrowCard) tomorrowCard.hidden = tomorrowOccurrences.length === 0;

    // Schedules from today on, each counted once: monthly repeats are not expanded.
    const from = dayStart(today, cache);
    const upcoming = items.filter((item) => isSchedule(item) && instantOf(item.eventAt) >= from).length;
    const count = $('reminderCount');
    count.textContent = number(upcoming);
    count.hidden = upcoming === 0;

    $('reminderList').innerHTML = agendaMarkup(items, today, TEXT.emptyToday, cache);
    $('tomorrowList').innerHTML = agendaMarkup(items, tomorrow, TEXT.emptyTomorrow, cache);
    renderCalendar(today, cache);
    $('selectedDateTitle').textContent = dayLabel(state.selectedDay);
    $('selectedDateList').innerHTML = agendaMarkup(items, state.selectedDay, TEXT.emptyDay, cache);
    updateDeadlines(panel);
  }

  // --- views -------------------------------------------------------------------

  function showOverview() {
    state.scheduleView = 'overview';
    renderSchedule();
  }

  function openDay(key) {
    if (!isDateKey(key)) return;
    state.scheduleView = 'history';
    showDay(key);
    selectTab('schedule');
    renderSchedule();
  }

  // The most recent past day with schedules, or yesterday when there is none.
  function openHistory() {
    openDay(pastDates(state.items).at(-1) ?? shiftDayKey(dateKey(), -1));
  }

  // Today in this month's calendar, shown and scrolled into view with today's cell focused.
  function openToday() {
    showDay(dateKey());
    selectTab('schedule');
    renderSchedule();
    $('scheduleCalendar')?.scrollIntoView({ block: 'start' });
    $('calendarGrid')?.querySelector('[aria-current="date"]')?.focus({ preventScroll: true });
  }

  function reveal(item) {
    const start = instantOf(item.eventAt);
    if (!Number.isNaN(start)) showDay(dateKey(wallNow(new Date(start))));
  }

  const editSchedule = createScheduleEditor({
    openForm,
    refresh,
    notify,
    revealItem: (item) => tabs.revealItem(item),
    getItems: () => state.items,
    selectedDay: () => state.selectedDay,
    doc,
  });

  // --- agenda clicks -----------------------------------------------------------

  function occurrenceOf(id, instant) {
    const item = state.items.find((stored) => stored.id === id);
    if (!item) return null;
    return occurrencesOnDay([item], occurrenceKey(instant), new Map())[0] ?? item;
  }

  function openShopping(type, id) {
    doc.dispatchEvent(new CustomEvent(type, { detail: { id } }));
  }

  function openScheduleDetails(occurrence) {
    const actions = [];
    if (occurrence.shoppingPlanId) {
      actions.push({ label: AGENDA_TEXT.openShopping, run: () => openShopping(OPEN_SHOPPING_EVENT, occurrence.shoppingPlanId) });
    } else {
      actions.push(
        { label: EDITOR_TEXT.editTitle, primary: true, run: () => editSchedule(occurrence) },
        {
          label: TEXT.deleteSchedule,
          run: async () => {
            await deleteItem(occurrence.id);
            await refresh();
          },
        },
      );
    }
    showDetails({
      title: occurrence.title ?? '',
      subtitle: occurrence.subtitle ?? '',
      content: detailsMarkup(occurrence),
      actions,
    });
  }

  async function onAgendaClick(event) {
    const button = event.target.closest('[data-action]');
    if (!button) return;
    const occurrence = occurrenceOf(button.dataset.id, button.dataset.occurrence);
    if (!occurrence) return;
    if (occurrence.shoppingHistoryId) {
      openShopping(OPEN_SHOPPING_HISTORY_EVENT, occurrence.shoppingHistoryId);
      return;
    }
    if (button.dataset.action === 'details') {
      openScheduleDetails(occurrence);
      return;
    }
    if (occurrence.shoppingPlanId) {
      openShopping(OPEN_SHOPPING_EVENT, occurrence.shoppingPlanId);
      return;
    }
    button.disabled = true;
    try {
      await toggleSchedule(occurrence.id, button.dataset.occurrence);
      await refresh();
      notify(EDITOR_TEXT.updated);
    } catch (error) {
      button.disabled = false;
      notify(messageForUser(error, error?.message || ''));
    }
  }

  // --- wiring ------------------------------------------------------------------

  function animateCalendar() {
    animateViewChange($('calendarGrid'));
    animateViewChange($('selectedDateList'));
  }

  function wire() {
    for (const id of ['reminderList', 'tomorrowList', 'selectedDateList']) $(id)?.addEventListener('click', onAgendaClick);
    $('addSchedule')?.addEventListener('click', () => editSchedule());
    $('calendarGrid')?.addEventListener('click', (event) => {
      const day = event.target.closest('[data-date]');
      if (!day) return;
      const key = day.dataset.date;
      showDay(key);
      renderSchedule();
      animateViewChange($('selectedDateList'));
      $('calendarGrid').querySelector(`[data-date="${key}"]`)?.focus();
    });
    const moveMonth = (months) => {
      state.calendarMonth = shiftMonthKey(state.calendarMonth, months);
      state.selectedDay = `${state.calendarMonth}-01`;
      renderSchedule();
      animateCalendar();
    };
    $('calendarPrev')?.addEventListener('click', () => moveMonth(-1));
    $('calendarNext')?.addEventListener('click', () => moveMonth(1));
    $('calendarToday')?.addEventListener('click', () => {
      showDay(dateKey());
      renderSchedule();
      animateCalendar();
    });
  }

  buildNavigation();
  wire();
  tabs.register({
    name: 'schedule',
    kinds: [SCHEDULE_KIND],
    reads: [SCHEDULE_KIND],
    render(items) {
      state.items = items;
      renderSchedule();
    },
    reveal,
    resetTime() {
      state.selectedDay = dateKey();
      state.calendarMonth = monthKey();
    },
  });

  return {
    openDay,
    openHistory,
    openToday,
    editSchedule,
  };
}
