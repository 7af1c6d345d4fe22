// What the goals tab may do to a goal: ticking steps counted from the steps as
// stored, reaching and reopening that round-trip, progress kept between 0 and
// the target, the editors' refusals, the month a goal is listed under and when
// it is late.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import {
  GOAL_LIMITS, GOAL_RULE_TEXT, checklistGoalDraft, editorMonth, isLateGoal, numericGoalFields, passesGoalFilter,
  progressEntered, reachedToggled, stepMarked,
} from '../../interface/goal-rules.js';
import { parseCommand } from '../../interface/parser.js';
import { goalPercent, goalProgress, goalSummary } from '../../interface/summary.js';
import { wallNow } from '../../interface/time-zone.js';
import { isUuid } from '../../interface/uuid.js';
import { at, pinZone } from './pinned-zone.mjs';

pinZone('Asia/Jakarta');

const step = (id, done = false, title = id) => ({ id, title, done });
const checklist = (steps, extra = {}) => ({
  id: 'g', kind: 'goal', type: 'goal', title: 'Pindahan', period: 'month', year: '2026', month: '2026-03',
  dueDate: '2026-03-31', steps, targetValue: steps.length, currentValue: steps.filter((s) => s.done).length, unit: 'langkah', ...extra,
});
const numeric = (currentValue, targetValue, extra = {}) => ({
  id: 'n', kind: 'goal', type: 'goal', title: 'baca', month: '2026-03', dueDate: '2026-03-31', unit: 'buku', currentValue, targetValue, ...extra,
});
// Editor rows of new steps; the first one ticked.
const rows = (...titles) => titles.map((title, index) => ({ id: null, title, done: index === 0 }));
const refused = (text) => ({ message: text, userMessage: text });

describe('goalProgress', () => {
  const cases = [
    ['a checklist counts its steps, whatever counts were saved beside them',
      checklist([step('a', true), step('b'), step('c')], { targetValue: 1, currentValue: 1, unit: 'x' }), { current: 1, target: 3, unit: 'langkah' }],
    ['a numeric goal as stored', numeric(2.5, 4), { current: 2.5, target: 4, unit: 'buku' }],
    ['digit texts are read', numeric('2', '4'), { current: 2, target: 4, unit: 'buku' }],
    ['missing figures count as 0', { unit: 3 }, { current: 0, target: 0, unit: '' }],
    ['an empty step list is a numeric goal', numeric(1, 2, { steps: [] }), { current: 1, target: 2, unit: 'buku' }],
  ];
  for (const [name, goal, expected] of cases) test(name, () => assert.deepEqual(goalProgress(goal), expected));
});

describe('stepMarked', () => {
  test('ticking recomputes both counts from the steps as stored now', () => {
    // Another device removed a step and ticked one; the counts saved beside them are stale.
    const stored = checklist([step('a', true), step('b'), step('c', true)], { targetValue: 5, currentValue: 0 });
    assert.deepEqual(stepMarked(stored, 'b', true), {
      steps: [step('a', true), step('b', true), step('c', true)], currentValue: 3, targetValue: 3,
    });
    assert.equal(goalPercent({ ...stored, ...stepMarked(stored, 'b', true) }), 100);
    assert.deepEqual(stepMarked(stored, 'a', false).currentValue, 1);
  });

  test('a step pressed twice stays as it was wanted, and the stored goal is not changed', () => {
    const stored = checklist([step('a'), step('b')]);
    const once = { ...stored, ...stepMarked(stored, 'a', true) };
    assert.deepEqual(stepMarked(once, 'a', true).steps, once.steps);
    assert.deepEqual(stored.steps, [step('a'), step('b')]);
  });

  test('a step or goal that is gone gives nothing to write', () => {
    assert.equal(stepMarked(checklist([step('a')]), 'removed', true), null);
    assert.equal(stepMarked(numeric(1, 4), 'a', true), null);
    assert.equal(stepMarked(null, 'a', true), null);
  });
});

describe('reachedToggled', () => {
  // [stored goal, after pressing once, after pressing again]
  const cases = [
    ['from 2 of 4 and back', numeric(2, 4), { currentValue: 4, progressBeforeComplete: 2 }, { currentValue: 2 }],
    ['from nothing and back', numeric(undefined, 4), { currentValue: 4, progressBeforeComplete: 0 }, { currentValue: 0 }],
    ['a fraction of a unit', numeric(1.25, 3.5), { currentValue: 3.5, progressBeforeComplete: 1.25 }, { currentValue: 1.25 }],
    // Reached by entering the target itself: reopening leaves it one cent under, so it is open again.
    ['reached with the target as its value', numeric(4, 4, { progressBeforeComplete: 4 }), { currentValue: 3.99 }, { currentValue: 4, progressBeforeComplete: 3.99 }],
    ['reached without a value before', numeric(4, 4), { currentValue: 0 }, { currentValue: 4, progressBeforeComplete: 0 }],
    ['a value before beyond the target', numeric(10, 10, { progressBeforeComplete: 25 }), { currentValue: 9.99 }, { currentValue: 10, progressBeforeComplete: 9.99 }],
    ['a negative value before', numeric(10, 10, { progressBeforeComplete: -3 }), { currentValue: 0 }, { currentValue: 10, progressBeforeComplete: 0 }],
    ['stored beyond the target', numeric(12, 10, { progressBeforeComplete: 6 }), { currentValue: 6 }, { currentValue: 10, progressBeforeComplete: 6 }],
    ['a target under one cent', numeric(0.005, 0.005, { progressBeforeComplete: 0.001 }), { currentValue: 0 }, { currentValue: 0.005, progressBeforeComplete: 0 }],
  ];
  for (const [name, goal, first, second] of cases) {
    test(name, () => {
      const once = { ...goal, ...reachedToggled(goal) };
      assert.deepEqual(reachedToggled(goal), first);
      assert.deepEqual(reachedToggled(once), second);
      // The first press flips whether it counts as reached, the second flips it back.
      assert.equal(goalPercent(once) === 100, goalPercent(goal) < 100);
      assert.equal(goalPercent({ ...once, ...reachedToggled(once) }) === 100, goalPercent(goal) === 100);
    });
  }

  test('reaching and reopening give back the value it had, for any value under the target', () => {
    for (let target = 1; target <= 40; target += 3) {
      for (let cents = 0; cents < target * 100; cents += 37) {
        const goal = numeric(cents / 100, target);
        const reached = { ...goal, ...reachedToggled(goal) };
        assert.equal(goalPercent(reached), 100);
        assert.equal({ ...reached, ...reachedToggled(reached) }.currentValue, goal.currentValue, `${cents / 100} of ${target}`);
      }
    }
  });
});

describe('progressEntered', () => {
  test('a value from 0 up to the target is kept, with the value before it', () => {
    for (const [typed, value] of [['0', 0], ['2.5', 2.5], [' 4 ', 4], [3, 3]]) {
      assert.deepEqual(progressEntered(numeric(1, 4), typed), { currentValue: value, progressBeforeComplete: 1 });
    }
  });

  test('anything else is refused with the reason', () => {
    const cases = [
      ['', GOAL_RULE_TEXT.badProgress],
      ['-0.01', GOAL_RULE_TEXT.badProgress],
      ['dua', GOAL_RULE_TEXT.badProgress],
      ['Infinity', GOAL_RULE_TEXT.badProgress],
      [String(GOAL_LIMITS.progress * 10), GOAL_RULE_TEXT.badProgress],
      ['4.01', 'Progres tidak boleh melebihi target (4 buku).'],
      ['1500', 'Progres tidak boleh melebihi target (1.000 buku).'],
    ];
    for (const [typed, text] of cases) {
      const goal = numeric(1, typed === '1500' ? 1000 : 4);
      assert.throws(() => progressEntered(goal, typed), refused(text), typed);
    }
  });

  test('a goal without a target takes any value up to the limit', () => {
    assert.equal(progressEntered(numeric(0, 0), String(GOAL_LIMITS.progress)).currentValue, GOAL_LIMITS.progress);
  });
});

describe('numericGoalFields', () => {
  const values = (extra) => ({ title: '  baca   novel ', targetValue: '6', unit: ' buku ', dueDate: '2026-03-20', ...extra });

  test('keeps the unit and the target typed, the title cleaned, and the due date', () => {
    assert.deepEqual(numericGoalFields(values(), numeric(2, 4)), {
      title: 'baca novel', targetValue: 6, unit: 'buku', dueDate: '2026-03-20', sourceText: 'baca novel',
    });
  });

  test('a lowered target brings the progress down to it', () => {
    assert.equal(numericGoalFields(values({ targetValue: '3' }), numeric(5, 6)).currentValue, 3);
    assert.equal('currentValue' in numericGoalFields(values({ targetValue: '3' }), numeric(2, 6)), false);
  });

  test('an empty or unreal due date keeps the goal\'s own, else its month\'s end', () => {
    assert.equal(numericGoalFields(values({ dueDate: '' }), numeric(0, 4, { dueDate: '2026-03-15' })).dueDate, '2026-03-15');
    assert.equal(numericGoalFields(values({ dueDate: '2026-02-30' }), numeric(0, 4, { dueDate: undefined })).dueDate, '2026-03-31');
  });

  test('refuses an empty title or unit, and a target that is not above 0', () => {
    const bad = [
      { title: '   ' }, { unit: '' }, { targetValue: '0' }, { targetValue: '-1' }, { targetValue: 'empat' }, { targetValue: '' },
      { title: 'x'.repeat(GOAL_LIMITS.title + 1) }, { unit: 'x'.repeat(GOAL_LIMITS.unit + 1) },
    ];
    for (const extra of bad) assert.throws(() => numericGoalFields(values(extra), numeric(0, 4)), refused(GOAL_RULE_TEXT.badNumeric), JSON.stringify(extra));
  });
});

describe('checklistGoalDraft', () => {

  test('a new monthly goal: steps with fresh ids, the counts from them, due at the month\'s end', () => {
    const draft = checklistGoalDraft({ title: ' Dana  darurat ', period: 'month', steps: rows(' Buka   rekening ', 'Setor') }, { month: '2026-02' });
    assert.deepEqual({ ...draft, steps: draft.steps.map(({ title, done }) => ({ title, done })) }, {
      type: 'goal', title: 'Dana darurat', period: 'month', year: '2026',
      steps: [{ title: 'Buka rekening', done: true }, { title: 'Setor', done: false }],
      targetValue: 2, currentValue: 1, unit: 'langkah', month: '2026-02', dueDate: '2026-02-28', category: 'Pribadi', sourceText: 'Dana darurat',
    });
    assert.ok(draft.steps.every((item) => isUuid(item.id)));
    assert.notEqual(draft.steps[0].id, draft.steps[1].id);
  });

  test('a yearly goal is due on 31 December of its month\'s year', () => {
    const draft = checklistGoalDraft({ title: 'Lulus', period: 'year', steps: rows('Skripsi') }, { month: '2026-03' });
    assert.deepEqual([draft.period, draft.year, draft.dueDate], ['year', '2026', '2026-12-31']);
  });

  test('an edited goal keeps its own step ids and category; an id it does not own, or used twice, is replaced', () => {
    const editing = checklist([step('a'), step('b')], { category: 'Rumah' });
    const draft = checklistGoalDraft({
      title: 'Pindahan',
      steps: [{ id: 'b', title: 'B', done: true }, { id: 'b', title: 'B lagi' }, { id: 'foreign', title: 'C' }, { id: 'a', title: 'A' }],
    }, { editing, month: editing.month });
    assert.deepEqual(draft.steps.map((item) => item.id).slice(0, 1), ['b']);
    assert.equal(draft.steps[3].id, 'a');
    assert.ok(isUuid(draft.steps[1].id) && isUuid(draft.steps[2].id));
    assert.deepEqual([draft.targetValue, draft.currentValue, draft.category], [4, 1, 'Rumah']);
  });

  test('refuses an empty title, no steps, an empty step, a step too long, or more than 20 steps', () => {
    const many = Array.from({ length: GOAL_LIMITS.steps + 1 }, (_, index) => `L${index}`);
    const bad = [
      { title: ' ', steps: rows('a') },
      { title: 'T', steps: [] },
      { title: 'T', steps: rows('a', '   ') },
      { title: 'T', steps: rows('x'.repeat(GOAL_LIMITS.step + 1)) },
      { title: 'T', steps: rows(...many) },
    ];
    for (const values of bad) {
      assert.throws(() => checklistGoalDraft(values, { month: '2026-03' }), refused(GOAL_RULE_TEXT.badChecklist));
    }
    assert.equal(checklistGoalDraft({ title: 'T', steps: rows(...many.slice(1)) }, { month: '2026-03' }).targetValue, 20);
  });
});

describe('the month a goal belongs to', () => {
  test('a yearly goal made in March is listed under every month of its year, a monthly goal only under its own', () => {
    const yearly = { ...checklistGoalDraft({ title: 'Lulus', period: 'year', steps: rows('Skripsi') }, { month: '2026-03' }), kind: 'goal' };
    const monthly = { ...checklistGoalDraft({ title: 'Rapi', period: 'month', steps: rows('Lemari') }, { month: '2026-03' }), kind: 'goal' };
    for (let index = 1; index <= 12; index += 1) {
      const month = `2026-${String(index).padStart(2, '0')}`;
      assert.deepEqual(goalSummary([yearly, monthly], month).goals.map((goal) => goal.title), index === 3 ? ['Rapi', 'Lulus'] : ['Lulus'], month);
    }
    assert.deepEqual(goalSummary([yearly], '2027-03').goals, []);
  });

  test('the editor works in the goal\'s own month, or the month shown for a new goal', () => {
    assert.equal(editorMonth(numeric(0, 1, { month: '2026-01' }), '2026-05'), '2026-01');
    assert.equal(editorMonth(null, '2026-05'), '2026-05');
    assert.equal(editorMonth({ month: 'Maret' }, '2026-05'), '2026-05');
  });
});

describe('late goals and the filter', () => {
  const cases = [
    // [goal, today, late, active, done]
    [numeric(1, 4, { dueDate: '2026-03-17' }), '2026-03-18', true, true, false],
    [numeric(1, 4, { dueDate: '2026-03-18' }), '2026-03-18', false, true, false],
    [numeric(4, 4, { dueDate: '2026-03-01' }), '2026-03-18', false, false, true],
    [numeric(1, 4, { dueDate: '' }), '2026-03-18', false, true, false],
    [checklist([step('a', true), step('b', true)], { dueDate: '2026-02-28' }), '2026-03-18', false, false, true],
    [numeric(0, 0, { dueDate: '2026-02-28' }), '2026-03-18', true, true, false],
  ];
  for (const [goal, today, late, active, done] of cases) {
    test(`${goal.currentValue}/${goal.targetValue} due ${goal.dueDate || 'never'} on ${today}`, () => {
      assert.equal(isLateGoal(goal, today), late);
      assert.deepEqual(['all', 'active', 'done'].map((filter) => passesGoalFilter(goal, filter)), [true, active, done]);
    });
  }
});

describe('a goal typed on the command line', () => {
  test('keeps the unit and the target it was typed with, at 0 of it', () => {
    const draft = parseCommand('target baca 4 buku bulan ini', wallNow(new Date(at('2026-03-18 09:00'))));
    assert.deepEqual([draft.type, draft.title, draft.targetValue, draft.currentValue, draft.unit, draft.month, draft.dueDate],
      ['goal', 'baca', 4, 0, 'buku', '2026-03', '2026-03-31']);
    assert.deepEqual(goalProgress(draft), { current: 0, target: 4, unit: 'buku' });
  });
});
