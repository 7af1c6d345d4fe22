// The recovery slot of the photo being read in the conversation: one job per
// account on this device (`id`, `file`, `monthlyPlanId`, `result`), so that a
// reload brings the photo back and reading goes on. Jobs live in a database of
// their own; they are never synchronised and never mixed with records.
import { currentOwner } from './db.js';
import { objectStoreDatabase } from './object-store-database.js';
import { RECEIPT_TEXT } from './receipt-store.js';
import { ERROR_CODES, userError } from './user-error.js';

export const JOBS_DATABASE = 'pilvo-document-jobs';
const ANONYMOUS = 'local';

const database = objectStoreDatabase({ name: JOBS_DATABASE, store: 'jobs', keyPath: 'owner' });

const slotOf = (owner) => owner ?? ANONYMOUS;

// "get" gives the job of the account (or null); "put" stores `value` as its job, replacing
// the one before, and gives it back; "delete" removes the job only when its id is `value`
// (a late delete for an older job leaves a newer one) and gives null, else the job it left.
// `owner` is the account whose slot is meant, the active one unless given. A put for an
// account that is no longer the active one is refused, so nothing lands in the wrong slot.
export async function documentJob(action, value, { owner = currentOwner() } = {}) {
  const slot = slotOf(owner);
  if (action === 'get') {
    return (await database.run('readonly', (store, set) => {
      const request = store.get(slot);
      request.onsuccess = () => set(request.result ?? null);
    })) ?? null;
  }
  if (action === 'put') {
    const job = { ...value, owner: slot };
    await database.run('readwrite', (store) => {
      if (owner !== currentOwner()) throw userError(RECEIPT_TEXT.ownerChangedFind, { code: ERROR_CODES.ownerChanged });
      store.put(job);
    });
    return job;
  }
  if (action === 'delete') {
    return database.run('readwrite', (store, set) => {
      const request = store.get(slot);
      request.onsuccess = () => {
        const stored = request.result ?? null;
        if (stored && stored.id === value) {
          store.delete(slot);
          set(null);
        } else {
          set(stored);
        }
      };
    });
  }
  throw new TypeError(`documentJob: unknown action ${action}`);
}
