// The most urgent deadline among goals, schedules and shopping trips: what the character's
// badge shows and what the overdue announcement speaks of.
import { dayStart, deadlineState, displayWindowOnDay, goalWindow } from './deadline.js';
import { readStoredJson, sessionStore, writeStoredJson } from './local-storage.js';
import { isLocked } from './lock-state.js';
import { claimReminder, readReminderLedger, reminderEligible, reminderSettings } from './reminder-settings.js';
import { isScheduleDone } from './schedule-state.js';
import { isSchedule } from './schedule-item.js';
import { dateKey, monthKey, monthlyOccurrenceKey, remindersForDay, shiftDayKey } from './summary.js';
import { instantOf, wallNow } from './time-zone.js';

const URGENT = new Set(['near', 'late']);
export const NO_DEADLINE_ALERT = Object.freeze({ level: 'none', id: null, title: '', menu: null, end: 0, count: 0 });

const nameOf = (item) => item.subtitle || item.title || '';
const isMonthly = (item) => item.recurrence?.type === 'monthly';

// The schedules of each wall-clock day, as occurrencesOnDay would give them, built in one
// walk over the records instead of one walk per day: the deadline choice looks at every
// past day that still holds an unfinished schedule.
function dayIndex(schedules) {
  const days = new Map();
  const add = (key, item) => {
    if (!days.has(key)) days.set(key, []);
    days.get(key).push(item);
  };
  const monthly = [];
  for (const { item, key } of schedules) {
    add(key, item);
    if (isMonthly(item)) monthly.push({ item, key });
  }
  return {
    on(key) {
      const list = [...(days.get(key) ?? [])];
      for (const rule of monthly) {
        if (rule.key >= key || monthlyOccurrenceKey(rule.item.recurrence.day, key.slice(0, 7)) !== key) continue;
        const [copy] = remindersForDay([rule.item], key);
        if (copy) list.push(copy);
      }
      return list.sort((a, b) => instantOf(a.eventAt) - instantOf(b.eventAt));
    },
  };
}

// The occurrence a schedule is judged by: itself, or for a monthly schedule its copy in
// the current month (none before its first date).
function judgedOccurrence(item, ownKey, month) {
  if (!isMonthly(item)) return { occurrence: item, key: ownKey };
  const key = monthlyOccurrenceKey(item.recurrence.day, month);
  if (!key || key < ownKey) return null;
  if (key === ownKey) return { occurrence: item, key };
  const [copy] = remindersForDay([item], key);
  return copy ? { occurrence: copy, key } : null;
}

// What the choice needs of one record list that does not change with the time: each
// schedule's own day and start, the day lists, every window once judged, and per month the
// deadlines to judge with the status each was last found in. Kept per list object: the page
// replaces its list on every re-read, so the badge's choice every ten seconds looks again
// only at deadlines whose status may have changed since.
const preparedLists = new WeakMap();

function prepared(records) {
  let entry = preparedLists.get(records);
  if (entry) return entry;
  const schedules = [];
  for (const item of records) {
    if (!isSchedule(item) || item.shoppingHistoryId) continue;
    const start = instantOf(item.eventAt);
    if (Number.isNaN(start)) continue;
    schedules.push({ item, key: dateKey(wallNow(new Date(start))), start });
  }
  entry = {
    schedules, index: dayIndex(schedules), dayLists: new Map(), dayCache: new Map(), windows: new Map(), months: new Map(),
  };
  preparedLists.set(records, entry);
  return entry;
}

function remembered(windows, name, make) {
  if (!windows.has(name)) windows.set(name, make());
  return windows.get(name);
}

// A deadline to judge: what its alert shows, the start of what it judges, and how to make
// its window (made once the start has come; before it the deadline is not urgent).
const deadline = (item, menu, start, window) => ({
  alert: { id: item.id, title: nameOf(item), menu }, start, window, status: null, from: Infinity, through: -Infinity,
});

function goalDeadlines(records, windows) {
  const found = [];
  for (const goal of records) {
    if (goal?.kind !== 'goal' || !(Number(goal.targetValue) > (Number(goal.currentValue) || 0))) continue;
    const window = remembered(windows, `goal:${goal.id}`, () => goalWindow(goal));
    found.push(deadline(goal, 'goals', window ? window.start : -Infinity, () => window));
  }
  return found;
}

function scheduleDeadlines(list, month) {
  const { schedules, index, dayLists, dayCache, windows } = list;
  const found = [];
  for (const { item, key: ownKey, start } of schedules) {
    const judged = judgedOccurrence(item, ownKey, month);
    if (!judged) continue;
    const { occurrence, key } = judged;
    if (isScheduleDone(occurrence)) continue;
    const window = () => remembered(windows, `${item.id}:${key}`, () => {
      if (!dayLists.has(key)) dayLists.set(key, index.on(key));
      return displayWindowOnDay(occurrence, key, dayLists.get(key), dayCache);
    });
    const menu = item.shoppingPlanId ? 'shopping' : 'schedule';
    found.push(deadline(item, menu, occurrence === item ? start : instantOf(occurrence.eventAt), window));
  }
  return found;
}

// The deadlines of one list in one month, with the urgent ones sorted as the choice orders
// them (kept until a status changes).
function monthDeadlines(list, records, month) {
  let entry = list.months.get(month);
  if (!entry) {
    entry = { deadlines: [...goalDeadlines(records, list.windows), ...scheduleDeadlines(list, month)], urgent: null };
    list.months.set(month, entry);
  }
  return entry;
}

// Judges one deadline at `now` and remembers for how long that status holds: a status
// changes only at the start, at the near point of a time span, at a wall-clock midnight for
// a span counted in days, and at the end; once late it stays late. `midnight()` gives the
// next wall-clock midnight after now. Answers whether the status changed.
function judge(entry, now, midnight) {
  if (entry.from <= now && now <= entry.through) return false;
  const previous = entry.status;
  if (now < entry.start) {
    entry.status = 'future';
    entry.through = entry.start - 1;
  } else {
    const window = entry.window();
    const state = deadlineState(window, now);
    entry.status = state ? state.status : null;
    if (!state || state.status === 'late') entry.through = Infinity;
    else if (state.status === 'near') entry.through = window.end;
    else if (window.mode === 'days') entry.through = Math.min(window.end, midnight() - 1);
    else entry.through = Math.min(window.end, Math.floor(window.start + (window.end - window.start) * 0.75) - 1);
  }
  entry.from = now;
  return entry.status !== previous;
}

// The alert for the most urgent near or late deadline that `allow` accepts: late before
// near, then the earliest end; `count` is how many near or late deadlines there are.
export function selectDeadlineAlert(records, now = Date.now(), allow = () => true) {
  if (!Array.isArray(records)) return NO_DEADLINE_ALERT;
  const at = instantOf(now instanceof Date ? now : new Date(now));
  const month = monthKey(wallNow(new Date(at)));
  const entry = monthDeadlines(prepared(records), records, month);
  let nextMidnight = null;
  const midnight = () => {
    nextMidnight ??= dayStart(shiftDayKey(dateKey(wallNow(new Date(at))), 1));
    return nextMidnight;
  };
  let changed = entry.urgent === null;
  for (const candidate of entry.deadlines) {
    if (judge(candidate, at, midnight)) changed = true;
  }
  if (changed) {
    entry.urgent = entry.deadlines
      .filter((candidate) => URGENT.has(candidate.status))
      .map((candidate) => ({ level: candidate.status, ...candidate.alert, end: candidate.window().end }))
      .sort((a, b) => (a.level === b.level ? a.end - b.end : a.level === 'late' ? -1 : 1));
  }
  const chosen = entry.urgent.find((alert) => allow(alert));
  return chosen ? { ...chosen, count: entry.urgent.length } : NO_DEADLINE_ALERT;
}

// --- the character's badge ------------------------------------------------------

export const DEADLINE_BADGE_PERIOD_MS = 1_000;
// The choice walks every item, so it is made again only when the list was replaced or a
// new slot of this length began.
const CHOICE_SLOT_MS = 10_000;

// Keeps the character's badge on the current alert while the page is visible. Returns
// `update` (after every render) and `current` (the alert last chosen).
export function initializeRobotDeadlines({ robot, getItems, doc = document, win = window, clock = () => Date.now() }) {
  let chosenFor = null;
  let slot = -1;
  let current = NO_DEADLINE_ALERT;
  let timer = 0;

  function update() {
    const now = clock();
    const items = getItems();
    const nowSlot = Math.floor(now / CHOICE_SLOT_MS);
    if (items !== chosenFor || nowSlot !== slot) {
      chosenFor = items;
      slot = nowSlot;
      current = selectDeadlineAlert(items, now);
    }
    robot.setDeadlineAlert(current);
  }

  const stop = () => {
    clearInterval(timer);
    timer = 0;
  };
  const start = () => {
    if (doc.hidden || timer) return;
    update();
    timer = setInterval(update, DEADLINE_BADGE_PERIOD_MS);
  };
  doc.addEventListener('visibilitychange', () => (doc.hidden ? stop() : start()));
  win.addEventListener('pagehide', stop);
  win.addEventListener('pageshow', start);
  start();
  return { update, current: () => current };
}

// --- overdue announcements -----------------------------------------------------------

export const OVERDUE_PERIOD_MS = 10_000;
export const DEADLINE_HISTORY_KEY = 'pilvo-deadline-announcements';
const MINUTE_MS = 60_000;
const HISTORY_DAYS_MS = 7 * 24 * 60 * MINUTE_MS;
const SPEAKING_STATES = new Set(['idle', 'waiting', 'error']);

const LATE_PREFIX = 'late:';
export const lateReminderKey = (alert) => `${LATE_PREFIX}${alert.id}:${alert.end}`;

export function overdueText(alert) {
  let text = `Tenggat ${alert.title} sudah lewat.`;
  if (alert.count > 1) text += ` Ada ${alert.count} pekerjaan yang perlu diperhatikan.`;
  return `${text} Yuk, selesaikan sekarang atau atur ulang rencananya.`;
}

function readHistory(storage) {
  const stored = readStoredJson(DEADLINE_HISTORY_KEY, storage);
  const sent = stored?.sent && typeof stored.sent === 'object' ? stored.sent : {};
  return { sent, last: Number(stored?.last) || 0 };
}

function recordHistory(storage, name, now) {
  const { sent } = readHistory(storage);
  const kept = Object.fromEntries(Object.entries(sent).filter(([, at]) => now - Number(at) < HISTORY_DAYS_MS));
  writeStoredJson(DEADLINE_HISTORY_KEY, { sent: { ...kept, [name]: now }, last: now }, storage);
}

// Whether the window may speak up unasked: visible, unlocked, no dialog, nothing typed,
// not answering, listening or ringing, and the character at rest.
export function mayAnnounce({ doc, assistant, robot, alarmActive, listening, input }) {
  return !doc.hidden && !isLocked(doc) && !doc.querySelector('dialog[open]') && !input?.value.trim()
    && !assistant.busy && !alarmActive() && !listening() && SPEAKING_STATES.has(robot.state);
}

// Options: `getItems`, `assistant`, `robot`, `alarmActive()`, `listening()`, `input` (the
// command line). Returns `tick`, which announces the most urgent overdue deadline when
// the settings, this window's own history and the shared ledger allow it.
export function createDeadlineReminder({
  getItems, assistant, robot, alarmActive = () => false, listening = () => false, input,
  doc = document, storage = sessionStore(), clock = () => Date.now(),
}) {
  let delivering = false;
  const context = { doc, assistant, robot, alarmActive, listening, input };

  return async function tick() {
    if (delivering || !mayAnnounce(context)) return false;
    delivering = true;
    try {
      const now = clock();
      const { repeat, gap } = reminderSettings();
      if (repeat < 0) return false;
      // Within the gap of this window's last announcement, or of any window's last
      // reminder, nothing may come: known before the walk over every item.
      const history = readHistory(storage);
      if (now - history.last < gap * MINUTE_MS) return false;
      const ledger = await readReminderLedger({ prefix: LATE_PREFIX });
      if (now - ledger.last < gap * MINUTE_MS) return false;
      const alert = selectDeadlineAlert(getItems(), now, (candidate) => reminderEligible(ledger, lateReminderKey(candidate), { repeat, now }));
      if (alert.level !== 'late') return false;
      const name = `${alert.id}:${alert.end}`;
      if (now - (Number(history.sent[name]) || -Infinity) < repeat * MINUTE_MS) return false;
      const settings = reminderSettings();
      if (settings.repeat < 0) return false;
      if (!(await claimReminder(lateReminderKey(alert), { repeat: settings.repeat, now }))) return false;
      robot.setDeadlineAlert(alert);
      assistant.reply(overdueText(alert), undefined, { reminder: true });
      recordHistory(storage, name, now);
      return true;
    } finally {
      delivering = false;
    }
  };
}
