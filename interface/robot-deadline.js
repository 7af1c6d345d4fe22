// The most urgent deadline among goals, schedules and shopping trips: what the character's
// badge shows and what the overdue announcement speaks of.
import { deadlineState, displayWindowOnDay, goalWindow } from './deadline.js';
import { isScheduleDone } from './schedule-state.js';
import { isSchedule } from './schedule-item.js';
import { dateKey, monthKey, monthlyOccurrenceKey, remindersForDay } from './summary.js';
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

function goalCandidates(records, now) {
  const found = [];
  for (const goal of records) {
    if (goal?.kind !== 'goal' || !(Number(goal.targetValue) > (Number(goal.currentValue) || 0))) continue;
    const window = goalWindow(goal);
    const state = deadlineState(window, now);
    if (state && URGENT.has(state.status)) found.push({ level: state.status, id: goal.id, title: nameOf(goal), menu: 'goals', end: window.end });
  }
  return found;
}

function scheduleCandidates(records, now) {
  const month = monthKey(wallNow(new Date(now)));
  const schedules = [];
  for (const item of records) {
    if (!isSchedule(item) || item.shoppingHistoryId) continue;
    const start = instantOf(item.eventAt);
    if (Number.isNaN(start)) continue;
    schedules.push({ item, key: dateKey(wallNow(new Date(start))) });
  }
  const index = dayIndex(schedules);
  const dayLists = new Map();
  const cache = new Map();
  const found = [];
  for (const { item, key: ownKey } of schedules) {
    const judged = judgedOccurrence(item, ownKey, month);
    if (!judged) continue;
    const { occurrence, key } = judged;
    if (isScheduleDone(occurrence) || instantOf(occurrence.eventAt) > now) continue;
    if (!dayLists.has(key)) dayLists.set(key, index.on(key));
    const window = displayWindowOnDay(occurrence, key, dayLists.get(key), cache);
    const state = deadlineState(window, now);
    if (!state || !URGENT.has(state.status)) continue;
    found.push({
      level: state.status, id: item.id, title: nameOf(item), menu: item.shoppingPlanId ? 'shopping' : 'schedule', end: window.end,
    });
  }
  return found;
}

// The alert for the most urgent near or late deadline that `allow` accepts: late before
// near, then the earliest end; `count` is how many near or late deadlines there are.
export function selectDeadlineAlert(records, now = Date.now(), allow = () => true) {
  const list = Array.isArray(records) ? records : [];
  const at = instantOf(now instanceof Date ? now : new Date(now));
  const found = [...goalCandidates(list, at), ...scheduleCandidates(list, at)];
  found.sort((a, b) => (a.level === b.level ? a.end - b.end : a.level === 'late' ? -1 : 1));
  const chosen = found.find((alert) => allow(alert));
  return chosen ? { ...chosen, count: found.length } : NO_DEADLINE_ALERT;
}
