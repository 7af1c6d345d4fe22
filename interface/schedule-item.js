// What makes an item a schedule, and the instants stored with a new one.
import { toInstant } from './time-zone.js';

// Schedules are items (and drafts) of this kind.
export const SCHEDULE_KIND = 'reminder';
// A schedule's reminder (`remindAt`) lies this long before its start.
export const REMIND_BEFORE_MS = 30 * 60_000;

export const isSchedule = (item) => item?.kind === SCHEDULE_KIND;

// `eventAt` and `remindAt` of a schedule starting at `wall`, a wall-clock date.
export function scheduleTimes(wall) {
  const start = toInstant(wall);
  return {
    eventAt: start.toISOString(),
    remindAt: new Date(start.getTime() - REMIND_BEFORE_MS).toISOString(),
  };
}
