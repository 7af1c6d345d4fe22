// Date keys and schedule occurrences on the wall clock of the chosen zone.
import { wallNow, toInstant } from './time-zone.js';

const DAY_KEY = /^(\d{4})-(\d{2})-(\d{2})$/;
const MONTH_KEY = /^(\d{4})-(\d{2})$/;
const CLOCK = /^(\d{1,2}):(\d{2})$/;

const pad = (value, width = 2) => String(value).padStart(width, '0');

function asDate(value) {
  return value instanceof Date ? value : new Date(value);
}

function daysInMonth(year, monthIndex) {
  // Pure calendar arithmetic in UTC, so the device's own DST rules never leak in.
  const date = new Date(0);
  date.setUTCFullYear(year, monthIndex + 1, 0);
  return date.getUTCDate();
}

function keyOf(year, monthIndex, day) {
  return `${pad(year, 4)}-${pad(monthIndex + 1)}-${pad(day)}`;
}

function parseMonthKey(key) {
  const match = MONTH_KEY.exec(typeof key === 'string' ? key : '');
  const month = match ? Number(match[2]) : 0;
  if (!match || month < 1 || month > 12) throw new Error('Invalid month key');
  return { year: Number(match[1]), monthIndex: month - 1 };
}

// An unreadable date gives an empty key, which never equals a real day.
export function dateKey(date = wallNow()) {
  const value = asDate(date);
  if (Number.isNaN(value.getTime())) return '';
  return keyOf(value.getFullYear(), value.getMonth(), value.getDate());
}

export function monthKey(date = wallNow()) {
  const value = asDate(date);
  if (Number.isNaN(value.getTime())) return '';
  return `${pad(value.getFullYear(), 4)}-${pad(value.getMonth() + 1)}`;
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

export function monthEnd(key) {
  const { year, monthIndex } = parseMonthKey(key);
  return keyOf(year, monthIndex, daysInMonth(year, monthIndex));
}

export function calendarDays(key) {
  const { year, monthIndex } = parseMonthKey(key);
  const cursor = new Date(0);
  cursor.setUTCFullYear(year, monthIndex, 1);
  // Weeks start on Monday: step back 0..6 days from the first of the month.
  cursor.setUTCDate(cursor.getUTCDate() - ((cursor.getUTCDay() + 6) % 7));
  const days = [];
  for (let index = 0; index < 42; index += 1) {
    days.push(keyOf(cursor.getUTCFullYear(), cursor.getUTCMonth(), cursor.getUTCDate()));
    cursor.setUTCDate(cursor.getUTCDate() + 1);
  }
  return days;
}

function instantTime(value) {
  if (typeof value !== 'string' && !(value instanceof Date)) return NaN;
  return new Date(value).getTime();
}

function shiftedIso(value, delta) {
  const time = instantTime(value);
  return Number.isNaN(time) ? value : new Date(time + delta).toISOString();
}

// The copy of a monthly schedule on `key`'s month, or null when its
// occurrence in that month falls on another day.
function monthlyCopy(item, wall, key) {
  const { year, monthIndex } = parseMonthKey(key.slice(0, 7));
  const day = Number(item.recurrence.day);
  if (!Number.isInteger(day) || day < 1 || day > 31) return null;
  const occurrenceKey = keyOf(year, monthIndex, Math.min(day, daysInMonth(year, monthIndex)));
  if (occurrenceKey !== key) return null;
  const start = toInstant(localDate(key, `${pad(wall.getHours())}:${pad(wall.getMinutes())}`));
  const delta = start.getTime() - instantTime(item.eventAt);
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
    if (!item || item.kind !== 'reminder') continue;
    const start = instantTime(item.eventAt);
    if (Number.isNaN(start)) continue;
    const wall = wallNow(new Date(start));
    const ownKey = dateKey(wall);
    if (ownKey === key) {
      found.push({ item, start });
    } else if (item.recurrence?.type === 'monthly' && ownKey < key) {
      const copy = monthlyCopy(item, wall, key);
      if (copy) found.push({ item: copy, start: instantTime(copy.eventAt) });
    }
  }
  // Array.prototype.sort is stable, so equal starts keep the items' order.
  return found.sort((a, b) => a.start - b.start).map((entry) => entry.item);
}
