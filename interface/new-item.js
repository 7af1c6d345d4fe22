// Storing a new item made from a draft: the one path the draft card and the
// workspace editors share. A schedule is checked for clashes inside the write,
// so a schedule another window stored a moment ago is seen before this one is
// written.
import { createItem, saveItem, transactItems } from './db.js';
import { saveScheduledItem } from './schedule-conflicts.js';
import { isSchedule } from './schedule-item.js';

export const NEW_ITEM_TEXT = Object.freeze({
  saved: 'Sudah disimpan di perangkat ini',
});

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
  await saveScheduledItem(item, consent, { alongside });
  return item;
}

// Saves the draft (with the `alongside` items), brings the item into view (`revealItem`),
// re-reads the page's list and shows `toast`. Rejects only when nothing was stored: once
// the item is written, a list that cannot be re-read now is left to the next refresh, so a
// form never reports that save as failed and a second Simpan never stores a copy.
export async function persistNewItem(draft, { consent, alongside = [], revealItem, refresh, notify, toast = NEW_ITEM_TEXT.saved }) {
  const item = await saveNewItem(draft, consent, { alongside });
  revealItem(item);
  await refresh().catch(() => {});
  notify(toast);
  return item;
}
