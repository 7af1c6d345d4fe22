// Done marks per occurrence: a schedule itself is never finished, each of its
// day-occurrences is, named by the wall-clock date key of its start.
import { mutateItem } from './db.js';
import { isSchedule } from './schedule-item.js';
import { dateKey } from './summary.js';
import { wallNow } from './time-zone.js';
import { ERROR_CODES, userError } from './user-error.js';

const DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;

const TEXT = {
  missing: 'Jadwal sudah tidak tersedia.',
  shopping: 'Selesaikan melalui daftar belanja.',
  invalid: 'Waktu jadwal belum valid.',
};

const scheduleError = (message, code) => userError(message, { code, validation: true });

// The refusal for a schedule that is no longer stored.
export const missingSchedule = () => scheduleError(TEXT.missing, ERROR_CODES.scheduleMissing);

export function occurrenceKey(instant) {
  if (instant === null || instant === undefined || instant === '') return '';
  const date = instant instanceof Date ? instant : new Date(instant);
  if (Number.isNaN(date.getTime())) return '';
  return dateKey(wallNow(date));
}

export function isScheduleDone(item) {
  const marks = item?.completedOccurrences;
  if (!Array.isArray(marks)) return false;
  const key = occurrenceKey(item.eventAt);
  return key !== '' && marks.includes(key);
}

// `occurrence` is the occurrence's start instant; a date key is taken as it is,
// since reading one as an instant would place it on the device's midnight.
export async function toggleSchedule(id, occurrence, { now = Date.now() } = {}) {
  const key = typeof occurrence === 'string' && DAY_KEY.test(occurrence) ? occurrence : occurrenceKey(occurrence);
  // An unreadable occurrence would store an empty mark that no occurrence can clear.
  if (!key) throw scheduleError(TEXT.invalid, ERROR_CODES.invalidOccurrence);
  let refusal = null;
  let updated;
  try {
    updated = await mutateItem(id, (item) => {
      if (!isSchedule(item)) {
        refusal = missingSchedule();
      } else if (item.shoppingPlanId || item.shoppingHistoryId) {
        refusal = scheduleError(TEXT.shopping, ERROR_CODES.scheduleShopping);
      }
      if (refusal) throw refusal;
      const marks = Array.isArray(item.completedOccurrences) ? item.completedOccurrences : [];
      const completedOccurrences = marks.includes(key)
        ? marks.filter((mark) => mark !== key)
        : [...marks, key];
      const version = Number.isFinite(item.version) ? item.version : 0;
      return {
        ...item,
        completedOccurrences,
        updatedAt: new Date(now).toISOString(),
        version: version + 1,
      };
    });
  } catch (error) {
    // The store wraps what the update threw; the caller needs our own sentence.
    if (refusal) throw refusal;
    throw error;
  }
  if (!updated) throw missingSchedule();
  return updated;
}
