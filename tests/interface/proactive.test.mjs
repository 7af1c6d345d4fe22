// When Pilvo speaks up unasked: which goal is due, when a greeting comes instead, and
// what keeps the page quiet. The suite runs under a Jakarta and a New York process zone;
// the chosen zone is pinned.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  greetingText, IDLE_BEFORE_PROMPT_MS, initializeProactive, mayPrompt, nextPrompt, PROACTIVE_CHANGE_EVENT, PROACTIVE_TEXT,
} from '../../interface/proactive.js';
import { emptyLedger } from '../../interface/reminder-settings.js';
import { at, pinZone, schedule } from './pinned-zone.mjs';

pinZone('Asia/Jakarta');

const goal = (id, fields = {}) => ({
  id, kind: 'goal', type: 'goal', title: id, month: '2026-12', dueDate: '2026-12-16', targetValue: 10, currentValue: 2, unit: 'buku',
  createdAt: '2026-12-01T00:00:00.000Z', ...fields,
});
const NOW = at('2026-12-16 10:00');
const sentLedger = (key) => {
  const ledger = emptyLedger();
  ledger.sent.set(key, NOW - 60_000);
  return ledger;
};

test('greetings follow the wall-clock hour', () => {
  const cases = [[0, 'morning'], [10, 'morning'], [11, 'day'], [16, 'day'], [17, 'evening'], [23, 'evening']];
  for (const [hour, expected] of cases) assert.equal(greetingText(hour), PROACTIVE_TEXT[expected], `hour ${hour}`);
});

test('a goal due by today comes before the greeting; nothing comes over an overdue item', async () => {
  const reading = 'Pengingat target: reading. Progres 2 dari 10 buku. Buka Target Bulanan untuk memperbaruinya.';
  const base = { repeat: 0, announced: new Set(), ledger: emptyLedger(), greeted: false, now: NOW };
  // [case, items, changed options, expected]
  const cases = [
    ['nothing due: the greeting', [], {}, { text: PROACTIVE_TEXT.morning }],
    ['nothing due and greeted already', [], { greeted: true }, null],
    ['a goal due today', [goal('reading')], {}, { key: 'goal:reading:2026-12-16', text: reading }],
    ['a goal due today, even after the greeting', [goal('reading')], { greeted: true }, { key: 'goal:reading:2026-12-16', text: reading }],
    ['the first by due date, then creation', [goal('later', { createdAt: '2026-12-02T00:00:00.000Z' }), goal('reading')], {},
      { key: 'goal:reading:2026-12-16', text: reading }],
    ['given today by this window', [goal('reading')], { announced: new Set(['goal:reading:2026-12-16']) }, { text: PROACTIVE_TEXT.morning }],
    ['given today by another window', [goal('reading')], { ledger: sentLedger('goal:reading:2026-12-16') }, { text: PROACTIVE_TEXT.morning }],
    ['given yesterday: due again today', [goal('reading')], { ledger: sentLedger('goal:reading:2026-12-15') },
      { key: 'goal:reading:2026-12-16', text: reading }],
    ['reached', [goal('reading', { currentValue: 10 })], {}, { text: PROACTIVE_TEXT.morning }],
    ['due tomorrow', [goal('reading', { dueDate: '2026-12-17' })], {}, { text: PROACTIVE_TEXT.morning }],
    ['a goal of another month', [goal('reading', { month: '2027-01', dueDate: '2026-12-16' })], {}, { text: PROACTIVE_TEXT.morning }],
    ['no due date', [goal('reading', { dueDate: '' })], {}, { text: PROACTIVE_TEXT.morning }],
    ['overdue and goal reminders off', [goal('reading')], { repeat: -1 }, null],
    ['a goal past its due date is overdue', [goal('reading', { dueDate: '2026-12-15' })], {}, null],
    ['an overdue schedule', [schedule('standup', '2026-12-16 08:00', { durationMinutes: 30 })], {}, null],
    ['an overdue schedule over a due goal', [goal('reading'), schedule('standup', '2026-12-16 08:00', { durationMinutes: 30 })], {}, null],
    ['a schedule done is not overdue', [schedule('standup', '2026-12-16 08:00', { durationMinutes: 30, completedOccurrences: ['2026-12-16'] })],
      {}, { text: PROACTIVE_TEXT.morning }],
    ['figures in the Indonesian format', [goal('tabungan', { targetValue: 5_000_000, currentValue: 1_500_000.5, unit: 'rupiah' })], {},
      { key: 'goal:tabungan:2026-12-16', text: 'Pengingat target: tabungan. Progres 1.500.000,5 dari 5.000.000 rupiah. Buka Target Bulanan untuk memperbaruinya.' }],
    ['a checklist counts its steps', [goal('pindahan', { steps: [{ done: true }, { done: false }, { done: false }], unit: '' })], {},
      { key: 'goal:pindahan:2026-12-16', text: 'Pengingat target: pindahan. Progres 1 dari 3 langkah. Buka Target Bulanan untuk memperbaruinya.' }],
    ['no unit, no stray space', [goal('lari', { unit: '' })], {},
      { key: 'goal:lari:2026-12-16', text: 'Pengingat target: lari. Progres 2 dari 10. Buka Target Bulanan untuk memperbaruinya.' }],
    // 06:00 WIB on the 17th is still the 16th in New York: the chosen zone decides the day.
    ['the day of the chosen zone', [goal('reading', { dueDate: '2026-12-17' })], { now: at('2026-12-17 06:00') },
      { key: 'goal:reading:2026-12-17', text: reading }],
    ['in the evening', [], { now: at('2026-12-16 19:00') }, { text: PROACTIVE_TEXT.evening }],
  ];
  for (const [name, items, changed, expected] of cases) {
    const { now, ledger, ...options } = { ...base, ...changed };
    assert.deepEqual(await nextPrompt(items, now, { ...options, readLedger: async () => ledger }), expected, name);
  }
});

test('the shared ledger is read for the goals due today only', async () => {
  const items = [goal('reading'), goal('reached', { currentValue: 10 }), goal('tomorrow', { dueDate: '2026-12-17' }), goal('lari')];
  // [case, items, keys read (null: no read)]
  const cases = [
    ['goals due', items, ['goal:reading:2026-12-16', 'goal:lari:2026-12-16']],
    ['nothing due', [goal('tomorrow', { dueDate: '2026-12-17' })], null],
    ['something overdue', [...items, schedule('standup', '2026-12-16 08:00', { durationMinutes: 30 })], null],
  ];
  for (const [name, list, expected] of cases) {
    let read = null;
    const readLedger = async (keys) => {
      read = keys;
      return emptyLedger();
    };
    await nextPrompt(list, NOW, { repeat: 0, announced: new Set(), greeted: false, readLedger });
    assert.deepEqual(read, expected, name);
  }
});

test('one list asked again on later days and in the next month gives what a fresh list gives', async () => {
  // The page keeps its list between re-reads; the month's goals are kept with it.
  // A reached goal is never overdue, so January's goal alone decides the first of January.
  const list = [goal('selesai', { currentValue: 10, dueDate: '2026-12-31' }), goal('januari', { month: '2027-01', dueDate: '2027-01-01' })];
  const options = { repeat: 0, announced: new Set(), greeted: true, readLedger: async () => emptyLedger() };
  for (const text of ['2026-12-16 06:00', '2026-12-16 06:00', '2027-01-01 06:00', '2026-12-16 06:00']) {
    assert.deepEqual(await nextPrompt(list, at(text), options), await nextPrompt([...list], at(text), options), text);
  }
});

const quietPage = ({
  hidden = false, locked = false, dialog = false, typed = '', busy = false, ringing = false, listening = false, state = 'idle',
} = {}) => ({
  doc: { hidden, documentElement: { hasAttribute: () => locked }, querySelector: () => (dialog ? {} : null) },
  assistant: { busy },
  robot: { state },
  input: { value: typed },
  alarmActive: () => ringing,
  listening: () => listening,
});

test('the page stays quiet while anything else has the user', () => {
  // [case, page, may prompt]
  const cases = [
    ['at rest', {}, true],
    ['the character shows an error', { state: 'error' }, true],
    ['hidden', { hidden: true }, false],
    ['a lock is shown', { locked: true }, false],
    ['a dialog is open', { dialog: true }, false],
    ['the command line holds text', { typed: 'rapat ' }, false],
    ['the command line holds only spaces', { typed: '   ' }, true],
    ['the assistant answers', { busy: true }, false],
    ['an alarm rings', { ringing: true }, false],
    ['speech listens', { listening: true }, false],
    ...['waiting', 'listening', 'thinking', 'preparing', 'speaking'].map((state) => [`the character is ${state}`, { state }, false]),
  ];
  for (const [name, page, expected] of cases) assert.equal(mayPrompt(quietPage(page)), expected, name);
});

test('a prompt waits for two idle minutes, and the setting switches prompts off and on', async () => {
  let now = at('2026-12-20 09:00');
  const replies = [];
  // Hidden at start, so no timer runs: the test ticks by hand.
  const doc = Object.assign(new EventTarget(), quietPage().doc, { hidden: true });
  const { tick } = initializeProactive({
    assistant: { busy: false, reply: (text) => replies.push(text) },
    robot: { state: 'idle' },
    alarmManager: { active: false },
    getSpeech: () => null,
    input: { value: '' },
    getItems: () => [],
    doc,
    win: new EventTarget(),
    clock: () => now,
  });
  doc.hidden = false;
  const after = async (ms) => {
    now += ms;
    return tick();
  };
  const setting = (enabled) => doc.dispatchEvent(new CustomEvent(PROACTIVE_CHANGE_EVENT, { detail: { enabled } }));

  assert.equal(await after(IDLE_BEFORE_PROMPT_MS - 1), false);
  setting(false);
  assert.equal(await after(IDLE_BEFORE_PROMPT_MS), false, 'switched off');
  setting(true);
  assert.equal(await after(IDLE_BEFORE_PROMPT_MS - 1), false, 'switching counts as activity');
  assert.equal(await after(1), true);
  assert.deepEqual(replies, [PROACTIVE_TEXT.morning]);
  assert.equal(await after(IDLE_BEFORE_PROMPT_MS), false, 'one greeting per page load');
});
