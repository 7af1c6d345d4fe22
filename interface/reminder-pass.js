// Announces a schedule shortly before it starts, once per occurrence, while
// the page is open.
import { mutateItem } from './db.js';
import { isLocked } from './lock-state.js';
import { NOTIFICATION_ICON } from './notifications.js';
import { isScheduleDone, occurrenceKey } from './schedule-state.js';
import { shortDate } from './short-date.js';
import { dateKey, remindersForDay } from './summary.js';
import { formatTime, wallNow } from './time-zone.js';

export const DEFAULT_LEAD_MINUTES = 30;
export const REMINDER_PERIOD_MS = 10_000;
const GRACE_MS = 60_000;

// Options: `getItems` and `refresh` (the page's item list), `assistant`, `input`
// (the command line, which must be empty), and the collaborators that arrive
// with later modules: `leadMinutes()` (the reminder settings), `claim(key)`
// (spacing and one delivery across windows), `alarmActive()` and `robotState()`.
// Returns `checkReminders`.
export function createReminderPass({
  getItems, refresh, assistant, input,
  leadMinutes = () => DEFAULT_LEAD_MINUTES,
  claim = async () => true,
  alarmActive = () => false,
  robotState = () => 'idle',
  canNotify = () => typeof Notification === 'function' && Notification.permission === 'granted',
  doc = document,
}) {
  let checkingReminders = false;

  const mayInterrupt = () => !assistant.busy && robotState() !== 'listening';

  function dueOccurrence(now, lead) {
    const walk = [];
    for (const occurrence of remindersForDay(getItems(), dateKey(wallNow(now)))) {
      const key = occurrenceKey(occurrence.eventAt);
      const notified = Array.isArray(occurrence.notifiedOccurrences) ? occurrence.notifiedOccurrences : [];
      if (isScheduleDone(occurrence) || notified.includes(key) || (!occurrence.recurrence && occurrence.notified === true)) continue;
      const start = Date.parse(occurrence.eventAt);
      if (now.getTime() >= start - lead * 60_000 && now.getTime() < start + GRACE_MS) walk.push({ occurrence, key });
    }
    return walk;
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
    const lead = leadMinutes();
    if (!(lead >= 0)) return;
    if (alarmActive() || !mayInterrupt()) return;
    checkingReminders = true;
    try {
      const now = new Date();
      for (const due of dueOccurrence(now, lead)) {
        if (!(await claim(`start:${due.occurrence.id}:${due.occurrence.eventAt}`))) continue;
        await announce(due, now);
        // One reminder per pass keeps announcements apart.
        return;
      }
    } finally {
      checkingReminders = false;
    }
  };
}
