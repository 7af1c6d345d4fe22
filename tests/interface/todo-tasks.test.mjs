// The to-do list's rules: titles as they are kept, the day a task belongs to
// (a wall-clock day of Pilvo's zone, whatever the device's zone says) and the
// order of a day's open and done tasks.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { dateKey, shiftDayKey } from '../../interface/summary.js';
import { wallNow } from '../../interface/time-zone.js';
import { MAX_TASK_TITLE, newTask, taskCountText, taskTitle, tasksOfDay } from '../../interface/todo-tasks.js';
import { at, inZone, pinZone } from './pinned-zone.mjs';

const zone = pinZone('Asia/Jakarta');

describe('taskTitle', () => {
  const cases = [
    ['  beli   susu  ', 'beli susu'],
    ['cuci\tpiring\ndan gelas', 'cuci piring dan gelas'],
    ['x'.repeat(MAX_TASK_TITLE), 'x'.repeat(MAX_TASK_TITLE)],
    // Collapsing comes first: what is too long only before it still fits.
    [`  ${'a  '.repeat(80)}`, Array(80).fill('a').join(' ')],
    ['x'.repeat(MAX_TASK_TITLE + 1), ''],
    ['     ', ''],
    ['', ''],
    [null, ''],
    ['<b>tebal</b> & "kutip"', '<b>tebal</b> & "kutip"'],
  ];
  for (const [typed, kept] of cases) test(`${JSON.stringify(typed).slice(0, 30)} (${String(typed ?? '').length} characters)`, () => assert.equal(taskTitle(typed), kept));
});

describe('newTask', () => {
  test('a task for a real day starts open', () => {
    assert.deepEqual(newTask(' beli   susu ', '2026-03-19'), { type: 'todo', title: 'beli susu', day: '2026-03-19', done: false, completedAt: null });
  });

  test('nothing for an empty title or a day that does not exist', () => {
    for (const [title, day] of [['  ', '2026-03-19'], ['beli susu', '2026-02-30'], ['beli susu', '2026-3-19'], ['beli susu', undefined]]) {
      assert.equal(newTask(title, day), null, `${title} ${day}`);
    }
  });
});

describe('the day a task belongs to', () => {
  // Instants around midnight in New York (UTC−4 in March) and in Jakarta (UTC+7).
  const cases = [
    ['2026-03-18 23:30', '-04:00', 'Asia/Jakarta', '2026-03-19'],
    ['2026-03-19 00:30', '-04:00', 'Asia/Jakarta', '2026-03-19'],
    ['2026-03-19 23:59', '+07:00', 'Asia/Jakarta', '2026-03-19'],
    ['2026-03-20 00:00', '+07:00', 'Asia/Jakarta', '2026-03-20'],
    ['2026-03-19 23:30', '+09:00', 'Asia/Jayapura', '2026-03-19'],
    ['2026-03-19 22:30', '+07:00', 'Asia/Jayapura', '2026-03-20'],
  ];
  for (const [text, offset, chosen, day] of cases) {
    test(`${text} ${offset} is ${day} in ${chosen}`, () => inZone(zone, chosen, () => {
      const today = dateKey(wallNow(new Date(at(text, offset))));
      assert.equal(today, day);
      assert.equal(newTask('beli susu', today).day, day);
    }));
  }

  test('a task for tomorrow is listed on tomorrow only, and stays there as the days pass', () => {
    const today = dateKey(wallNow(new Date(at('2026-03-18 23:30', '-04:00'))));
    const tomorrow = shiftDayKey(today, 1);
    const items = [{ ...newTask('bayar listrik', tomorrow), kind: 'todo', id: 't', createdAt: '2026-03-19T03:30:00.000Z' }];
    assert.deepEqual([today, tomorrow], ['2026-03-19', '2026-03-20']);
    assert.deepEqual(tasksOfDay(items, today), { open: [], done: [] });
    assert.deepEqual(tasksOfDay(items, tomorrow).open.map((task) => task.id), ['t']);
    // Midnight in New York comes, Jakarta's day stays; the task stays where it was put.
    const later = dateKey(wallNow(new Date(at('2026-03-19 00:30', '-04:00'))));
    assert.equal(later, today);
  });
});

describe('tasksOfDay', () => {
  const task = (id, extra) => ({ id, kind: 'todo', type: 'todo', title: id, day: '2026-03-19', done: false, completedAt: null, ...extra });
  const items = [
    task('newer', { createdAt: '2026-03-19T03:00:00.000Z' }),
    task('older', { createdAt: '2026-03-19T01:00:00.000Z' }),
    task('done-early', { done: true, createdAt: '2026-03-19T00:00:00.000Z', completedAt: '2026-03-19T02:00:00.000Z' }),
    task('done-late', { done: true, createdAt: '2026-03-19T00:30:00.000Z', completedAt: '2026-03-19T05:00:00.000Z' }),
    // Done on a device that left no completion time: its last edit stands in.
    task('done-edited', { done: true, createdAt: '2026-03-19T00:10:00.000Z', completedAt: null, updatedAt: '2026-03-19T04:00:00.000Z' }),
    // Reopened: back among the open ones in its creation order.
    task('reopened', { done: false, createdAt: '2026-03-19T02:00:00.000Z', completedAt: null, updatedAt: '2026-03-19T06:00:00.000Z' }),
    task('other-day', { day: '2026-03-20', createdAt: '2026-03-19T00:00:00.000Z' }),
    { ...task('not-a-task'), kind: 'reminder' },
    null,
  ];

  test('open tasks oldest first, done ones most recently completed first, other days and kinds left out', () => {
    const { open, done } = tasksOfDay(items, '2026-03-19');
    assert.deepEqual(open.map((item) => item.id), ['older', 'reopened', 'newer']);
    assert.deepEqual(done.map((item) => item.id), ['done-late', 'done-edited', 'done-early']);
  });

  test('the counter reads done of all', () => {
    assert.equal(taskCountText(tasksOfDay(items, '2026-03-19')), '3 dari 6 selesai');
    assert.equal(taskCountText(tasksOfDay([task('a'), task('b'), task('c', { done: true })], '2026-03-19')), '1 dari 3 selesai');
    assert.equal(taskCountText(tasksOfDay(items, '2026-03-21')), '0 dari 0 selesai');
  });
});
