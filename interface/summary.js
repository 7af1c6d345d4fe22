// Date keys, calendar arithmetic and schedule occurrences on the wall clock of
// the chosen zone. Every other module does its day and month sums here.
import { isSchedule } from './schedule-item.js';
import { instantOf, toInstant, wallNow } from './time-zone.js';

const DAY_KEY = /^(\d{4})-(\d{2})-(\d{2})$/;
const MONTH_KEY = /^(\d{4})-(\d{2})$/;
const CLOCK = /^(\d{1,2}):(\d{2})$/;

// Zero-padded digits of a date part: pad(7) is "07", pad(99, 4) is "0099".
export const pad = (value, width = 2) => String(value).padStart(width, '0');

function asDate(value) {
  return value instanceof Date ? value : new Date(value);
}

// Pure calendar arithmetic in UTC, so the device's own DST rules never leak in.
// A month index past 11 counts on into the next year.
export function daysInMonth(year, monthIndex) {
  const date = new Date(0);
  date.setUTCFullYear(year, monthIndex + 1, 0);
  return date.getUTCDate();
}

const monthKeyOf = (year, monthIndex) => `${pad(year, 4)}-${pad(monthIndex + 1)}`;
// The date key of a year, a month index (0–11) and a day, as given: isDateKey tells whether that day exists.
export const dateKeyOf = (year, monthIndex, day) => `${monthKeyOf(year, monthIndex)}-${pad(day)}`;

// The year and month index of a month key (YYYY-MM), or null for anything else.
export function readMonthKey(key) {
  const match = MONTH_KEY.exec(typeof key === 'string' ? key : '');
  const month = match ? Number(match[2]) : 0;
  return match && month >= 1 && month <= 12 ? { year: Number(match[1]), monthIndex: month - 1 } : null;
}

function parseMonthKey(key) {
  const month = readMonthKey(key);
  if (!month) throw new Error('Invalid month key');
  return month;
}

// An unreadable date gives an empty key, which never equals a real day.
export function dateKey(date = wallNow()) {
  const value = asDate(date);
  if (Number.isNaN(value.getTime())) return '';
  return dateKeyOf(value.getFullYear(), value.getMonth(), value.getDate());
}

export function monthKey(date = wallNow()) {
  const value = asDate(date);
  if (Number.isNaN(value.getTime())) return '';
  return monthKeyOf(value.getFullYear(), value.getMonth());
}

export function localDate(key, time = '12:00') {
  const day = DAY_KEY.exec(typeof key === 'string' ? key : '');
  const clock = CLOCK.exec(typeof time === 'string' ? time : '');
  if (!day || !clock) throw new Error('Invalid local date');
  const year = Number(day[1]);
  const monthIndex = Number(day[2]) - 1;
  const dayOfMonth = Number(day[3]);
  const hour = Number(clock[1]);
  const minute = Number(clock[2]);
  if (monthIndex < 0 || monthIndex > 11 || dayOfMonth < 1 || dayOfMonth > daysInMonth(year, monthIndex)
    || hour > 23 || minute > 59) {
    throw new Error('Invalid local date');
  }
  const date = new Date(0);
  date.setFullYear(year, monthIndex, dayOfMonth);
  date.setHours(hour, minute, 0, 0);
  return date;
}

// Whether `key` names a day that exists (YYYY-MM-DD; no 30 February).
export function isDateKey(key) {
  try {
    localDate(key);
    return true;
  } catch {
    return false;
  }
}

export function monthEnd(key) {
  const { year, monthIndex } = parseMonthKey(key);
  return dateKeyOf(year, monthIndex, daysInMonth(year, monthIndex));
}

export function calendarDays(key) {
  const { year, monthIndex } = parseMonthKey(key);
  const cursor = new Date(0);
  cursor.setUTCFullYear(year, monthIndex, 1);
  // Weeks start on Monday: step back 0..6 days from the first of the month.
  cursor.setUTCDate(cursor.getUTCDate() - ((cursor.getUTCDay() + 6) % 7));
  const days = [];
  for (let index = 0; index < 42; index += 1) {
    days.push(dateKeyOf(cursor.getUTCFullYear(), cursor.getUTCMonth(), cursor.getUTCDate()));
    cursor.setUTCDate(cursor.getUTCDate() + 1);
  }
  return days;
}

// The date key `days` days after `key` ('' for what is not a date key).
export function shiftDayKey(key, days) {
  const match = DAY_KEY.exec(typeof key === 'string' ? key : '');
  if (!match) return '';
  const date = new Date(0);
  date.setUTCFullYear(Number(match[1]), Number(match[2]) - 1, Number(match[3]) + days);
  return dateKeyOf(date.getUTCFullYear(), date.getUTCMonth(), date.getUTCDate());
}

// The month key `months` months after `key` ('' for what is not a month key).
export function shiftMonthKey(key, months) {
  const month = readMonthKey(key);
  if (!month) return '';
  const date = new Date(0);
  date.setUTCFullYear(month.year, month.monthIndex + months, 1);
  return monthKeyOf(date.getUTCFullYear(), date.getUTCMonth());
}

// The date key on which a monthly rule for day `ruleDay` falls in `month` (a month key):
// that day, or the month's last day when the month is shorter. '' for a rule day outside
// 1..31 or what is not a month key.
export function monthlyOccurrenceKey(ruleDay, month) {
  const day = Number(ruleDay);
  const parts = readMonthKey(month);
  if (!parts || !Number.isInteger(day) || day < 1 || day > 31) return '';
  return dateKeyOf(parts.year, parts.monthIndex, Math.min(day, daysInMonth(parts.year, parts.monthIndex)));
}

// A copy of `now` (a wall-clock date or its milliseconds), or the wall clock now when `now`
// is no readable date.
export function wallDate(now) {
  const date = now instanceof Date || typeof now === 'number' ? new Date(now) : null;
  return date && !Number.isNaN(date.getTime()) ? date : wallNow();
}

// A wall-clock date `days` days later on its own clock fields (same hour and minute).
export function addDays(date, days) {
  const next = new Date(date.getTime());
  next.setDate(next.getDate() + days);
  return next;
}

// The HH:MM time of a wall-clock date, as localDate and time fields read it.
export function wallClock(date) {
  return `${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

// The date key and HH:MM time of an instant on the chosen zone's wall clock, the values a
// date and a time field show; empty texts for an unreadable instant.
export function wallParts(instant) {
  const wall = wallNow(new Date(instant));
  if (Number.isNaN(wall.getTime())) return { date: '', time: '' };
  return { date: dateKey(wall), time: wallClock(wall) };
}

function shiftedIso(value, delta) {
  const time = instantOf(value);
  return Number.isNaN(time) ? value : new Date(time + delta).toISOString();
}

// The copy of a monthly schedule on `key`'s month, or null when its
// occurrence in that month falls on another day.
function monthlyCopy(item, wall, key) {
  if (monthlyOccurrenceKey(item.recurrence.day, key.slice(0, 7)) !== key) return null;
  const start = toInstant(localDate(key, wallClock(wall)));
  const delta = start.getTime() - instantOf(item.eventAt);
  // The reminder and an explicit end keep their distance to the start.
  const copy = { ...item, eventAt: start.toISOString() };
  if ('remindAt' in item) copy.remindAt = shiftedIso(item.remindAt, delta);
  if ('endAt' in item) copy.endAt = shiftedIso(item.endAt, delta);
  return copy;
}

export function remindersForDay(items, key) {
  if (!Array.isArray(items)) return [];
  try {
    localDate(key);
  } catch {
    return [];
  }
  const found = [];
  for (const item of items) {
    if (!isSchedule(item)) continue;
    const start = instantOf(item.eventAt);
    if (Number.isNaN(start)) continue;
    const wall = wallNow(new Date(start));
    const ownKey = dateKey(wall);
    if (ownKey === key) {
      found.push({ item, start });
    } else if (item.recurrence?.type === 'monthly' && ownKey < key) {
      const copy = monthlyCopy(item, wall, key);
      if (copy) found.push({ item: copy, start: instantOf(copy.eventAt) });
    }
  }
  // Array.prototype.sort is stable, so equal starts keep the items' order.
  return found.sort((a, b) => a.start - b.start).map((entry) => entry.item);
}

// --- money and goals ------------------------------------------------------------

const textOf = (value) => (value === undefined || value === null ? '' : String(value));
// Stored texts (ISO instants, date keys) in code-unit order, as the records compare.
export const compareText = (a, b) => {
  const left = textOf(a);
  const right = textOf(b);
  return left < right ? -1 : left > right ? 1 : 0;
};

// The category a transaction without one is summed under.
export const OTHER_CATEGORY = 'Lainnya';

const hasValidAmount = (item) => item?.kind === 'finance'
  && (item.type === 'income' || item.type === 'expense')
  && Number.isSafeInteger(item.amountIdr) && item.amountIdr > 0;

// Only these count anywhere: an income or expense of whole, positive, safe rupiah with a
// readable date. Anything else stored under kind finance is ignored by every view.
export function isValidTransaction(item) {
  return hasValidAmount(item) && !Number.isNaN(instantOf(item.occurredAt));
}

export function categoryOf(transaction) {
  const name = transaction?.category;
  return typeof name === 'string' && name.trim() !== '' ? name : OTHER_CATEGORY;
}

// The instants where `month` begins and where the next one begins, on the chosen zone.
function monthBounds(month) {
  const start = toInstant(localDate(`${month}-01`, '00:00')).getTime();
  const end = toInstant(localDate(`${shiftMonthKey(month, 1)}-01`, '00:00')).getTime();
  return { start, end };
}

const DAY_MS = 86_400_000;

// The day of month of an instant inside `month`, from the instants its days begin at (found
// once per month): a day on the device's own clock may last 23 or 25 hours.
function dayOfMonth(month, { year, monthIndex }, start) {
  const count = daysInMonth(year, monthIndex);
  const starts = [start];
  for (let day = 2; day <= count; day += 1) starts.push(toInstant(localDate(`${month}-${pad(day)}`, '00:00')).getTime());
  return (time) => {
    let day = Math.min(count, Math.max(1, Math.floor((time - start) / DAY_MS) + 1));
    while (day > 1 && time < starts[day - 1]) day -= 1;
    while (day < count && time >= starts[day]) day += 1;
    return day;
  };
}

const ISO_MONTH = /^(\d{4}-\d{2})-/;

// The date an ISO text names lies within a day of any zone's wall clock, so one whose month
// is not `month` or a neighbour of it cannot fall in `month`: most stored items are passed
// over without reading their date.
function nearMonth(month) {
  const near = new Set([shiftMonthKey(month, -1), month, shiftMonthKey(month, 1)]);
  return (value) => {
    const match = typeof value === 'string' ? ISO_MONTH.exec(value) : null;
    return !match || near.has(match[1]);
  };
}

// Name and sum pairs, largest first; equal sums keep the order they were first met in.
function rankedSums(sums) {
  return [...sums].map(([name, value]) => ({ name, value })).sort((a, b) => b.value - a.value);
}

// The report of `month` (YYYY-MM): its valid transactions newest first, totals, seven-day
// blocks up to `today` (a wall-clock date) and sums per category. What is not a month key
// gives an empty report.
export function financeSummary(items, month, today = wallNow()) {
  const report = { transactions: [], income: 0, expense: 0, balance: 0, weeks: [], categories: [], incomeCategories: [] };
  const parts = readMonthKey(month);
  if (!parts || !Array.isArray(items)) return report;
  // Comparing instants with the month's bounds spares a wall-clock date per stored item.
  const { start, end } = monthBounds(month);
  const mayFall = nearMonth(month);
  const days = [];
  for (const item of items) {
    if (!hasValidAmount(item) || !mayFall(item.occurredAt)) continue;
    const time = instantOf(item.occurredAt);
    if (time >= start && time < end) days.push(item);
  }
  days.sort((a, b) => compareText(b.occurredAt, a.occurredAt));
  report.transactions = days;

  const wall = wallDate(today);
  const current = monthKey(wall);
  const shownDays = month < current ? daysInMonth(parts.year, parts.monthIndex) : month === current ? wall.getDate() : 0;
  for (let first = 1; first <= shownDays; first += 7) {
    report.weeks.push({ label: `${first}–${Math.min(first + 6, shownDays)}`, income: 0, expense: 0 });
  }

  const dayOf = dayOfMonth(month, parts, start);
  const expenseSums = new Map();
  const incomeSums = new Map();
  for (const item of days) {
    const sums = item.type === 'income' ? incomeSums : expenseSums;
    const category = categoryOf(item);
    sums.set(category, (sums.get(category) ?? 0) + item.amountIdr);
    report[item.type] += item.amountIdr;
    const week = report.weeks[Math.floor((dayOf(instantOf(item.occurredAt)) - 1) / 7)];
    if (week) week[item.type] += item.amountIdr;
  }
  report.balance = report.income - report.expense;
  report.categories = rankedSums(expenseSums);
  report.incomeCategories = rankedSums(incomeSums);
  return report;
}

// A goal's figure as a number: numbers as they are, digit texts read; anything else NaN.
const figure = (value) => (typeof value === 'number' ? value : typeof value === 'string' && value.trim() ? Number(value) : Number.NaN);

// The unit of a goal whose progress is its list of steps.
export const CHECKLIST_UNIT = 'langkah';

// A goal whose progress is its list of steps; every other goal counts toward a number.
export function isChecklistGoal(goal) {
  return Array.isArray(goal?.steps) && goal.steps.length > 0;
}

// The figures a goal is shown and reported with. A checklist goal is counted from its steps
// as they are stored now, never from the counts saved beside them: another device may have
// ticked, added or removed steps since.
export function goalProgress(goal) {
  if (isChecklistGoal(goal)) {
    return { current: goal.steps.filter((step) => step?.done === true).length, target: goal.steps.length, unit: CHECKLIST_UNIT };
  }
  const target = figure(goal?.targetValue);
  const current = figure(goal?.currentValue);
  return {
    current: Number.isFinite(current) ? current : 0,
    target: Number.isFinite(target) ? target : 0,
    unit: typeof goal?.unit === 'string' ? goal.unit : '',
  };
}

// 0..100: the share of done steps (whole), else progress against the target (unrounded).
export function goalPercent(goal) {
  const { current, target } = goalProgress(goal);
  if (isChecklistGoal(goal)) return Math.round((current / target) * 100);
  if (!(target > 0)) return 0;
  return Math.min(100, Math.max(0, (current / target) * 100));
}

function goalInMonth(goal, month) {
  if (goal.period === 'year') {
    const year = goal.year === undefined || goal.year === null || goal.year === '' ? String(goal.month ?? '').slice(0, 4) : String(goal.year);
    return year === month.slice(0, 4);
  }
  return goal.month === month;
}

// The goals of `month`: its monthly goals and the yearly goals of its year, by due date then
// creation; how many are complete (exactly 100 %) and their mean percent.
export function goalSummary(items, month) {
  const goals = (Array.isArray(items) && readMonthKey(month) ? items : [])
    .filter((item) => item?.kind === 'goal' && goalInMonth(item, month))
    .sort((a, b) => compareText(a.dueDate, b.dueDate) || compareText(a.createdAt, b.createdAt));
  const percents = goals.map(goalPercent);
  const complete = percents.filter((percent) => percent === 100).length;
  const mean = goals.length === 0 ? 0 : Math.round(percents.reduce((sum, percent) => sum + percent, 0) / goals.length);
  return { goals, complete, active: goals.length - complete, percent: mean };
}
