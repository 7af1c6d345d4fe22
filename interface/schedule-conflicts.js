// Clash detection between a new or changed schedule and the stored ones, and
// the consent token that lets the user keep a clash on purpose.
import { repeatingSchedules, schedulesStartingBetween, transactItems } from './db.js';
import { occurrencesOnDay, windowOnDay } from './deadline.js';
import { SCHEDULE_KIND, isSchedule } from './schedule-item.js';
import { isScheduleDone } from './schedule-state.js';
import { dateKey, localDate, monthKey, monthlyOccurrenceKey, shiftDayKey, shiftMonthKey } from './summary.js';
import { formatTime, instantOf, toInstant, wallNow } from './time-zone.js';
import { ERROR_CODES, userError } from './user-error.js';

const MONTHS_AHEAD = 12;
const MESSAGE_LIMIT = 3;
// Marks the candidate and the occurrence copies made from it (object spread keeps symbols).
const CANDIDATE = Symbol('candidate');

const TEXT = {
  lead: 'Jadwal akan bertabrakan dengan ',
  tail: '. Yakin tetap di waktu yang sama?',
  untitled: 'jadwal tanpa judul',
};

// The candidate's day and its neighbours; for a monthly candidate also each of
// the next 12 months' occurrence days with theirs.
function examinedDays(wall, recurrence) {
  const centres = [dateKey(wall)];
  if (recurrence?.type === 'monthly') {
    for (let step = 1; step <= MONTHS_AHEAD; step += 1) {
      const key = monthlyOccurrenceKey(recurrence.day, shiftMonthKey(monthKey(wall), step));
      if (key) centres.push(key);
    }
  }
  const days = new Set();
  for (const centre of centres) {
    days.add(shiftDayKey(centre, -1));
    days.add(centre);
    days.add(shiftDayKey(centre, 1));
  }
  // Keys sort as the calendar does, so clashes are found in time order.
  return [...days].sort();
}

const dayStartMs = (key) => toInstant(localDate(key, '00:00')).getTime();

// The stored schedules a clash check of `candidate` can meet: those starting on the days it
// examines (runs of consecutive days read as one span), and every monthly schedule, which
// may occur on any of them. Nothing for a candidate whose start cannot be read.
export function clashReading(candidate) {
  const start = instantOf(candidate?.eventAt);
  if (Number.isNaN(start)) return [];
  const spans = [];
  for (const key of examinedDays(wallNow(new Date(start)), candidate.recurrence)) {
    const last = spans[spans.length - 1];
    if (last && shiftDayKey(last.to, 1) === key) last.to = key;
    else spans.push({ from: key, to: key });
  }
  return [
    repeatingSchedules('monthly'),
    ...spans.map(({ from, to }) => schedulesStartingBetween(dayStartMs(from), dayStartMs(shiftDayKey(to, 1)))),
  ];
}

export function scheduleConflicts(candidate, records) {
  const start = instantOf(candidate?.eventAt);
  if (Number.isNaN(start)) return [];
  const wall = wallNow(new Date(start));
  // A draft has a type but no kind yet; it is compared as the schedule it will become.
  const schedule = { ...candidate, kind: SCHEDULE_KIND, [CANDIDATE]: true };
  const others = (Array.isArray(records) ? records : [])
    .filter((item) => isSchedule(item) && (candidate.id === undefined || item.id !== candidate.id));
  // Windows see the candidate too: it can end another schedule's window and the reverse.
  const pool = [...others, schedule];
  const cache = new Map();
  const mine = [];
  const theirs = [];
  for (const key of examinedDays(wall, candidate.recurrence)) {
    const day = occurrencesOnDay(pool, key, cache);
    for (const occurrence of day) {
      const own = occurrence[CANDIDATE] === true;
      if (!own && (occurrence.shoppingHistoryId || isScheduleDone(occurrence))) continue;
      const window = windowOnDay(occurrence, key, day, cache);
      if (!window) continue;
      const entry = { occurrence, start: instantOf(occurrence.eventAt), end: window.end };
      (own ? mine : theirs).push(entry);
    }
  }
  const found = [];
  const seen = new Set();
  for (const other of theirs) {
    const clashes = mine.some((own) => own.start === other.start
      || (own.start < other.end && other.start < own.end));
    const identity = `${other.occurrence.id}\u0000${other.occurrence.eventAt}`;
    if (!clashes || seen.has(identity)) continue;
    seen.add(identity);
    found.push(other.occurrence);
  }
  return found;
}

function orNull(value) {
  return value === undefined ? null : value;
}

export function conflictToken(candidate, conflicts) {
  const listed = conflicts.map((item) => [
    orNull(item.id),
    orNull(item.eventAt),
    orNull(item.durationMinutes),
    orNull(item.title),
    orNull(item.subtitle),
  ]);
  // Array.prototype.sort is stable: equal ids keep the order they were found in.
  listed.sort((a, b) => String(a[0] ?? '').localeCompare(String(b[0] ?? '')));
  return JSON.stringify([
    orNull(candidate.eventAt),
    orNull(candidate.durationMinutes),
    orNull(candidate.recurrence),
    listed,
  ]);
}

function conflictMessage(conflicts) {
  const names = conflicts.slice(0, MESSAGE_LIMIT).map((item) => {
    const name = item.subtitle || item.title || TEXT.untitled;
    return `${name} (${formatTime(item.eventAt)})`;
  });
  return `${TEXT.lead}${names.join(', ')}${TEXT.tail}`;
}

export function assertScheduleAvailable(candidate, records, consent) {
  const conflicts = scheduleConflicts(candidate, records);
  if (conflicts.length === 0) return;
  const token = conflictToken(candidate, conflicts);
  if (consent === token) return;
  throw userError(conflictMessage(conflicts), {
    code: ERROR_CODES.scheduleConflict, validation: true, conflictToken: token, conflicts,
  });
}

// Checks and writes in one store transaction, so a schedule that another
// window stored a moment ago is seen before this one is written. `alongside`
// items are written with it, or not at all. The write reads only the schedules
// the check can meet.
export async function saveScheduledItem(item, consent, { alongside = [] } = {}) {
  return transactItems((items) => {
    assertScheduleAvailable(item, items, consent);
    return { put: [...alongside, item], result: item };
  }, { reading: clashReading(item) });
}
