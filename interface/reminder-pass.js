// Announces a schedule shortly before it starts, once per occurrence, while
// the page is open.
import { mutateItem } from './db.js';
import { windowOnDay } from './deadline.js';
import { isLocked } from './lock-state.js';
import { NOTIFICATION_ICON } from './notifications.js';
import { claimReminder, readReminderLedger, reminderSettings } from './reminder-settings.js';
import { isScheduleDone, occurrenceKey } from './schedule-state.js';
import { shortDate } from './short-date.js';
import { dateKey, remindersForDay } from './summary.js';
import { formatTime, wallNow } from './time-zone.js';

export const REMINDER_PERIOD_MS = 10_000;
const GRACE_MS = 60_000;

// The ledger key of one schedule occurrence's start reminder.
export const startReminderKey = (occurrence) => `start:${occurrence.id}:${occurrence.eventAt}`;

// Options: `getItems` and `refresh` (the page's item list), `assistant`, `input`
// (the command line, which must be empty), and the collaborators that arrive
// with later modules: `alarmActive()` and `robotState()`. Returns `checkReminders`.
export function createReminderPass({
  getItems, refresh, assistant, input,
  alarmActive = () => false,
  robotState = () => 'idle',
  canNotify = () => typeof Notification === 'function' && Notification.permission === 'granted',
  doc = document,
}) {
  let checkingReminders = false;

  const mayInterrupt = () => !assistant.busy && robotState() !== 'listening';

  // Due from the lead time until a minute after the start; a reminder that another one's
  // gap held back stays due until its occurrence ends, so the gap delays it, never drops it.
  // Works from the page's own items; the ledger is read only for the held-back candidates.
  async function dueOccurrences(now, lead) {
    const at = now.getTime();
    const today = dateKey(wallNow(now));
    const occurrences = remindersForDay(getItems(), today);
    const cache = new Map();
    const candidates = [];
    for (const occurrence of occurrences) {
      const key = occurrenceKey(occurrence.eventAt);
      const notified = Array.isArray(occurrence.notifiedOccurrences) ? occurrence.notifiedOccurrences : [];
      if (isScheduleDone(occurrence) || notified.includes(key) || (!occurrence.recurrence && occurrence.notified === true)) continue;
      const start = Date.parse(occurrence.eventAt);
      if (at < start - lead * 60_000) continue;
      if (at < start + GRACE_MS) candidates.push({ occurrence, key, heldOnly: false });
      else if (at < (windowOnDay(occurrence, today, occurrences, cache)?.end ?? start)) candidates.push({ occurrence, key, heldOnly: true });
    }
    const past = candidates.filter(({ heldOnly }) => heldOnly).map(({ occurrence }) => startReminderKey(occurrence));
    if (!past.length) return candidates;
    const { held } = await readReminderLedger({ keys: past });
    return candidates.filter(({ occurrence, heldOnly }) => !heldOnly || held.has(startReminderKey(occurrence)));
  }

  async function announce({ occurrence, key }, now) {
    await mutateItem(occurrence.id, (item) => ({
      ...item,
      notifiedOccurrences: [...new Set([...(Array.isArray(item.notifiedOccurrences) ? item.notifiedOccurrences : []), key])],
      updatedAt: now.toISOString(),
    }));
    await refresh();
    const name = occurrence.subtitle || occurrence.title;
    if (canNotify()) {
      try {
        new Notification('Pilvo mengingatkan', { body: `${name} · ${shortDate(occurrence.eventAt)}`, icon: NOTIFICATION_ICON });
      } catch {
        // Some mobile browsers only notify through a service worker; the chat still tells.
      }
    }
    if (mayInterrupt()) {
      assistant.reply(`Pengingat Pilvo. ${name}, pukul ${formatTime(occurrence.eventAt)}.`, undefined, { reminder: true });
    }
  }

  return async function checkReminders() {
    if (checkingReminders || doc.hidden || isLocked(doc) || doc.querySelector('dialog[open]') || input.value.trim()) return;
    const { lead } = reminderSettings();
    if (!(lead >= 0)) return;
    if (alarmActive() || !mayInterrupt()) return;
    checkingReminders = true;
    try {
      const now = new Date();
      for (const due of await dueOccurrences(now, lead)) {
        if (!(await claimReminder(startReminderKey(due.occurrence), { now: now.getTime() }))) continue;
        await announce(due, now);
        // One reminder per pass keeps announcements apart.
        return;
      }
    } finally {
      checkingReminders = false;
    }
  };
}
