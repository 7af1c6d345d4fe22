// Storing a new item made from a draft: the one path the draft card and the
// workspace editors share. A schedule is checked for clashes against a fresh
// list first, then again inside the write, so a schedule another window stored
// a moment ago is seen before this one is written.
import { createItem, listItems, saveItem } from './db.js';
import { assertScheduleAvailable, saveScheduledItem } from './schedule-conflicts.js';
import { isSchedule } from './schedule-item.js';

// Resolves the created item; a clash rejects with the clash error and stores nothing.
export async function saveNewItem(draft, consent) {
  const item = createItem(draft);
  if (!isSchedule(item)) {
    await saveItem(item);
    return item;
  }
  assertScheduleAvailable(item, await listItems(), consent);
  await saveScheduledItem(item, consent);
  return item;
}
