// The most urgent deadline among goals, schedules and shopping trips.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { selectDeadlineAlert } from '../../interface/robot-deadline.js';
import { at, iso, pinZone, schedule } from './pinned-zone.mjs';

pinZone('Asia/Jakarta');

const goal = (id, dueDate, fields = {}) => ({
  id, kind: 'goal', type: 'goal', title: id, month: '2026-12', dueDate, targetValue: 10, currentValue: 2, ...fields,
});
const alert = (level, id, menu, end, count, title = id) => ({ level, id, title, menu, end: at(end), count });

const NOW = at('2026-12-16 10:00');
const records = [
  schedule('standup', '2026-12-16 09:00'),
  schedule('review', '2026-12-16 09:30'),
  schedule('lunch', '2026-12-16 12:00'),
  schedule('done', '2026-12-15 09:00', { completedOccurrences: ['2026-12-15'] }),
  schedule('groceries', '2026-12-15 17:00', { shoppingPlanId: 'plan-1', subtitle: 'Belanja bulanan' }),
  schedule('receipt', '2026-12-14 17:00', { shoppingHistoryId: 'history-1' }),
  goal('savings', '2026-12-10'),
  goal('reading', '2026-12-18'),
  goal('finished', '2026-12-01', { currentValue: 10 }),
  goal('early', '2026-12-31'),
  { id: 'alarm', kind: 'alarm', ringAt: iso('2026-12-16 08:00') },
];

test('late before near, each by the earliest end, with the count of all near and late', () => {
  // Late: savings (10 Dec 23:59), groceries (its day ends 15 Dec 23:59), standup (ended at
  // review's start). Near: reading (day 16 of 18). Review began at 09:30 and runs to 23:59.
  const cases = [
    ['everything allowed', () => true, alert('late', 'savings', 'goals', '2026-12-10 23:59', 4)],
    ['the first refused', (candidate) => candidate.id !== 'savings',
      alert('late', 'groceries', 'shopping', '2026-12-15 23:59', 4, 'Belanja bulanan')],
    ['only near allowed', (candidate) => candidate.level === 'near', alert('near', 'reading', 'goals', '2026-12-18 23:59', 4)],
    ['nothing allowed', () => false, { level: 'none', id: null, title: '', menu: null, end: 0, count: 0 }],
  ];
  for (const [name, allow, expected] of cases) {
    assert.deepEqual(selectDeadlineAlert(records, NOW, allow), expected, name);
  }
  const order = [];
  selectDeadlineAlert(records, NOW, (candidate) => { order.push(candidate.id); return false; });
  assert.deepEqual(order, ['savings', 'groceries', 'standup', 'reading']);
});

test('a monthly schedule is judged by its occurrence this month, on the last day of a short month', () => {
  const monthly = schedule('rent', '2026-10-31 09:00', { recurrence: { type: 'monthly', day: 31 }, durationMinutes: 60 });
  // [now, expected]
  const cases = [
    [at('2026-11-30 08:00'), 'none'],
    [at('2026-11-30 09:50'), 'near'],
    [at('2026-11-30 10:01'), 'late'],
    // Before its first date there is no occurrence to judge.
    [at('2026-10-20 12:00'), 'none'],
  ];
  for (const [now, level] of cases) {
    const result = selectDeadlineAlert([monthly], now);
    assert.equal(result.level, level, new Date(now).toISOString());
    if (level !== 'none') assert.equal(result.end, at('2026-11-30 10:00'));
  }
});

test('no records, or records that cannot be read, give no alert', () => {
  for (const value of [[], null, undefined, [{ id: 'x', kind: 'reminder', eventAt: 'kemarin' }, { kind: 'goal', month: 'x' }]]) {
    assert.equal(selectDeadlineAlert(value, NOW).level, 'none');
  }
});

test('one list judged again as time passes, and goes back, gives what a fresh judgement gives', () => {
  // The badge judges the page's list every ten seconds and keeps each status for as long as
  // it holds: through a near point, an end, a midnight of a day-counted goal and a new month.
  const list = [
    ...records,
    schedule('rent', '2026-10-31 09:00', { recurrence: { type: 'monthly', day: 31 }, durationMinutes: 60 }),
    schedule('short', '2026-12-16 10:00', { durationMinutes: 4 }),
    goal('weekly', '2026-12-19', { month: '2026-12' }),
  ];
  const instants = [
    '2026-12-16 09:59:59', '2026-12-16 10:00', '2026-12-16 10:02:59', '2026-12-16 10:03', '2026-12-16 10:04',
    '2026-12-16 10:04:01', '2026-12-16 23:59:59', '2026-12-17 00:00', '2026-12-18 00:00', '2026-12-19 23:59',
    '2026-12-20 00:00', '2026-12-31 09:30', '2026-12-31 09:50', '2026-12-31 10:01', '2027-01-01 00:00',
    '2026-12-16 10:00', '2026-11-30 09:50', '2026-12-16 09:00',
  ].map((text) => at(text.length > 16 ? text.slice(0, 16) : text) + (text.length > 16 ? Number(text.slice(17)) * 1000 : 0));
  // Each filter lets one deadline through, so its own level shows whatever else is late.
  const filters = [() => true, ...['short', 'weekly', 'rent', 'lunch'].map((id) => (candidate) => candidate.id === id)];
  for (const now of instants) {
    for (const allow of filters) {
      assert.deepEqual(selectDeadlineAlert(list, now, allow), selectDeadlineAlert([...list], now, allow), new Date(now).toISOString());
    }
  }
});
