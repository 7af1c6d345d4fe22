// What the goals tab may do to a goal: tick a step, mark it reached or open
// again, enter progress, and build a goal from the editor's values. Each rule
// returns the fields to write over the stored goal (or throws the refusal the
// form shows); reading goes through goalProgress, so a checklist is always
// counted from its steps as stored.
import { number } from './formats.js';
import { collapseSpaces } from './plain-text.js';
import { CHECKLIST_UNIT, goalPercent, goalProgress, isChecklistGoal, isDateKey, monthEnd, readMonthKey } from './summary.js';
import { userError } from './user-error.js';
import { randomUuid } from './uuid.js';

export const GOAL_LIMITS = Object.freeze({
  title: 120,
  step: 120,
  steps: 20,
  unit: 40,
  progress: 1_000_000_000_000,
});

export const GOAL_RULE_TEXT = Object.freeze({
  badProgress: 'Masukkan progres nol atau lebih.',
  overTarget: (target, unit) => `Progres tidak boleh melebihi target (${[number(target), unit].filter(Boolean).join(' ')}).`,
  badNumeric: 'Isi nama dan nilai target.',
  badChecklist: 'Isi nama dan 1–20 langkah, masing-masing maksimal 120 karakter.',
});

export const DEFAULT_CATEGORY = 'Pribadi';

const refusal = (text) => userError(text, { validation: true });
// A reopened goal sits one cent under its target, so it counts as open again.
const CENT = 0.01;
const toCents = (value) => Math.round(value * 100) / 100;

const readNumber = (value) => {
  const text = value === undefined || value === null ? '' : String(value).trim();
  return text === '' ? Number.NaN : Number(text);
};

// The checklist with step `stepId` marked done or not, and the counts that follow from it;
// null when the goal no longer has that step (another device removed it).
export function stepMarked(goal, stepId, done) {
  if (!isChecklistGoal(goal) || !goal.steps.some((step) => step?.id === stepId)) return null;
  const steps = goal.steps.map((step) => (step?.id === stepId ? { ...step, done: done === true } : step));
  return {
    steps,
    currentValue: steps.filter((step) => step?.done === true).length,
    targetValue: steps.length,
  };
}

// A numeric goal marked reached, or open again when it already is. Reaching remembers the
// value it had; reopening goes back to that value, kept under the target and never below 0.
export function reachedToggled(goal) {
  const { current, target } = goalProgress(goal);
  if (goalPercent(goal) === 100) {
    const before = readNumber(goal.progressBeforeComplete);
    const back = Math.min(Number.isFinite(before) ? before : 0, toCents(target - CENT));
    return { currentValue: Math.max(0, back) };
  }
  return { currentValue: Math.max(0, target), progressBeforeComplete: Math.max(0, current) };
}

// The progress typed into "Perbarui progres": from 0 up to the goal's target.
export function progressEntered(goal, typed) {
  const value = readNumber(typed);
  if (!Number.isFinite(value) || value < 0 || value > GOAL_LIMITS.progress) throw refusal(GOAL_RULE_TEXT.badProgress);
  const { current, target, unit } = goalProgress(goal);
  if (target > 0 && value > target) throw refusal(GOAL_RULE_TEXT.overTarget(target, unit));
  return { currentValue: value, progressBeforeComplete: current };
}

// A numeric goal's fields from the editor: `values` holds the typed title, targetValue,
// unit and dueDate. Progress beyond a lowered target comes down to it.
export function numericGoalFields(values, goal) {
  const title = collapseSpaces(values.title);
  const unit = collapseSpaces(values.unit);
  const target = readNumber(values.targetValue);
  if (!title || title.length > GOAL_LIMITS.title || !unit || unit.length > GOAL_LIMITS.unit
    || !Number.isFinite(target) || target <= 0) {
    throw refusal(GOAL_RULE_TEXT.badNumeric);
  }
  const fields = { title, targetValue: target, unit, dueDate: dueDateOf(values.dueDate, goal), sourceText: title };
  if (goalProgress(goal).current > target) fields.currentValue = target;
  return fields;
}

function dueDateOf(typed, goal) {
  if (isDateKey(typed)) return typed;
  if (isDateKey(goal?.dueDate)) return goal.dueDate;
  return readMonthKey(goal?.month) ? monthEnd(goal.month) : '';
}

// The month a goal belongs to in the editor: its own, else the month shown.
export function editorMonth(goal, shownMonth) {
  return readMonthKey(goal?.month) ? goal.month : shownMonth;
}

// A checklist goal's draft from the editor: `values` holds the typed title, the period and
// the step rows ({ id, title, done }); `editing` is the stored goal being changed, if any.
export function checklistGoalDraft(values, { editing = null, month }) {
  const title = collapseSpaces(values.title);
  const rows = Array.isArray(values.steps) ? values.steps : [];
  const kept = new Set(isChecklistGoal(editing) ? editing.steps.map((step) => step?.id) : []);
  const steps = rows.map((row) => ({
    // A row keeps its step's id only when that step is the edited goal's own.
    id: typeof row.id === 'string' && kept.delete(row.id) ? row.id : randomUuid(),
    title: collapseSpaces(row.title),
    done: row.done === true,
  }));
  if (!title || title.length > GOAL_LIMITS.title || steps.length === 0 || steps.length > GOAL_LIMITS.steps
    || steps.some((step) => !step.title || step.title.length > GOAL_LIMITS.step) || !readMonthKey(month)) {
    throw refusal(GOAL_RULE_TEXT.badChecklist);
  }
  const period = values.period === 'year' ? 'year' : 'month';
  const year = month.slice(0, 4);
  return {
    type: 'goal',
    title,
    period,
    year,
    steps,
    targetValue: steps.length,
    currentValue: steps.filter((step) => step.done).length,
    unit: CHECKLIST_UNIT,
    month,
    dueDate: period === 'year' ? `${year}-12-31` : monthEnd(month),
    category: editing?.category || DEFAULT_CATEGORY,
    sourceText: title,
  };
}

// Whether a goal that is not reached has passed its due date (`today` a date key).
export function isLateGoal(goal, today) {
  return goalPercent(goal) < 100 && typeof goal?.dueDate === 'string' && goal.dueDate !== '' && goal.dueDate < today;
}

export const GOAL_FILTERS = Object.freeze(['all', 'active', 'done']);

export function passesGoalFilter(goal, filter) {
  if (filter === 'done') return goalPercent(goal) === 100;
  if (filter === 'active') return goalPercent(goal) < 100;
  return true;
}
