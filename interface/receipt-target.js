// The hand-over of a record saved from a file in the Android host's popup
// view to the main window, which shows it on its next refresh: one target, for
// the account it was saved under, kept in local storage between the two.
import { currentOwner, ownedItem } from './db.js';
import { readStoredJson, writeStoredJson } from './local-storage.js';

export const RECEIPT_TARGET_KEY = 'pilvo-receipt-target';

export const inPopupView = (doc = document) => doc.documentElement.hasAttribute('data-native-popup');

export function rememberReceiptTarget(record) {
  writeStoredJson(RECEIPT_TARGET_KEY, { id: record.id, owner: currentOwner() });
}

// In the main window, the record the popup view saved for the active account, once, shown by
// `reveal(item)`; the finance panel is scrolled into view.
export async function revealReceiptTarget({ reveal, doc = document }) {
  if (inPopupView(doc)) return;
  const target = readStoredJson(RECEIPT_TARGET_KEY);
  if (!target?.id || target.owner !== currentOwner()) return;
  const item = await ownedItem(target.id).catch(() => null);
  if (!item) return;
  writeStoredJson(RECEIPT_TARGET_KEY, null);
  reveal(item);
  doc.getElementById('panel-finance')?.scrollIntoView({ block: 'start' });
}
