// Bringing bank statement transactions into the finance records without double
// entries. Start-up only wires the finance tab's "Impor e-statement" button;
// the dialogs, the readers and the review load when first used.
import { messageForUser } from './user-error.js';

const dialogs = () => import('./statement-dialogs.js');
const LOAD_FAILED = 'Pembaca mutasi belum dapat dibuka. Coba lagi.';

// Reconciles statement rows with the visible items and opens the review; rejects when there are none.
// Options: `sourceLabel` (default "E-statement"), `refresh`, `notify`.
export async function reviewStatementRows(rows, options) {
  return (await dialogs()).reviewStatementRows(rows, options);
}

// Opens the correction of recognised screenshot text. Options: `sourceLabel`
// (default "Screenshot mutasi"), `refresh`, `notify`.
export async function showStatementScreenshotReview(text, options) {
  return (await dialogs()).showStatementScreenshotReview(text, options);
}

// Wires the finance tab's "Impor e-statement" button; returns { open }.
export function initializeStatementImport({ refresh = async () => {}, notify = () => {}, doc = document } = {}) {
  const open = () => dialogs().then(({ openImport }) => openImport({ refresh, notify }), (error) => notify(messageForUser(error, LOAD_FAILED)));
  doc.getElementById('importStatement')?.addEventListener('click', open);
  return { open };
}
