// The workspace below the conversation: the tab strip and its panels, the
// shared form dialog, bringing a saved item into view, and the schedule tab
// with today, tomorrow, the month calendar, the history view and the editor.
import { createItem, deleteItem, listItems, saveItem, transactItems } from './db.js';
import { dayStart, displayWindowOnDay, deadlineMarkup, occurrencesOnDay, shiftDayKey, updateDeadlines } from './deadline.js';
import { assertScheduleAvailable, saveScheduledItem } from './schedule-conflicts.js';
import { isScheduleDone, occurrenceKey, toggleSchedule } from './schedule-state.js';
import { calendarDays, dateKey, localDate, monthEnd, monthKey } from './summary.js';
import { formatTime, toInstant, wallNow } from './time-zone.js';
import {
  animateViewChange, createFormDialog, escapeHtml, icon, iconAction, iconBank, inputField, selectField,
  showDetails, tabKeyTarget, transitionMainView,
} from './ui.js';

const DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;
const REMIND_BEFORE_MS = 30 * 60_000;
const MAX_DOCUMENTS = 20;

export const activityOptions = Object.freeze([
  { value: 'morning', label: 'Bangun pagi', icon: 'sun' },
  { value: 'meeting', label: 'Rapat', icon: 'calendar' },
  { value: 'study', label: 'Belajar', icon: 'target' },
  { value: 'exercise', label: 'Olahraga', icon: 'dumbbell' },
  { value: 'shopping', label: 'Belanja', icon: 'wallet' },
  { value: 'bill', label: 'Bayar tagihan', icon: 'alarm' },
  { value: 'selfcare', label: 'Perawatan diri', icon: 'sparkle' },
  { value: 'custom', label: 'Kegiatan lain', icon: 'more' },
]);

export const activityIconOptions = Object.freeze([
  ['calendar', 'Kalender'], ['sun', 'Matahari'], ['target', 'Target'], ['dumbbell', 'Olahraga'],
  ['wallet', 'Keuangan'], ['alarm', 'Alarm'], ['sparkle', 'Bintang'],
]);

export const DASHBOARD_TEXT = Object.freeze({
  saved: 'Sudah disimpan di perangkat ini',
  updated: 'Jadwal diperbarui.',
  emptyToday: 'Hari ini masih luang',
  emptyTomorrow: 'Siapkan hari esokmu',
  emptyDay: 'Belum ada jadwal',
  pastHint: 'Pilih tanggal pada kalender untuk melihat jadwal sebelumnya.',
  doneGroup: 'Selesai',
  monthly: 'Bulanan',
  markDone: 'Tandai selesai ',
  openShopping: 'Buka belanja',
  details: 'Rincian ',
  addTitle: 'Tambah jadwal',
  editTitle: 'Ubah jadwal',
  editorHelp: 'Pilih kegiatan dan waktunya.',
  noTitle: 'Pilih kegiatan atau tulis nama kegiatan.',
  missing: 'Jadwal sudah tidak tersedia.',
  deleteSchedule: 'Hapus jadwal',
  everyMonth: 'Setiap bulan',
  once: 'Satu kali',
});

const pad = (value) => String(value).padStart(2, '0');

function userError(message, code) {
  const error = new Error(message);
  error.userMessage = message;
  if (code) error.code = code;
  return error;
}

// --- display formats ---------------------------------------------------------

const DAY_FORMAT = new Intl.DateTimeFormat('id-ID', { weekday: 'long', day: 'numeric', month: 'long' });
const MONTH_FORMAT = new Intl.DateTimeFormat('id-ID', { month: 'long', year: 'numeric' });
const HEADER_FORMAT = new Intl.DateTimeFormat('id-ID', { day: 'numeric', month: 'short', year: 'numeric' });
const NUMBER_FORMAT = new Intl.NumberFormat('id-ID', { maximumFractionDigits: 2 });
const FULL_OCCURRENCE = Object.freeze({ dateStyle: 'full', timeStyle: 'short' });

// Wall-clock dates carry the chosen zone's fields as local fields, so they are
// formatted in the device's own zone.
export function dayLabel(key) {
  try {
    return DAY_FORMAT.format(localDate(key));
  } catch {
    return '';
  }
}

export function monthLabel(key) {
  try {
    return MONTH_FORMAT.format(localDate(`${key}-01`));
  } catch {
    return '';
  }
}

export const number = (value) => NUMBER_FORMAT.format(value);

function shiftMonth(key, months) {
  const date = new Date(0);
  date.setUTCFullYear(Number(key.slice(0, 4)), Number(key.slice(5, 7)) - 1 + months, 1);
  return `${String(date.getUTCFullYear()).padStart(4, '0')}-${pad(date.getUTCMonth() + 1)}`;
}

function validDay(key) {
  if (typeof key !== 'string' || !DAY_KEY.test(key)) return false;
  try {
    localDate(key);
    return true;
  } catch {
    return false;
  }
}

// --- schedule computations ---------------------------------------------------

const instantOf = (value) => (typeof value === 'string' ? Date.parse(value) : Number.NaN);
const isSchedule = (item) => item?.kind === 'reminder';
const monthlyDay = (item) => (item.recurrence?.type === 'monthly' ? Number(item.recurrence.day) : 0);

// Occurrences of one day; the cache lives for one render and spares repeated
// zone look-ups of the same day boundaries.
function dayOccurrences(items, key, cache) {
  return occurrencesOnDay(items, key, cache);
}

// Date keys before today that hold a schedule: each one-time schedule's own
// day, and each monthly schedule's most recent past occurrence (this month or
// last month) on which it actually occurs.
export function pastDates(items, today = dateKey()) {
  const days = new Set();
  const cache = new Map();
  const from = dayStart(today, cache);
  for (const item of items) {
    if (!isSchedule(item)) continue;
    const start = instantOf(item.eventAt);
    if (!Number.isNaN(start) && start < from) days.add(dateKey(wallNow(new Date(start))));
    const rule = monthlyDay(item);
    if (!rule) continue;
    for (const month of [today.slice(0, 7), shiftMonth(today, -1)]) {
      const last = Number(monthEnd(month).slice(8));
      const key = `${month}-${pad(Math.min(rule, last))}`;
      if (key >= today) continue;
      if (dayOccurrences([item], key, cache).length > 0) {
        days.add(key);
        break;
      }
    }
  }
  return [...days].filter(Boolean).sort();
}

// --- markup ------------------------------------------------------------------

function agendaRow(occurrence, key, dayItems, cache) {
  const done = isScheduleDone(occurrence);
  const title = occurrence.title ?? '';
  const shopping = Boolean(occurrence.shoppingPlanId);
  const checkLabel = (shopping ? `${DASHBOARD_TEXT.openShopping} ` : DASHBOARD_TEXT.markDone) + title;
  const ids = `data-id="${escapeHtml(occurrence.id)}" data-occurrence="${escapeHtml(occurrence.eventAt)}"`;
  const window = displayWindowOnDay(occurrence, key, dayItems, cache);
  const ownIcon = occurrence.icon && occurrence.icon !== 'calendar'
    ? `<span class="agenda-icon">${icon(occurrence.icon)}</span>` : '';
  return `<article class="agenda-row${done ? ' is-complete' : ''}" ${ids}>`
    + `<button type="button" class="check-box" role="checkbox" aria-checked="${done}" aria-label="${escapeHtml(checkLabel)}"`
    + ` data-action="toggle" ${ids}>${icon('check')}</button>`
    + '<div class="agenda-main">'
    + '<div class="agenda-meta">'
    + `<time class="agenda-time" datetime="${escapeHtml(occurrence.eventAt)}">${escapeHtml(formatTime(occurrence.eventAt))}</time>`
    + `<span class="badge">${occurrence.recurrence?.type === 'monthly' ? DASHBOARD_TEXT.monthly : ''}</span>`
    + '</div>'
    + `<p class="agenda-title">${ownIcon}<span>${escapeHtml(title)}</span></p>`
    + (occurrence.subtitle ? `<p class="agenda-subtitle">${escapeHtml(occurrence.subtitle)}</p>` : '')
    + deadlineMarkup(window, { title: 'Batas selesai', completed: done })
    + '</div>'
    + iconAction('eye', DASHBOARD_TEXT.details + title, `data-action="details" ${ids}`)
    + '</article>';
}

function agendaMarkup(items, key, emptyText, cache) {
  const occurrences = dayOccurrences(items, key, cache);
  const open = occurrences.filter((occurrence) => !isScheduleDone(occurrence));
  const done = occurrences.filter((occurrence) => isScheduleDone(occurrence));
  if (open.length === 0 && done.length === 0) return `<p class="agenda-empty">${escapeHtml(emptyText)}</p>`;
  const rows = open.map((occurrence) => agendaRow(occurrence, key, occurrences, cache)).join('');
  const group = done.length === 0 ? ''
    : `<details class="agenda-done"><summary>${DASHBOARD_TEXT.doneGroup} (${done.length})</summary>`
      + `${done.map((occurrence) => agendaRow(occurrence, key, occurrences, cache)).join('')}</details>`;
  return rows + group;
}

function documentLine(line) {
  let url = null;
  try {
    url = new URL(line);
  } catch {
    url = null;
  }
  if (url && (url.protocol === 'http:' || url.protocol === 'https:')) {
    return `<li><a href="${escapeHtml(url.href)}" target="_blank" rel="noopener noreferrer">${escapeHtml(line)}</a></li>`;
  }
  return `<li>${escapeHtml(line)}</li>`;
}

function detailsMarkup(occurrence) {
  const documents = Array.isArray(occurrence.documents) ? occurrence.documents.filter((line) => typeof line === 'string' && line) : [];
  return '<dl class="detail-summary">'
    + `<div><dt>Jadwal</dt><dd>${escapeHtml(formatTime(occurrence.eventAt, FULL_OCCURRENCE))}</dd></div>`
    + `<div><dt>Pengulangan</dt><dd>${occurrence.recurrence?.type === 'monthly' ? DASHBOARD_TEXT.everyMonth : DASHBOARD_TEXT.once}</dd></div>`
    + '</dl>'
    + (occurrence.details ? `<section class="detail-section"><h3>Keterangan</h3><p>${escapeHtml(occurrence.details)}</p></section>` : '')
    + (documents.length ? `<section class="detail-section"><h3>Dokumen</h3><ul class="document-list">${documents.map(documentLine).join('')}</ul></section>` : '');
}

function iconChoice(name, label, group, chosen) {
  return `<label class="icon-choice" title="${escapeHtml(label)}">`
    + `<input class="visually-hidden" type="radio" name="${group}" value="${escapeHtml(name)}"${name === chosen ? ' checked' : ''}>`
    + `<span class="icon-choice-face">${icon(name)}<span class="icon-choice-label">${escapeHtml(label)}</span></span></label>`;
}

function editorFields(values) {
  const activities = [['', 'Pilih kegiatan'], ...activityOptions.map((option) => [option.value, option.label])];
  const quickChosen = activityIconOptions.some(([name]) => name === values.icon) ? values.icon : '';
  return selectField('activity', 'Kegiatan', activities, values.activity).replace('<select ', '<select required ')
    + `<div data-custom-title${values.activity === 'custom' ? '' : ' hidden'}>`
    + inputField('customTitle', 'Nama kegiatan lain', `type="text" maxlength="120" placeholder="Tulis nama kegiatan" value="${escapeHtml(values.customTitle)}"${values.activity === 'custom' ? ' required' : ''}`)
    + '</div>'
    + inputField('subtitle', 'Sub kegiatan', `type="text" maxlength="160" placeholder="Misalnya, Meeting perusahaan Kalvero" value="${escapeHtml(values.subtitle)}"`, '', true)
    + '<label class="field field-full"><span class="field-label">Keterangan lengkap</span>'
    + `<textarea id="field-details" name="details" rows="3" maxlength="1000" placeholder="Agenda, tujuan, atau hal yang perlu disiapkan">${escapeHtml(values.details)}</textarea></label>`
    + '<label class="field field-full"><span class="field-label">Dokumen atau tautan</span>'
    + `<textarea id="field-documents" name="documents" rows="2" maxlength="1000" placeholder="Satu dokumen/tautan per baris (opsional)">${escapeHtml(values.documents)}</textarea></label>`
    + '<fieldset class="field field-full icon-field"><legend class="field-label">Ikon</legend>'
    + `<input type="hidden" name="icon" value="${escapeHtml(values.icon)}">`
    + `<div class="icon-choices" role="radiogroup" aria-label="Ikon cepat">${activityIconOptions.map(([name, label]) => iconChoice(name, label, 'quickIcon', quickChosen)).join('')}</div>`
    + '<button type="button" class="ghost-button icon-bank-toggle" aria-expanded="false" data-icon-bank-toggle>'
    + `${icon('sparkle')}<span>Semua ikon</span><small>Cari ikon kegiatan</small></button>`
    + '<div class="icon-bank" hidden>'
    + '<label class="field field-full"><span class="field-label">Cari ikon</span>'
    + '<input id="field-iconSearch" type="search" data-icon-search placeholder="Misalnya: kerja, rumah, olahraga" autocomplete="off"></label>'
    + `<div class="icon-bank-grid" role="radiogroup" aria-label="Bank ikon">${iconBank.map((entry) => iconChoice(entry.name, entry.label, 'bankIcon', values.icon)).join('')}</div>`
    + '<p class="icon-bank-empty" hidden>Ikon tidak ditemukan.</p>'
    + '</div></fieldset>'
    + inputField('date', 'Tanggal', `type="date" required value="${escapeHtml(values.date)}"`, '', false, true)
    + inputField('time', 'Waktu', `type="time" required data-time-control value="${escapeHtml(values.time)}"`, '', false, true)
    + inputField('durationMinutes', 'Durasi (menit, opsional)', `type="number" min="1" max="1440" step="1" inputmode="numeric" placeholder="Fleksibel" value="${escapeHtml(values.durationMinutes)}"`, 'Kosong: sampai kegiatan berikutnya atau 23.59.')
    + selectField('recurrence', 'Pengulangan', [['once', 'Sekali saja'], ['monthly', 'Setiap bulan']], values.recurrence);
}

// Lets the editor's controls talk to each other: the custom name follows the
// activity, a preset picks its icon, the bank opens and filters.
function wireEditor(fields) {
  const activity = fields.querySelector('[name="activity"]');
  const customBlock = fields.querySelector('[data-custom-title]');
  const customInput = fields.querySelector('[name="customTitle"]');
  const hiddenIcon = fields.querySelector('[name="icon"]');
  const bank = fields.querySelector('.icon-bank');
  const toggle = fields.querySelector('[data-icon-bank-toggle]');
  const search = fields.querySelector('[data-icon-search]');
  const empty = fields.querySelector('.icon-bank-empty');
  const chooseIcon = (name) => {
    hiddenIcon.value = name;
    for (const radio of fields.querySelectorAll('input[name="quickIcon"], input[name="bankIcon"]')) {
      radio.checked = radio.value === name;
    }
  };
  activity.addEventListener('change', () => {
    const custom = activity.value === 'custom';
    customBlock.hidden = !custom;
    customInput.required = custom;
    const preset = activityOptions.find((option) => option.value === activity.value);
    if (preset && preset.value !== 'custom') chooseIcon(preset.icon);
  });
  fields.addEventListener('change', (event) => {
    if (event.target.matches('input[name="quickIcon"], input[name="bankIcon"]')) chooseIcon(event.target.value);
  });
  toggle.addEventListener('click', () => {
    bank.hidden = !bank.hidden;
    toggle.setAttribute('aria-expanded', String(!bank.hidden));
    if (!bank.hidden) search.focus();
  });
  search.addEventListener('input', () => {
    const query = search.value.trim().toLocaleLowerCase('id-ID');
    let shown = 0;
    for (const entry of iconBank) {
      const choice = bank.querySelector(`input[value="${entry.name}"]`).closest('.icon-choice');
      const match = `${entry.label} ${entry.keywords}`.toLocaleLowerCase('id-ID').includes(query);
      choice.hidden = !match;
      if (match) shown += 1;
    }
    empty.hidden = shown > 0;
  });
}

function readDocuments(text) {
  return String(text ?? '').split(/[\n,]/).map((line) => line.trim()).filter(Boolean).slice(0, MAX_DOCUMENTS);
}

function wallParts(instant) {
  const wall = wallNow(new Date(instant));
  if (Number.isNaN(wall.getTime())) return { date: '', time: '' };
  return { date: dateKey(wall), time: `${pad(wall.getHours())}:${pad(wall.getMinutes())}` };
}

// A moved schedule must be announced again: the done-with-reminding marks of
// the days it leaves and enters, and of every day from today on (a monthly
// schedule moves all its coming occurrences), no longer hold.
export function clearMovedReminders(previous, next, today = dateKey()) {
  if (!previous || previous.eventAt === next.eventAt) return next;
  const affected = new Set([occurrenceKey(previous.eventAt), occurrenceKey(next.eventAt)]);
  const marks = Array.isArray(previous.notifiedOccurrences) ? previous.notifiedOccurrences : [];
  return {
    ...next,
    notified: false,
    notifiedOccurrences: marks.filter((key) => !affected.has(key) && key < today),
  };
}

// --- the module --------------------------------------------------------------

export function initializeDashboard({ refresh = async () => {}, notify = () => {} } = {}) {
  const $ = (id) => document.getElementById(id);
  const rootElement = document.documentElement;
  const state = {
    items: [],
    selectedDay: dateKey(),
    calendarMonth: monthKey(),
    scheduleView: 'overview',
    financeFilter: 'all',
    categoryType: 'expense',
    financeChartView: 'trend',
    highlightedFinanceId: null,
    goalFilter: 'all',
    goalDetailsId: null,
    goalMonth: monthKey(),
    financeMonth: monthKey(),
  };
  const openForm = createFormDialog();
  const strip = document.querySelector('.tabs');
  const schedulePanel = $('panel-schedule');

  const tabButtons = () => [...document.querySelectorAll('[data-tab]')];
  const stripTabs = () => (strip ? [...strip.querySelectorAll('[data-tab]')] : []);
  const visibleStripTabs = () => stripTabs().filter((tab) => !tab.hidden && tab.getClientRects().length > 0);
  const smoothScroll = () => rootElement.dataset.uiMotion !== 'off'
    && !globalThis.matchMedia?.('(prefers-reduced-motion: reduce)').matches;

  function emitTab(name) {
    document.dispatchEvent(new CustomEvent('pilvo:tab', { detail: { name } }));
  }

  function selectTab(name, focus = false) {
    const button = tabButtons().find((tab) => tab.dataset.tab === name);
    if (!button) return;
    const panel = $(`panel-${name}`);
    if (rootElement.dataset.activeTab === name && panel && !panel.hidden) {
      if (focus) button.focus();
      emitTab(name);
      updateDeadlines(panel);
      return;
    }
    rootElement.dataset.activeTab = name;
    for (const tab of tabButtons()) {
      const selected = tab.dataset.tab === name;
      tab.setAttribute('aria-selected', String(selected));
      tab.tabIndex = selected ? 0 : -1;
      const own = $(`panel-${tab.dataset.tab}`);
      if (own) own.hidden = !selected;
    }
    if (strip && strip.contains(button) && strip.getClientRects().length > 0) {
      if (window.innerWidth <= 700) {
        const index = visibleStripTabs().indexOf(button);
        if (index >= 0) {
          strip.scrollTo({ left: Math.floor(index / 3) * strip.clientWidth, behavior: smoothScroll() ? 'smooth' : 'auto' });
        }
      } else if (strip.scrollWidth - strip.clientWidth > 2) {
        button.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      }
    }
    if (focus) button.focus({ preventScroll: true });
    emitTab(name);
    if (panel) updateDeadlines(panel);
  }

  // --- schedule tab ----------------------------------------------------------

  let navigation = null;

  function buildNavigation() {
    const header = schedulePanel?.querySelector('.panel-header');
    if (!header || navigation) return;
    navigation = document.createElement('div');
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
      if (validDay(event.target.value)) openDay(event.target.value);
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
      list.innerHTML = `<p class="past-hint">${escapeHtml(DASHBOARD_TEXT.pastHint)}</p>`;
      return;
    }
    const cache = new Map();
    list.innerHTML = days.map((key) => {
      const count = dayOccurrences(state.items, key, cache).length;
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
      const count = dayOccurrences(state.items, key, cache).length;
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
    if (!schedulePanel) return;
    const today = dateKey();
    const tomorrow = shiftDayKey(today, 1);
    const cache = new Map();
    const items = state.items;
    schedulePanel.dataset.scheduleView = state.scheduleView;
    renderNavigation(today);

    $('todayDate').textContent = dayLabel(today);
    $('tomorrowDate').textContent = dayLabel(tomorrow);
    const todayOccurrences = dayOccurrences(items, today, cache);
    const tomorrowOccurrences = dayOccurrences(items, tomorrow, cache);
    setCount($('todayCount'), todayOccurrences);
    setCount($('tomorrowCount'), tomorrowOccurrences);
    const tomorrowCard = $('tomorrowList').closest('.day-card');
    if (tomorrowCard) tomorrowCard.hidden = tomorrowOccurrences.length === 0;

    const from = dayStart(today, cache);
    const upcoming = items.filter((item) => isSchedule(item) && instantOf(item.eventAt) >= from).length;
    const count = $('reminderCount');
    count.textContent = number(upcoming);
    count.hidden = upcoming === 0;

    $('reminderList').innerHTML = agendaMarkup(items, today, DASHBOARD_TEXT.emptyToday, cache);
    $('tomorrowList').innerHTML = agendaMarkup(items, tomorrow, DASHBOARD_TEXT.emptyTomorrow, cache);
    renderCalendar(today, cache);
    $('selectedDateTitle').textContent = dayLabel(state.selectedDay);
    $('selectedDateList').innerHTML = agendaMarkup(items, state.selectedDay, DASHBOARD_TEXT.emptyDay, cache);
    updateDeadlines(schedulePanel);
  }

  function showOverview() {
    state.scheduleView = 'overview';
    renderSchedule();
  }

  function openDay(key) {
    if (!validDay(key)) return;
    state.scheduleView = 'history';
    state.selectedDay = key;
    state.calendarMonth = key.slice(0, 7);
    selectTab('schedule');
    renderSchedule();
  }

  function openHistory() {
    const days = pastDates(state.items);
    openDay(days.at(-1) ?? shiftDayKey(dateKey(), -1));
  }

  function writeHeaderDate() {
    const header = $('headerDate');
    if (header) header.textContent = HEADER_FORMAT.format(wallNow());
  }

  function resetTime() {
    state.selectedDay = dateKey();
    state.calendarMonth = monthKey();
    writeHeaderDate();
  }

  // --- saving ----------------------------------------------------------------

  function revealItem(item) {
    if (!item) return;
    if (item.kind === 'alarm') {
      selectTab('alarms');
    } else if (item.kind === 'goal') {
      state.goalFilter = 'all';
      if (typeof item.month === 'string') state.goalMonth = item.month;
      selectTab('goals');
    } else if (item.kind === 'finance') {
      state.highlightedFinanceId = item.id;
      state.financeFilter = 'all';
      const occurred = instantOf(item.occurredAt);
      if (!Number.isNaN(occurred)) state.financeMonth = monthKey(wallNow(new Date(occurred)));
      selectTab('finance');
    } else {
      const start = instantOf(item.eventAt);
      if (!Number.isNaN(start)) {
        state.selectedDay = dateKey(wallNow(new Date(start)));
        state.calendarMonth = state.selectedDay.slice(0, 7);
      }
      selectTab('schedule');
    }
  }

  async function persist(draft, consent) {
    const item = createItem(draft);
    if (item.kind === 'reminder') await saveScheduledItem(item, consent);
    else await saveItem(item);
    revealItem(item);
    await refresh();
    notify(DASHBOARD_TEXT.saved);
    return item;
  }

  // Merges the edit over the stored copy inside the write, so a done mark or a
  // sync made since the form opened is kept, and checks clashes there too.
  async function saveEditedSchedule(id, fields, consent) {
    return transactItems((items) => {
      const stored = items.find((item) => item.id === id && isSchedule(item));
      if (!stored) throw userError(DASHBOARD_TEXT.missing, 'schedule_missing');
      const version = Number.isFinite(stored.version) ? stored.version : 0;
      const merged = clearMovedReminders(stored, {
        ...stored,
        ...fields,
        updatedAt: new Date().toISOString(),
        version: version + 1,
      });
      assertScheduleAvailable(merged, items, consent);
      return { put: [merged], result: merged };
    });
  }

  function editorValues(item) {
    if (!item) {
      return {
        activity: '', customTitle: '', subtitle: '', details: '', documents: '', icon: 'calendar',
        date: state.selectedDay, time: '09:00', durationMinutes: '', recurrence: 'once',
      };
    }
    const preset = activityOptions.find((option) => option.label === item.title && option.value !== 'custom');
    const { date, time } = wallParts(item.eventAt);
    const minutes = Number(item.durationMinutes);
    return {
      activity: preset ? preset.value : 'custom',
      customTitle: preset ? '' : item.title ?? '',
      subtitle: item.subtitle ?? '',
      details: item.details ?? '',
      documents: Array.isArray(item.documents) ? item.documents.join('\n') : '',
      icon: typeof item.icon === 'string' && item.icon ? item.icon : 'calendar',
      date,
      time,
      durationMinutes: item.durationMinutes != null && minutes > 0 ? String(minutes) : '',
      recurrence: item.recurrence?.type === 'monthly' ? 'monthly' : 'once',
    };
  }

  function editSchedule(item = null) {
    const editing = item ? state.items.find((stored) => stored.id === item.id) ?? item : null;
    openForm({
      title: editing ? DASHBOARD_TEXT.editTitle : DASHBOARD_TEXT.addTitle,
      description: DASHBOARD_TEXT.editorHelp,
      fields: editorFields(editorValues(editing)),
      submit: async (data) => {
        const activity = String(data.get('activity') ?? '');
        const preset = activityOptions.find((option) => option.value === activity);
        const title = activity === 'custom'
          ? String(data.get('customTitle') ?? '').trim()
          : (preset ? preset.label : activity);
        if (!title) throw userError(DASHBOARD_TEXT.noTitle);
        const civil = localDate(String(data.get('date') ?? ''), String(data.get('time') ?? '').slice(0, 5));
        const start = toInstant(civil);
        const eventAt = start.toISOString();
        const minutes = Number(data.get('durationMinutes'));
        const durationMinutes = data.get('durationMinutes') && minutes > 0 ? minutes : null;
        const recurrence = data.get('recurrence') === 'monthly' ? { type: 'monthly', day: civil.getDate() } : null;
        const consent = data.get('conflictConsent') ?? undefined;
        const candidate = { kind: 'reminder', eventAt, durationMinutes, recurrence };
        if (editing) candidate.id = editing.id;
        assertScheduleAvailable(candidate, await listItems(), consent);
        const subtitle = String(data.get('subtitle') ?? '').trim();
        const details = String(data.get('details') ?? '').trim();
        const fields = {
          type: 'reminder',
          durationMinutes,
          title,
          subtitle,
          details,
          documents: readDocuments(data.get('documents')),
          attachments: Array.isArray(editing?.attachments) ? editing.attachments : [],
          icon: String(data.get('icon') || 'calendar'),
          eventAt,
          remindAt: new Date(start.getTime() - REMIND_BEFORE_MS).toISOString(),
          recurrence,
          sourceText: [title, subtitle, details].filter(Boolean).join(' · '),
          issues: [],
        };
        if (!editing) {
          await persist(fields, consent);
          return;
        }
        const saved = await saveEditedSchedule(editing.id, fields, consent);
        revealItem(saved);
        await refresh();
        notify(DASHBOARD_TEXT.updated);
      },
    });
    wireEditor($('dialogFields'));
  }

  // --- agenda clicks ---------------------------------------------------------

  function occurrenceOf(id, instant) {
    const item = state.items.find((stored) => stored.id === id);
    if (!item) return null;
    const key = occurrenceKey(instant);
    return dayOccurrences([item], key, new Map())[0] ?? item;
  }

  function openShopping(type, id) {
    document.dispatchEvent(new CustomEvent(type, { detail: { id } }));
  }

  function openScheduleDetails(occurrence) {
    const shoppingPlan = Boolean(occurrence.shoppingPlanId);
    const actions = [];
    if (!shoppingPlan) actions.push({ label: DASHBOARD_TEXT.editTitle, primary: true, run: () => editSchedule(occurrence) });
    if (shoppingPlan) {
      actions.push({ label: DASHBOARD_TEXT.openShopping, run: () => openShopping('pilvo:open-shopping', occurrence.shoppingPlanId) });
    } else {
      actions.push({
        label: DASHBOARD_TEXT.deleteSchedule,
        run: async () => {
          await deleteItem(occurrence.id);
          await refresh();
        },
      });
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
    if (button.dataset.action === 'details') {
      if (occurrence.shoppingHistoryId) openShopping('pilvo:open-shopping-history', occurrence.shoppingHistoryId);
      else openScheduleDetails(occurrence);
      return;
    }
    if (occurrence.shoppingHistoryId) {
      openShopping('pilvo:open-shopping-history', occurrence.shoppingHistoryId);
      return;
    }
    if (occurrence.shoppingPlanId) {
      openShopping('pilvo:open-shopping', occurrence.shoppingPlanId);
      return;
    }
    button.disabled = true;
    try {
      await toggleSchedule(occurrence.id, button.dataset.occurrence);
      await refresh();
      notify(DASHBOARD_TEXT.updated);
    } catch (error) {
      button.disabled = false;
      notify(error?.userMessage || error?.message || '');
    }
  }

  // --- wiring ----------------------------------------------------------------

  function animateCalendar() {
    animateViewChange($('calendarGrid'));
    animateViewChange($('selectedDateList'));
  }

  function wire() {
    if (strip) {
      strip.addEventListener('click', (event) => {
        const tab = event.target.closest('[data-tab]');
        if (tab) transitionMainView(tab.dataset.tab, () => selectTab(tab.dataset.tab));
      });
      strip.addEventListener('keydown', (event) => {
        const tab = event.target.closest('[data-tab]');
        const tabs = visibleStripTabs();
        const index = tabs.indexOf(tab);
        const target = index < 0 ? null : tabKeyTarget(event.key, index, tabs.length);
        if (target === null) return;
        event.preventDefault();
        const next = tabs[target].dataset.tab;
        transitionMainView(next, () => selectTab(next, true));
      });
    }
    for (const id of ['reminderList', 'tomorrowList', 'selectedDateList']) $(id)?.addEventListener('click', onAgendaClick);
    $('addSchedule')?.addEventListener('click', () => editSchedule());
    $('calendarGrid')?.addEventListener('click', (event) => {
      const day = event.target.closest('[data-date]');
      if (!day) return;
      const key = day.dataset.date;
      state.selectedDay = key;
      state.calendarMonth = key.slice(0, 7);
      renderSchedule();
      animateViewChange($('selectedDateList'));
      $('calendarGrid').querySelector(`[data-date="${key}"]`)?.focus();
    });
    const moveMonth = (months) => {
      state.calendarMonth = shiftMonth(state.calendarMonth, months);
      state.selectedDay = `${state.calendarMonth}-01`;
      renderSchedule();
      animateCalendar();
    };
    $('calendarPrev')?.addEventListener('click', () => moveMonth(-1));
    $('calendarNext')?.addEventListener('click', () => moveMonth(1));
    $('calendarToday')?.addEventListener('click', () => {
      state.selectedDay = dateKey();
      state.calendarMonth = monthKey();
      renderSchedule();
      animateCalendar();
    });
    $('openCalendar')?.addEventListener('click', () => {
      state.selectedDay = dateKey();
      state.calendarMonth = monthKey();
      selectTab('schedule');
      renderSchedule();
      $('scheduleCalendar')?.scrollIntoView({ block: 'start' });
      $('calendarGrid')?.querySelector('[aria-current="date"]')?.focus({ preventScroll: true });
    });
    document.addEventListener('pilvo:finance-choices-changed', () => {
      refresh()?.catch?.(() => {});
    });
  }

  buildNavigation();
  wire();
  writeHeaderDate();
  const first = tabButtons().find((tab) => tab.getAttribute('aria-selected') === 'true')?.dataset.tab ?? 'schedule';
  selectTab(first);

  return {
    selectTab,
    revealItem,
    openForm,
    openDay,
    openHistory,
    resetTime,
    editSchedule,
    render(items) {
      state.items = Array.isArray(items) ? items : [];
      renderSchedule();
      document.dispatchEvent(new CustomEvent('pilvo:records', { detail: state.items }));
    },
    get state() {
      return { ...state };
    },
  };
}
