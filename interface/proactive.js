// Pilvo speaks up unasked after a quiet spell: a goal whose due date has come (given once
// a day across windows, through the same ledger and claim as every other reminder) or,
// once per page load, a greeting. Never over something overdue, an alarm, an answer, the
// user's typing or listening, a dialog or a lock.
import { number } from './formats.js';
import { claimReminder, readReminderLedger, reminderEligible, reminderSettings } from './reminder-settings.js';
import { mayAnnounce, selectDeadlineAlert } from './robot-deadline.js';
import { dateKey, goalProgress, goalSummary, isDateKey, monthKey } from './summary.js';
import { wallNow } from './time-zone.js';

export const PROACTIVE_PERIOD_MS = 15_000;
export const IDLE_BEFORE_PROMPT_MS = 120_000;
// Sent on the document by the setting "Pilvo mengajak ngobrol"; detail { enabled }.
export const PROACTIVE_CHANGE_EVENT = 'pilvo:proactive-change';
// Only a character at rest may start a conversation (not one waiting on the user).
const PROMPT_STATES = new Set(['idle', 'error']);
const ACTIVITY_EVENTS = ['pointerdown', 'keydown', 'input'];

export const PROACTIVE_TEXT = Object.freeze({
  goal: ({ title, current, target, unit }) => `Pengingat target: ${title}. Progres ${number(current)} dari ${number(target)}${unit ? ` ${unit}` : ''}. Buka Target Bulanan untuk memperbaruinya.`,
  morning: 'Selamat pagi. Mau kita lihat rencana terpentingmu hari ini?',
  day: 'Bagaimana harimu sejauh ini? Aku bisa bantu merapikan kegiatan berikutnya.',
  evening: 'Hari ini cukup padat? Kalau mau, kita bisa menyiapkan rencana untuk besok.',
});

const goalReminderKey = (goal, today) => `goal:${goal.id}:${today}`;

// The greeting for a wall-clock hour.
export function greetingText(hour) {
  if (hour < 11) return PROACTIVE_TEXT.morning;
  if (hour < 17) return PROACTIVE_TEXT.day;
  return PROACTIVE_TEXT.evening;
}

// A month's goals of one item list, kept per list object: the page replaces its list on
// every re-read, so a check every fifteen seconds walks the month's goals, not every item.
const monthGoals = new WeakMap();

function goalsOfMonth(items, month) {
  if (!Array.isArray(items)) return goalSummary(items, month).goals;
  const kept = monthGoals.get(items);
  if (kept?.month === month) return kept.goals;
  const { goals } = goalSummary(items, month);
  monthGoals.set(items, { month, goals });
  return goals;
}

// This month's goals that are due by today, not reached and not yet given today by this
// window (`announced`, reminder keys), by due date then creation.
function dueGoals(items, now, announced = new Set()) {
  const wall = wallNow(new Date(now));
  const today = dateKey(wall);
  const due = [];
  for (const goal of goalsOfMonth(items, monthKey(wall))) {
    if (!isDateKey(goal.dueDate) || goal.dueDate > today) continue;
    const { current, target } = goalProgress(goal);
    const key = goalReminderKey(goal, today);
    if (current < target && !announced.has(key)) due.push({ goal, key });
  }
  return due;
}

// What to say now, for a page that may speak and has been idle long enough: null for
// nothing, else { text } and, for a goal, its `key` to claim. `readLedger(keys)` resolves
// to a ledger snapshot holding at least those keys; a goal another window gave today is
// passed over, so this one greets instead of waiting on it.
export async function nextPrompt(items, now, { repeat, announced, greeted, readLedger }) {
  // The overdue announcement comes first, and nothing chats over an overdue item.
  if (selectDeadlineAlert(items, now).level === 'late') return null;
  const candidates = dueGoals(items, now, announced);
  const ledger = candidates.length ? await readLedger(candidates.map(({ key }) => key)) : null;
  const due = candidates.find(({ key }) => reminderEligible(ledger, key, { now }));
  if (due) {
    if (repeat < 0) return null;
    return { key: due.key, text: PROACTIVE_TEXT.goal({ title: due.goal.title, ...goalProgress(due.goal) }) };
  }
  if (greeted) return null;
  return { text: greetingText(wallNow(new Date(now)).getHours()) };
}

// Whether the page may start a conversation: what any unasked message needs, and the
// character at rest.
export function mayPrompt(context) {
  return mayAnnounce(context) && PROMPT_STATES.has(context.robot.state);
}

// Options: `assistant`, `robot`, `alarmManager`, `getSpeech()` (the speech input, once
// there is one), `input` (the command line) and `getItems`. Returns `tick`, one check
// (the timer runs it every PROACTIVE_PERIOD_MS while the page is shown).
export function initializeProactive({
  assistant, robot, alarmManager, getSpeech, input, getItems,
  doc = document, win = window, clock = () => Date.now(),
}) {
  const context = {
    doc, assistant, robot, input,
    alarmActive: () => Boolean(alarmManager?.active),
    listening: () => Boolean(getSpeech()?.listening),
  };
  let enabled = true;
  let lastActivity = clock();
  let greeted = false;
  let pending = false;
  // Goal reminder keys this page gave; a key names its day.
  const announced = new Set();
  let timer = 0;

  const noteActivity = (event) => {
    if (event.isTrusted) lastActivity = clock();
  };
  for (const type of ACTIVITY_EVENTS) doc.addEventListener(type, noteActivity, { capture: true, passive: true });
  doc.addEventListener(PROACTIVE_CHANGE_EVENT, (event) => {
    enabled = event.detail?.enabled !== false;
    lastActivity = clock();
  });

  async function tick() {
    const now = clock();
    if (pending || !enabled || now - lastActivity < IDLE_BEFORE_PROMPT_MS || !mayPrompt(context)) return false;
    pending = true;
    try {
      const { repeat } = reminderSettings();
      const readLedger = (keys) => readReminderLedger({ keys });
      const prompt = await nextPrompt(getItems(), now, { repeat, announced, greeted, readLedger });
      // The page may have become busy while the ledger was read.
      if (!prompt || !mayPrompt(context)) return false;
      if (prompt.key) {
        if (!(await claimReminder(prompt.key, { now }))) return false;
        announced.add(prompt.key);
        lastActivity = clock();
        assistant.reply(prompt.text, undefined, { reminder: true });
        return true;
      }
      greeted = true;
      assistant.reply(prompt.text);
      return true;
    } finally {
      pending = false;
    }
  }

  const stop = () => {
    clearInterval(timer);
    timer = 0;
  };
  const start = () => {
    if (doc.hidden || timer) return;
    timer = setInterval(() => {
      tick().catch(() => {});
    }, PROACTIVE_PERIOD_MS);
  };
  doc.addEventListener('visibilitychange', () => (doc.hidden ? stop() : start()));
  win.addEventListener('pagehide', stop);
  win.addEventListener('pageshow', start);
  start();
  return { tick };
}
