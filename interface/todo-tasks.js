// The rules of the to-do list: how a task's title is kept, which tasks belong
// to a day and in what order they are listed. A task belongs to a wall-clock
// day of the chosen zone, stored as its date key; the device's own zone never
// moves it.
import { collapseSpaces, textOf } from './plain-text.js';
import { compareText, isDateKey } from './summary.js';

export const TODO_KIND = 'todo';
export const MAX_TASK_TITLE = 160;

// The title as stored, or '' when it is empty or too long once cleaned.
export function taskTitle(typed) {
  const title = collapseSpaces(typed);
  return title.length <= MAX_TASK_TITLE ? title : '';
}

// The draft of a new task on `day`; null when the title or the day is not valid.
export function newTask(typed, day) {
  const title = taskTitle(typed);
  if (!title || !isDateKey(day)) return null;
  return { type: TODO_KIND, title, day, done: false, completedAt: null };
}

// The tasks of `day`: open ones oldest first, done ones most recently completed first.
export function tasksOfDay(items, day) {
  const open = [];
  const done = [];
  for (const item of Array.isArray(items) ? items : []) {
    if (item?.kind !== TODO_KIND || item.day !== day) continue;
    (item.done === true ? done : open).push(item);
  }
  open.sort((a, b) => compareText(textOf(a.createdAt), textOf(b.createdAt)));
  done.sort((a, b) => compareText(textOf(b.completedAt) || textOf(b.updatedAt), textOf(a.completedAt) || textOf(a.updatedAt)));
  return { open, done };
}

// "1 dari 3 selesai".
export const taskCountText = ({ open, done }) => `${done.length} dari ${open.length + done.length} selesai`;
