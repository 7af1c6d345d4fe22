// How long schedules, goals and alarms last, how far along they are, and the
// live countdown bars that show it. All calendar decisions use the chosen
// zone's wall clock; windows themselves hold true millisecond instants.
import { formatTime, instantOf, toInstant, wallNow } from './time-zone.js';
import { isSchedule } from './schedule-item.js';
import { dateKey, localDate, monthlyOccurrenceKey, pad, remindersForDay, shiftDayKey } from './summary.js';
import { escapeHtml } from './ui.js';

const MINUTE_MS = 60_000;
const DAY_MS = 86_400_000;
const NEAR_PERCENT = 75;
const DAY_KEY = /^(\d{4})-(\d{2})-(\d{2})$/;
const MONTH_KEY = /^\d{4}-\d{2}$/;

const HEADING_FORMAT = Object.freeze({ day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });

const TEXT = {
  defaultTitle: 'Tenggat',
  waitingHeading: 'Menuju mulai',
  endHeading: 'Batas selesai',
  waitingTrack: 'Waktu menuju mulai',
  endTrack: 'Waktu menuju batas selesai',
  trackPrefix: 'Waktu terpakai menuju ',
  startsIn: 'Mulai dalam ',
  late: 'Lewat tenggat ',
  remaining: 'Sisa waktu ',
  done: 'Selesai',
  notStarted: 'Belum mulai',
  lastDay: 'Hari terakhir',
};

// Wall-clock times of one day as instants, remembered in `cache` (a Map that
// lives for one computation) because each conversion consults the zone.
function wallTimeOf(key, time, cache) {
  const name = `${key} ${time}`;
  let instant = cache?.get(name);
  if (instant === undefined) {
    instant = toInstant(localDate(key, time)).getTime();
    cache?.set(name, instant);
  }
  return instant;
}

export function dayStart(key, cache) {
  return wallTimeOf(key, '00:00', cache);
}

export function dayLastMinute(key, cache) {
  return wallTimeOf(key, '23:59', cache);
}

const byStart = (a, b) => a.start - b.start || a.index - b.index;

// One schedule of a list with its start and its place in the list, when the start is readable.
function scheduleEntry(item, index) {
  if (!isSchedule(item)) return null;
  const start = instantOf(item.eventAt);
  return Number.isNaN(start) ? null : { item, start, index };
}

// The schedules of `records` in start order (records' order among equal starts), and the
// monthly ones among them.
function startOrder(records) {
  const starts = [];
  const monthly = [];
  records.forEach((item, index) => {
    const entry = scheduleEntry(item, index);
    if (!entry) return;
    starts.push(entry);
    if (item.recurrence?.type === 'monthly') monthly.push(entry);
  });
  starts.sort(byStart);
  return { starts, monthly };
}

// The first entry of `starts` (sorted by start) that starts at `instant` or later.
function firstFrom(starts, instant) {
  let low = 0;
  let high = starts.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (starts[middle].start < instant) low = middle + 1;
    else high = middle;
  }
  return low;
}

// The occurrences on day `key` (from its midnight `from`) among `candidates`, the entries
// starting before the next midnight: a schedule lies on its own day exactly when it starts
// after this midnight, and only monthly schedules from earlier days whose rule day matches can
// add a copy, which remindersForDay makes. Equal starts keep the records' order, as
// remindersForDay keeps it.
function occurrencesAmong(candidates, key, from) {
  const found = [];
  for (const { item, start, index } of candidates) {
    if (start >= from) {
      found.push({ item, start, index });
    } else if (item.recurrence?.type === 'monthly' && monthlyOccurrenceKey(item.recurrence.day, key.slice(0, 7)) === key) {
      const [copy] = remindersForDay([item], key);
      if (copy) found.push({ item: copy, start: instantOf(copy.eventAt), index });
    }
  }
  found.sort(byStart);
  return found.map((entry) => entry.item);
}

// The schedule occurrences on one wall-clock day, exactly as remindersForDay gives them,
// without placing every stored item on the wall clock (each placement consults the zone,
// which is slow). A computation that asks about several days of one list with one `cache`
// (a calendar's 42 days) puts the list in start order at its second day, so each further day
// costs what it holds instead of a walk over every record.
export function occurrencesOnDay(records, key, cache) {
  if (!Array.isArray(records) || !DAY_KEY.test(key)) return [];
  let from;
  let until;
  try {
    from = dayStart(key, cache);
    until = dayStart(shiftDayKey(key, 1), cache);
  } catch {
    return [];
  }
  const seen = cache?.get(records);
  if (!seen) {
    cache?.set(records, { order: null });
    const candidates = [];
    records.forEach((item, index) => {
      const entry = scheduleEntry(item, index);
      if (entry && entry.start < until) candidates.push(entry);
    });
    return occurrencesAmong(candidates, key, from);
  }
  seen.order ??= startOrder(records);
  const { starts, monthly } = seen.order;
  const candidates = starts.slice(firstFrom(starts, from), firstFrom(starts, until));
  for (const entry of monthly) if (entry.start < from) candidates.push(entry);
  return occurrencesAmong(candidates, key, from);
}

function explicitDuration(item) {
  const minutes = Number(item.durationMinutes);
  return item.durationMinutes != null && Number.isFinite(minutes) && minutes > 0 ? minutes : 0;
}

// The window of `item` on its own day `key`, given that day's occurrences.
export function windowOnDay(item, key, dayItems, cache) {
  const start = instantOf(item?.eventAt);
  if (Number.isNaN(start)) return null;
  const minutes = explicitDuration(item);
  if (minutes > 0) return { start, end: start + minutes * MINUTE_MS, source: 'duration' };
  const explicitEnd = instantOf(item.endAt);
  if (explicitEnd > start) return { start, end: explicitEnd, source: 'explicit' };
  let next = Infinity;
  for (const other of dayItems) {
    if (other.id === item.id) continue;
    const otherStart = instantOf(other.eventAt);
    if (otherStart > start && otherStart < next) next = otherStart;
  }
  if (next !== Infinity) return { start, end: next, source: 'next' };
  return { start: dayStart(key, cache), end: dayLastMinute(key, cache), source: 'day' };
}

function ownDay(item) {
  const start = instantOf(item?.eventAt);
  if (Number.isNaN(start)) return null;
  const key = dateKey(wallNow(new Date(start)));
  return key ? { start, key } : null;
}

export function scheduleWindow(item, records) {
  const own = ownDay(item);
  if (!own) return null;
  const cache = new Map();
  return windowOnDay(item, own.key, occurrencesOnDay(records, own.key, cache), cache);
}

// The display window of `item` among `dayItems` (its day's occurrences):
// its own start, and the instant from which the wait for it is measured.
export function displayWindowOnDay(item, key, dayItems, cache) {
  const window = windowOnDay(item, key, dayItems, cache);
  if (!window) return null;
  const start = instantOf(item.eventAt);
  let previous = null;
  let previousStart = -Infinity;
  for (const other of dayItems) {
    if (other.id === item.id) continue;
    const otherStart = instantOf(other.eventAt);
    // ">=" keeps the last of equal starts, as remindersForDay orders them.
    if (otherStart < start && otherStart >= previousStart) {
      previous = other;
      previousStart = otherStart;
    }
  }
  const midnight = dayStart(key, cache);
  let waitingStart = midnight;
  if (previous) {
    const before = windowOnDay(previous, key, dayItems, cache);
    if (before && before.end < start) waitingStart = before.end;
  }
  return { ...window, start, waitingStart };
}

export function scheduleDisplayWindow(item, records) {
  const own = ownDay(item);
  if (!own) return null;
  const cache = new Map();
  return displayWindowOnDay(item, own.key, occurrencesOnDay(records, own.key, cache), cache);
}

function wallInstant(key, time) {
  try {
    return toInstant(localDate(key, time)).getTime();
  } catch {
    return Number.NaN;
  }
}

export function goalWindow(goal) {
  const month = goal?.month;
  const due = goal?.dueDate;
  if (typeof month !== 'string' || !MONTH_KEY.test(month) || typeof due !== 'string' || !DAY_KEY.test(due)) {
    return null;
  }
  const start = wallInstant(`${month}-01`, '00:00');
  const end = wallInstant(due, '23:59');
  if (Number.isNaN(start) || Number.isNaN(end)) return null;
  return { start, end, mode: 'days' };
}

export function alarmWindow(alarm) {
  const end = instantOf(alarm?.ringAt);
  if (Number.isNaN(end)) return null;
  const midnight = wallInstant(dateKey(wallNow(new Date(end))), '00:00');
  if (Number.isNaN(midnight)) return null;
  const created = instantOf(alarm.createdAt);
  const start = !Number.isNaN(created) && created < end ? Math.max(created, midnight) : midnight;
  return { start, end };
}

// --- countdown state ---------------------------------------------------------

function civilDay(instant) {
  const wall = wallNow(new Date(instant));
  const date = new Date(0);
  date.setUTCFullYear(wall.getFullYear(), wall.getMonth(), wall.getDate());
  return Math.round(date.getTime() / DAY_MS);
}

function clock(milliseconds) {
  const total = Math.floor(Math.abs(milliseconds) / 1000);
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  return `${pad(hours)}:${pad(minutes)}:${pad(total % 60)}`;
}

const clamp = (value, low, high) => Math.min(high, Math.max(low, value));
const present = (value) => value !== undefined && value !== null && value !== '';

function waitingState(span, start, now) {
  const inner = deadlineState({ start: span.waitingStart, end: start, mode: 'time' }, now);
  if (!inner) return null;
  // Before the waiting span itself has begun the inner state would count down
  // to its beginning; the user waits for the schedule, so count to its start.
  return {
    ...inner,
    label: `${TEXT.startsIn}${clock(start - now)}`,
    status: 'future',
    phase: 'waiting',
  };
}

export function deadlineState(span, now = Date.now()) {
  if (!span) return null;
  const start = Number(span.start);
  const end = Number(span.end);
  const at = Number(now);
  if (!Number.isFinite(start) || !Number.isFinite(end) || !Number.isFinite(at) || end <= start) return null;
  const completed = span.completed === true;
  if (present(span.waitingStart) && at < start && !completed) return waitingState(span, start, at);

  let percent = clamp(((at - start) / (end - start)) * 100, 0, 100);
  const before = at < start;
  const late = at > end;
  let label;
  let detail = '';
  if (span.mode === 'days') {
    const first = civilDay(start);
    const last = civilDay(end);
    const today = civilDay(at);
    const total = last - first + 1;
    const elapsed = clamp(today - first + 1, 0, total);
    percent = (elapsed / total) * 100;
    detail = `Hari ${elapsed} dari ${total}`;
    if (before) label = TEXT.notStarted;
    else if (today > last) label = `Lewat ${today - last} hari`;
    else if (today === last) label = TEXT.lastDay;
    else label = `${last - today} hari lagi`;
  } else {
    const prefix = before ? TEXT.startsIn : late ? TEXT.late : TEXT.remaining;
    label = `${prefix}${clock((before ? start : end) - at)}`;
  }
  let status;
  if (completed) status = 'complete';
  else if (late) status = 'late';
  else if (before) status = 'future';
  else if (percent >= NEAR_PERCENT) status = 'near';
  else status = 'active';
  return {
    percent: Math.round(percent * 10) / 10,
    label: completed ? TEXT.done : label,
    detail,
    status,
    phase: null,
  };
}

// --- countdown bars ----------------------------------------------------------

const shownDetail = (state) => state.detail || `${state.percent}% waktu`;
const valueText = (state) => `${state.label} · ${shownDetail(state)}`;

function isoOf(instant) {
  const date = new Date(instant);
  return Number.isNaN(date.getTime()) ? '' : date.toISOString();
}

export function deadlineMarkup(window, options = {}) {
  if (!window) return '';
  const title = options.title ?? TEXT.defaultTitle;
  const completed = options.completed === true;
  const mode = window.mode || 'time';
  const hasWaiting = present(window.waitingStart);
  const state = deadlineState({ ...window, mode, completed }, options.now ?? Date.now());
  if (!state) return '';
  const waiting = state.phase === 'waiting';
  const shownAt = waiting ? Number(window.start) : Number(window.end);
  const attributes = [
    'class="deadline"',
    'data-deadline=""',
    `data-start="${escapeHtml(Number(window.start))}"`,
    hasWaiting ? `data-waiting-start="${escapeHtml(Number(window.waitingStart))}"` : '',
    `data-end="${escapeHtml(Number(window.end))}"`,
    `data-mode="${escapeHtml(mode)}"`,
    `data-completed="${completed}"`,
    `data-deadline-state="${escapeHtml(state.status)}"`,
    hasWaiting ? `title="${escapeHtml(state.label)}"` : '',
  ].filter(Boolean).join(' ');
  return `<div ${attributes}>`
    + '<div class="deadline-heading">'
    + `<span>${escapeHtml(waiting ? TEXT.waitingHeading : title)}</span>`
    + `<time datetime="${escapeHtml(isoOf(shownAt))}">${escapeHtml(formatTime(shownAt, HEADING_FORMAT))}</time>`
    + '</div>'
    + `<div class="deadline-track" role="progressbar" aria-label="${escapeHtml(TEXT.trackPrefix + title)}"`
    + ` aria-valuemin="0" aria-valuemax="100" aria-valuenow="${escapeHtml(state.percent)}"`
    + ` aria-valuetext="${escapeHtml(valueText(state))}">`
    + `<span style="width: ${escapeHtml(state.percent)}%"></span>`
    + '</div>'
    + '<div class="deadline-caption">'
    + `<span data-deadline-label="">${escapeHtml(state.label)}</span>`
    + `<small data-deadline-detail="">${escapeHtml(shownDetail(state))}</small>`
    + '</div>'
    + '</div>';
}

// Last cache key used per bar; weakly held so removed bars are forgotten.
const lastKeys = new WeakMap();

function setText(element, text) {
  if (element && element.textContent !== text) element.textContent = text;
}

function setAttribute(element, name, value) {
  if (element && element.getAttribute(name) !== value) element.setAttribute(name, value);
}

function refreshBar(bar, now, today) {
  const data = bar.dataset;
  const mode = data.mode === 'days' ? 'days' : 'time';
  const completed = data.completed === 'true';
  const hasWaiting = data.waitingStart !== undefined;
  const tick = mode === 'days' ? today() : String(Math.floor(now / 1000));
  const key = `${data.waitingStart ?? ''}|${data.start}|${data.end}|${completed}|${tick}`;
  if (lastKeys.get(bar) === key) return;
  lastKeys.set(bar, key);
  const state = deadlineState({
    start: Number(data.start),
    end: Number(data.end),
    mode,
    completed,
    waitingStart: hasWaiting ? Number(data.waitingStart) : undefined,
  }, now);
  if (!state) return;
  if (data.deadlineState !== state.status) data.deadlineState = state.status;
  const track = bar.querySelector('.deadline-track');
  if (hasWaiting) {
    const waiting = state.phase === 'waiting';
    const heading = bar.querySelector('.deadline-heading');
    setText(heading?.querySelector('span'), waiting ? TEXT.waitingHeading : TEXT.endHeading);
    const time = heading?.querySelector('time');
    const shownAt = Number(waiting ? data.start : data.end);
    const iso = isoOf(shownAt);
    // Formatting is the costly part, so it runs only when the shown instant changes.
    if (time && time.getAttribute('datetime') !== iso) {
      time.setAttribute('datetime', iso);
      setText(time, formatTime(shownAt, HEADING_FORMAT));
    }
    if (bar.title !== state.label) bar.title = state.label;
    setAttribute(track, 'aria-label', waiting ? TEXT.waitingTrack : TEXT.endTrack);
  }
  setText(bar.querySelector('[data-deadline-label]'), state.label);
  setText(bar.querySelector('[data-deadline-detail]'), shownDetail(state));
  if (!track) return;
  setAttribute(track, 'aria-valuetext', valueText(state));
  const percent = String(state.percent);
  if (track.getAttribute('aria-valuenow') !== percent) {
    track.setAttribute('aria-valuenow', percent);
    const fill = track.querySelector('span');
    if (fill) fill.style.width = `${percent}%`;
  }
}

export function updateDeadlines(root = globalThis.document, now = Date.now()) {
  if (!root?.querySelectorAll) return;
  const bars = [...root.querySelectorAll('[data-deadline]')];
  if (root.matches?.('[data-deadline]')) bars.unshift(root);
  let todayKey = null;
  // Placing now on the wall clock is not free, so day bars share one look-up.
  const today = () => {
    todayKey ??= dateKey(wallNow(new Date(now)));
    return todayKey;
  };
  for (const bar of bars) {
    if (bar.closest('[hidden]')) continue;
    refreshBar(bar, now, today);
  }
}

let deadlineTimer = null;

// Starts the once-a-second refresh of every bar on the page. It runs only
// while the page is shown; a second call returns the running handle.
export function initializeDeadlines(root = globalThis.document) {
  if (deadlineTimer) return deadlineTimer;
  const doc = globalThis.document;
  let interval = null;
  const refresh = () => {
    try {
      updateDeadlines(root);
    } catch {
      // A broken bar must not stop the next tick.
    }
  };
  const stop = () => {
    if (interval !== null) clearInterval(interval);
    interval = null;
  };
  const start = () => {
    if (interval === null && doc?.visibilityState !== 'hidden') interval = setInterval(refresh, 1000);
  };
  const onVisibility = () => {
    if (doc.visibilityState === 'hidden') {
      stop();
      return;
    }
    refresh();
    start();
  };
  const onShow = () => {
    refresh();
    start();
  };
  doc?.addEventListener('visibilitychange', onVisibility);
  globalThis.addEventListener?.('pagehide', stop);
  globalThis.addEventListener?.('pageshow', onShow);
  refresh();
  start();
  deadlineTimer = {
    refresh,
    get running() {
      return interval !== null;
    },
    dispose() {
      stop();
      doc?.removeEventListener('visibilitychange', onVisibility);
      globalThis.removeEventListener?.('pagehide', stop);
      globalThis.removeEventListener?.('pageshow', onShow);
      deadlineTimer = null;
    },
  };
  return deadlineTimer;
}
