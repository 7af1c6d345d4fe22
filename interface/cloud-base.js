// The last server version this device holds in step with, per account and
// record: the common ancestor when a local change meets a newer server row, so
// that edits of different fields on two devices merge without asking.
// Kept apart from the record store; losing it only makes merges more cautious.
import { objectStoreDatabase } from './object-store-database.js';

const { run } = objectStoreDatabase({ name: 'pilvo-sync-base', store: 'rows', keyPath: 'key' });

const keyOf = (owner, id) => `${owner}:${id}`;

// Revisions of the stored bases of one account, read once per page and kept in step.
const known = new Map();

async function revisions(owner) {
  if (known.has(owner)) return known.get(owner);
  const map = new Map();
  try {
    await run('readonly', (store) => {
      const request = store.openCursor(IDBKeyRange.bound(`${owner}:`, `${owner}:\uffff`));
      request.onsuccess = () => {
        const cursor = request.result;
        if (!cursor) return;
        map.set(cursor.value.id, cursor.value.revision);
        cursor.continue();
      };
    });
  } catch {
    // Without bases every clash is shown to the user: slower, never wrong.
  }
  known.set(owner, map);
  return map;
}

// Stores the rows (already under local ids) whose revision this device did not hold.
export async function rememberBases(owner, rows) {
  const map = await revisions(owner);
  const fresh = rows.filter((row) => map.get(row.id) !== Number(row.revision));
  if (!fresh.length) return 0;
  try {
    await run('readwrite', (store) => {
      for (const row of fresh) {
        store.put({
          key: keyOf(owner, row.id), ownerId: owner, id: row.id, revision: Number(row.revision),
          deleted: Boolean(row.deleted_at), payload: row.payload ?? {},
        });
      }
    });
    for (const row of fresh) map.set(row.id, Number(row.revision));
  } catch {
    // Kept in memory as unknown: the next pull tries again.
  }
  return fresh.length;
}

// The base at `revision`, or null when this device no longer holds that one.
export async function baseAt(owner, id, revision) {
  if (!revision) return null;
  try {
    const base = await run('readonly', (store, set) => {
      const request = store.get(keyOf(owner, id));
      request.onsuccess = () => set(request.result ?? null);
    });
    return base && base.revision === revision ? { deleted: base.deleted, payload: base.payload } : null;
  } catch {
    return null;
  }
}
