// Storing a new item made from a draft: the one path the draft card and the
// workspace editors share. A schedule is checked for clashes against a fresh
// list first, then again inside the write, so a schedule another window stored
// a moment ago is seen before this one is written.
import { createItem, listItems, saveItem, transactItems } from './db.js';
import { assertScheduleAvailable, saveScheduledItem } from './schedule-conflicts.js';
import { isSchedule } from './schedule-item.js';

// Resolves the created item; a clash rejects with the clash error and stores nothing.
// `alongside` are items stored in the same write (the attachment items the new item refers
// to), so a refused save leaves none of them behind.
export async function saveNewItem(draft, consent, { alongside = [] } = {}) {
  const item = createItem(draft);
  if (!isSchedule(item)) {
    if (alongside.length === 0) await saveItem(item);
    else await transactItems(() => ({ put: [...alongside, item] }));
    return item;
  }
  assertScheduleAvailable(item, await listItems(), consent);
  await saveScheduledItem(item, consent, { alongside });
  return item;
}
