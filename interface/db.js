// The local record store: one IndexedDB database holding every item of every
// account, partitioned by owner, plus the queue of changes waiting for upload.
import { SCHEDULE_KIND } from './schedule-item.js';
import { ERROR_CODES, userError } from './user-error.js';
import { randomUuid } from './uuid.js';

export const DB_NAME = 'pilvo-local';
export const DB_VERSION = 3;
const ITEMS = 'items';
const QUEUE = 'syncQueue';
// Per account, how far this device has read the server's change feed: { ownerId, seq, fullAt }.
const SYNC_CURSORS = 'syncCursors';
// A pull of at most this many rows reads the items it meets one by one; a larger one reads
// them all at once, which is cheaper per item.
const KEYED_MERGE_LIMIT = 500;
// Item indexes a write reads by instead of the whole store: schedules by start, and items by
// the kind of their repetition (the monthly schedules, which occur on any later day).
const KIND_START = 'kindEventAt';
const KIND_REPETITION = 'kindRecurrence';
const DAY_MS = 86_400_000;

const OWN_KINDS = new Set([
  SCHEDULE_KIND, 'todo', 'goal', 'alarm', 'cycle', 'shopping', 'shoppingPlan', 'shoppingHistory',
  'attachment', 'account', 'installment', 'financeChoice', 'financeChoiceOrder',
]);

// Fields the store owns: never uploaded, never compared with the server's copy.
const LOCAL_FIELDS = ['blob', 'ownerId', 'cloudRevision', 'syncStatus'];

export const STORE_TEXT = Object.freeze({
  ownerChangedSave: 'Akun berubah saat menyimpan catatan. Coba lagi.',
  ownerChangedDelete: 'Akun berubah saat menghapus catatan. Coba lagi.',
  foreignSave: 'Catatan milik akun lain tidak dapat disimpan.',
  foreignPut: 'Catatan milik akun lain tidak dapat dipindahkan.',
  foreignQueue: 'Catatan milik akun lain tidak dapat diantrekan.',
  invalidAck: 'Konfirmasi sinkronisasi belum valid.',
  transactFailed: 'Penyimpanan gagal.',
  mutateFailed: 'Penyimpanan belum berhasil.',
  unavailable: 'Penyimpanan perangkat tidak tersedia.',
});
const TEXT = STORE_TEXT;

let activeOwner = null;
let changeListener = () => {};
let clock = () => Date.now();

const ownerChanged = (message) => userError(message, { code: ERROR_CODES.ownerChanged });

// Test seam: fixes the instants the store writes (createdAt, queuedAt, conflictAt…).
// Passing anything but a function restores the real clock.
export function useClock(now) {
  clock = typeof now === 'function' ? now : () => Date.now();
}

const nowIso = () => new Date(clock()).toISOString();

const ownerOf = (item) => item?.ownerId ?? null;
const visible = (item, owner) => ownerOf(item) === owner;

// A server revision is a positive safe integer; it arrives as a JSON number, or as a digit
// string from a bigint column. Anything else (0, 1.5, "2x", an unsafe size) gives NaN.
export function toRevision(value) {
  const number = typeof value === 'string' && /^\d+$/.test(value) ? Number(value) : value;
  return Number.isSafeInteger(number) && number >= 1 ? number : Number.NaN;
}

// The revision an item's next change is made on; 0 for an item the server never held.
const baseRevision = (item) => toRevision(item?.cloudRevision) || 0;

function withoutLocalFields(item) {
  const rest = { ...item };
  for (const field of LOCAL_FIELDS) delete rest[field];
  return rest;
}

function notifyChange() {
  const listener = changeListener;
  queueMicrotask(() => {
    try {
      listener();
    } catch {
      // A failing listener must not turn a completed write into a failure.
    }
  });
}

// --- database access -------------------------------------------------------

function factory() {
  const idb = globalThis.indexedDB;
  if (!idb) throw userError(TEXT.unavailable, { code: ERROR_CODES.storageUnavailable });
  return idb;
}

function upgrade(request) {
  const db = request.result;
  const tx = request.transaction;
  let items;
  if (!db.objectStoreNames.contains(ITEMS)) {
    items = db.createObjectStore(ITEMS, { keyPath: 'id' });
    items.createIndex('kind', 'kind');
    items.createIndex('createdAt', 'createdAt');
  } else {
    items = tx.objectStore(ITEMS);
  }
  if (!items.indexNames.contains('ownerId')) items.createIndex('ownerId', 'ownerId');
  if (!items.indexNames.contains(KIND_START)) items.createIndex(KIND_START, ['kind', 'eventAt']);
  if (!items.indexNames.contains(KIND_REPETITION)) items.createIndex(KIND_REPETITION, ['kind', 'recurrence.type']);
  if (!db.objectStoreNames.contains(QUEUE)) db.createObjectStore(QUEUE, { keyPath: 'key' });
  if (!db.objectStoreNames.contains(SYNC_CURSORS)) db.createObjectStore(SYNC_CURSORS, { keyPath: 'ownerId' });
}

function openDatabase() {
  return new Promise((resolve, reject) => {
    let request;
    try {
      request = factory().open(DB_NAME, DB_VERSION);
    } catch (error) {
      reject(error);
      return;
    }
    request.onupgradeneeded = (event) => {
      if (event.oldVersion < DB_VERSION) upgrade(request);
    };
    request.onsuccess = () => {
      const db = request.result;
      // No connection is kept between calls, but one still open must not block another
      // window's upgrade.
      db.onversionchange = () => db.close();
      resolve(db);
    };
    request.onerror = () => reject(request.error);
  });
}

// Runs `body` inside one transaction and settles when the transaction ends. `body` receives
// a context whose `step` wraps request callbacks: an error thrown there (or passed to
// `fail`) aborts the transaction, so nothing of it is written.
function runTransaction(db, names, mode, body, fallbackMessage = TEXT.transactFailed) {
  return new Promise((resolve, reject) => {
    let tx;
    try {
      tx = db.transaction(names, mode);
    } catch (error) {
      reject(error);
      return;
    }
    let result;
    let failure = null;
    const ctx = {
      store: (name) => tx.objectStore(name),
      set(value) {
        result = value;
      },
      fail(error) {
        if (failure) return;
        failure = error;
        try {
          tx.abort();
        } catch {
          // abort() throws only once the transaction has finished; oncomplete then rejects.
        }
      },
      step(fn) {
        return (event) => {
          if (failure) return;
          try {
            fn(event);
          } catch (error) {
            ctx.fail(error);
          }
        };
      },
      read(request, fn) {
        request.onsuccess = ctx.step(() => fn(request.result));
      },
    };
    tx.oncomplete = () => {
      if (failure) reject(failure);
      else resolve(result);
    };
    tx.onabort = () => reject(failure || tx.error || userError(fallbackMessage, { code: ERROR_CODES.storageFailed }));
    ctx.step(() => body(ctx))();
  });
}

// Opens the database, runs one transaction and closes the connection, whatever happens.
async function withDatabase(run) {
  const db = await openDatabase();
  try {
    return await run(db);
  } finally {
    db.close();
  }
}

function storesFor(owner) {
  return owner ? [ITEMS, QUEUE] : [ITEMS];
}

// --- reading part of the store --------------------------------------------------

// A selection names which stored items an operation reads, instead of the whole store: an
// index (none: the primary key) and the key ranges to read it by. Ranges are made when read,
// where IndexedDB exists.

export const itemsOfKind = (kind) => ({ index: 'kind', ranges: () => [IDBKeyRange.only(kind)] });

export const itemWithId = (id) => ({ ranges: () => [IDBKeyRange.only(id)] });

// Schedules that repeat by `type` ("monthly"), whatever their first date.
export const repeatingSchedules = (type) => ({
  index: KIND_REPETITION, ranges: () => [IDBKeyRange.only([SCHEDULE_KIND, type])],
});

// Schedules whose `eventAt` lies between the instants `from` and `until` (milliseconds), and
// possibly a day either side. Starts are stored as ISO texts, which sort as the calendar
// does only by their date prefix once an offset other than Z is allowed: the range is read
// by whole UTC dates widened by a day, which every offset falls within. Starts kept as dates
// are read by their own order, and texts that begin with anything but a digit always.
export function schedulesStartingBetween(from, until) {
  const date = (ms) => new Date(ms).toISOString().slice(0, 10);
  return {
    index: KIND_START,
    ranges: () => [
      IDBKeyRange.bound([SCHEDULE_KIND, date(from - DAY_MS)], [SCHEDULE_KIND, `${date(until + DAY_MS)}\uffff`]),
      IDBKeyRange.bound([SCHEDULE_KIND, new Date(from - DAY_MS)], [SCHEDULE_KIND, new Date(until + DAY_MS)]),
      IDBKeyRange.bound([SCHEDULE_KIND, ''], [SCHEDULE_KIND, '0'], false, true),
      IDBKeyRange.bound([SCHEDULE_KIND, ':'], [SCHEDULE_KIND, []], false, true),
    ],
  };
}

// Reads what `selections` name (every item when there are none) and calls `done` with the
// records, each once, in store order (by id).
function readItems(ctx, items, selections, done) {
  if (!selections) {
    ctx.read(items.getAll(), done);
    return;
  }
  const requests = selections.flatMap(({ index, ranges }) => {
    const source = index ? items.index(index) : items;
    return ranges().map((range) => source.getAll(range));
  });
  if (requests.length === 0) {
    done([]);
    return;
  }
  // Requests of one transaction answer in the order they were made: the last one answers last.
  ctx.read(requests[requests.length - 1], () => {
    const byId = new Map();
    for (const request of requests) for (const item of request.result) byId.set(item.id, item);
    done([...byId.values()].sort((a, b) => globalThis.indexedDB.cmp(a.id, b.id)));
  });
}

// --- item and queue helpers ------------------------------------------------

// Builds the queue entry for `item` (its content, or its tombstone when `deletedAt` is set).
export function queueEntry(item, deletedAt, owner) {
  const { blob, ownerId, cloudRevision, syncStatus, ...payload } = item;
  void syncStatus;
  if (ownerId != null && ownerId !== owner) throw userError(TEXT.foreignQueue, { code: ERROR_CODES.foreignItem });
  return {
    key: `${owner}:${item.id}`,
    ownerId: owner,
    id: item.id,
    operationId: randomUuid(),
    kind: item.kind,
    payload,
    expectedRevision: baseRevision({ cloudRevision }),
    deletedAt: deletedAt ?? null,
    queuedAt: nowIso(),
    hasLocalFile: blob != null,
  };
}

// Stores `item` for `owner` (and queues it when there is an owner). `stored` is the record the
// transaction found under the same id: the store is keyed by id alone, so checking only the
// copy being written would let one account overwrite another account's record.
function putWithOwner(stores, item, owner, stored, { claim = false, message = TEXT.foreignPut } = {}) {
  if (item?.ownerId != null && item.ownerId !== owner) throw userError(message, { code: ERROR_CODES.foreignItem });
  if (stored && !visible(stored, owner) && !(claim && ownerOf(stored) === null)) {
    throw userError(message, { code: ERROR_CODES.foreignItem });
  }
  const value = { ...item, ownerId: owner, syncStatus: owner ? 'pending' : 'local' };
  stores.items.put(value);
  if (owner) stores.queue.put(queueEntry(value, null, owner));
  return value;
}

function removeVisible(stores, current, owner) {
  stores.items.delete(current.id);
  if (owner) stores.queue.put(queueEntry(current, nowIso(), owner));
}

function storeHandles(ctx, owner) {
  return { items: ctx.store(ITEMS), queue: owner ? ctx.store(QUEUE) : null };
}

function isThenable(value) {
  return value != null && typeof value.then === 'function';
}

// --- the owner preamble ------------------------------------------------------

// Every operation works for the owner active when it starts and re-checks that owner after
// each wait: once the database is open, and on every read inside its transaction. `still()`
// answers whether the owner is unchanged; for a write, a changed owner instead refuses with
// `refusal` (thrown inside a transaction, so nothing of the write is stored).
function ownerGuard({ owner = activeOwner, refusal = null } = {}) {
  return {
    owner,
    still() {
      if (activeOwner === owner) return true;
      if (refusal) throw ownerChanged(refusal);
      return false;
    },
  };
}

// Opens the database for the guard's owner: `run(db)` while that owner is active, else
// `otherwise`.
function withOwnerDatabase(guard, otherwise, run) {
  return withDatabase((db) => (guard.still() ? run(db) : otherwise));
}

// --- public operations -----------------------------------------------------

export function createItem(draft) {
  const now = nowIso();
  const owner = activeOwner;
  const type = draft?.type;
  return {
    ...draft,
    id: randomUuid(),
    operationId: randomUuid(),
    kind: OWN_KINDS.has(type) ? type : 'finance',
    createdAt: now,
    updatedAt: now,
    version: 1,
    syncStatus: owner ? 'pending' : 'local',
    notified: false,
  };
}

// A stored item changed by the user: `fields` over it, a fresh `updatedAt` and the edit
// counter raised by one.
export function editedItem(item, fields = {}) {
  const version = Number.isFinite(item?.version) ? item.version : 0;
  return { ...item, ...fields, updatedAt: nowIso(), version: version + 1 };
}

// The order listItems gives: newest `createdAt` first, equal ones as they came.
export function newestCreatedFirst(a, b) {
  const left = String(a?.createdAt ?? '');
  const right = String(b?.createdAt ?? '');
  return left < right ? 1 : left > right ? -1 : 0;
}

export function onLocalChange(listener) {
  changeListener = typeof listener === 'function' ? listener : () => {};
}

export function currentOwner() {
  return activeOwner;
}

export async function configureOwner(ownerId, { claimLocal = true } = {}) {
  const owner = ownerId ? String(ownerId) : null;
  activeOwner = owner;
  if (!owner || !claimLocal) return 0;
  const guard = ownerGuard({ owner, refusal: TEXT.ownerChangedSave });
  const claimed = await withOwnerDatabase(guard, 0, (db) => runTransaction(db, [ITEMS, QUEUE], 'readwrite', (ctx) => {
    const stores = storeHandles(ctx, owner);
    let count = 0;
    const cursorRequest = stores.items.openCursor();
    cursorRequest.onsuccess = ctx.step(() => {
      // All or nothing: an account switch during the walk leaves every item anonymous.
      guard.still();
      const cursor = cursorRequest.result;
      if (!cursor) {
        ctx.set(count);
        return;
      }
      if (ownerOf(cursor.value) === null) {
        putWithOwner(stores, cursor.value, owner, cursor.value, { claim: true });
        count += 1;
      }
      cursor.continue();
    });
  })).catch((error) => {
    if (error?.code === ERROR_CODES.ownerChanged) return 0;
    throw error;
  });
  if (claimed > 0) notifyChange();
  return claimed;
}

// The active owner's items that `selections` name (all of them without), newest first.
export function listSelectedItems(selections) {
  const guard = ownerGuard();
  return withOwnerDatabase(guard, [], async (db) => {
    const all = await runTransaction(db, [ITEMS], 'readonly', (ctx) => {
      readItems(ctx, ctx.store(ITEMS), selections, (items) => ctx.set(items));
    });
    if (!guard.still()) return [];
    return all.filter((item) => visible(item, guard.owner)).sort(newestCreatedFirst);
  });
}

export function listItems() {
  return listSelectedItems();
}

// The active owner's items of one kind, newest first, read through the kind index: a
// check that runs every second costs what that kind holds, not the whole store.
export function listItemsOfKind(kind) {
  return listSelectedItems([itemsOfKind(kind)]);
}

export async function saveItem(item) {
  const guard = ownerGuard({ refusal: TEXT.ownerChangedSave });
  const { owner } = guard;
  if (item?.ownerId != null && item.ownerId !== owner) {
    throw userError(TEXT.foreignSave, { code: ERROR_CODES.foreignItem });
  }
  const stored = await withOwnerDatabase(guard, null, (db) => runTransaction(db, storesFor(owner), 'readwrite', (ctx) => {
    const stores = storeHandles(ctx, owner);
    ctx.read(stores.items.get(item.id), (current) => {
      guard.still();
      ctx.set(putWithOwner(stores, item, owner, current, { message: TEXT.foreignSave }));
    });
  }));
  notifyChange();
  return stored;
}

export function updateItem(item) {
  return saveItem(item?.updatedAt ? item : { ...item, updatedAt: nowIso() });
}

export async function deleteItem(id) {
  const guard = ownerGuard({ refusal: TEXT.ownerChangedDelete });
  const { owner } = guard;
  await withOwnerDatabase(guard, null, (db) => runTransaction(db, storesFor(owner), 'readwrite', (ctx) => {
    const stores = storeHandles(ctx, owner);
    ctx.read(stores.items.get(id), (current) => {
      // Reporting success here would tell the caller an item is gone that is still stored.
      guard.still();
      if (current && visible(current, owner)) removeVisible(stores, current, owner);
    });
  }));
  notifyChange();
}

// `forOwner` is the account the write is for, the active one by default: work that began
// before this call passes the owner it began under. A change of account refuses the write
// with `refusal`. `reading` (selections) limits the items the update is given to those it
// names; without it the update sees every visible item.
export async function transactItems(update, { forOwner = activeOwner, refusal = TEXT.ownerChangedSave, reading } = {}) {
  const guard = ownerGuard({ owner: forOwner, refusal });
  const { owner } = guard;
  const result = await withOwnerDatabase(guard, null, (db) => runTransaction(db, storesFor(owner), 'readwrite', (ctx) => {
    const stores = storeHandles(ctx, owner);
    readItems(ctx, stores.items, reading, (all) => {
      guard.still();
      const byId = new Map(all.map((item) => [item.id, item]));
      const outcome = update(all.filter((item) => visible(item, owner)));
      // An asynchronous update would run after the transaction committed.
      if (isThenable(outcome)) throw userError(TEXT.transactFailed, { code: ERROR_CODES.storageFailed });
      const { put = [], remove = [], result: value } = outcome ?? {};
      ctx.set(value);
      const write = () => {
        for (const item of put) {
          byId.set(item.id, putWithOwner(stores, item, owner, byId.get(item.id)));
        }
        for (const id of remove) {
          const current = byId.get(id);
          if (!current || !visible(current, owner)) continue;
          removeVisible(stores, current, owner);
          byId.delete(id);
        }
      };
      // A write to an id the selection did not read still needs the record stored under it.
      const unread = reading ? [...new Set([...put.map((item) => item.id), ...remove])].filter((id) => !byId.has(id)) : [];
      if (unread.length === 0) {
        write();
        return;
      }
      const gets = unread.map((id) => stores.items.get(id));
      ctx.read(gets[gets.length - 1], () => {
        gets.forEach((request, index) => {
          if (request.result) byId.set(unread[index], request.result);
        });
        write();
      });
    });
  }));
  notifyChange();
  return result;
}

export async function mutateItem(id, update) {
  const guard = ownerGuard({ refusal: TEXT.ownerChangedSave });
  const { owner } = guard;
  let wrote = false;
  const result = await withOwnerDatabase(guard, null, (db) => runTransaction(db, storesFor(owner), 'readwrite', (ctx) => {
    const stores = storeHandles(ctx, owner);
    ctx.read(stores.items.get(id), (current) => {
      guard.still();
      if (!current || !visible(current, owner)) {
        ctx.set(null);
        return;
      }
      let next;
      try {
        next = update(current);
        if (isThenable(next)) throw new TypeError('mutateItem update must be synchronous');
        if (next && typeof next !== 'object') throw new TypeError('mutateItem update must return an item');
      } catch (error) {
        // The caller sees one storage failure; what went wrong stays available as the cause.
        throw userError(TEXT.mutateFailed, { code: ERROR_CODES.storageFailed, cause: error });
      }
      if (!next) {
        ctx.set(next);
        return;
      }
      // The result replaces this record, so it keeps this record's key.
      ctx.set(putWithOwner(stores, { ...next, id: current.id }, owner, current));
      wrote = true;
    });
  }, TEXT.mutateFailed));
  if (wrote) notifyChange();
  return result;
}

export async function ownedItem(id) {
  const guard = ownerGuard();
  return withOwnerDatabase(guard, null, async (db) => {
    const item = await runTransaction(db, [ITEMS], 'readonly', (ctx) => {
      ctx.read(ctx.store(ITEMS).get(id), (value) => ctx.set(value));
    });
    return guard.still() && item && visible(item, guard.owner) ? item : null;
  });
}

export async function pendingChanges(ownerId = activeOwner, { includeConflicts = false } = {}) {
  const guard = ownerGuard({ owner: ownerId || null });
  const { owner } = guard;
  if (!owner || !guard.still()) return [];
  return withOwnerDatabase(guard, [], async (db) => {
    const entries = await runTransaction(db, [QUEUE], 'readonly', (ctx) => {
      ctx.read(ctx.store(QUEUE).getAll(), (all) => ctx.set(all));
    });
    if (!guard.still()) return [];
    return entries
      .filter((entry) => entry.ownerId === owner && (includeConflicts || !entry.conflictAt))
      .sort((a, b) => (a.queuedAt < b.queuedAt ? -1 : a.queuedAt > b.queuedAt ? 1 : 0));
  });
}

// Marks a queued change as refused by the server; resolves true when the entry was marked.
export async function markSyncConflict(change, remoteRevision = null) {
  const guard = ownerGuard({ owner: change?.ownerId ?? null });
  const { owner } = guard;
  if (!owner || !guard.still()) return false;
  const remote = toRevision(remoteRevision);
  return withOwnerDatabase(guard, false, (db) => runTransaction(db, [ITEMS, QUEUE], 'readwrite', (ctx) => {
    const items = ctx.store(ITEMS);
    const queue = ctx.store(QUEUE);
    ctx.set(false);
    ctx.read(queue.get(change.key), (entry) => {
      // A newer edit replaced the entry: that change has not been refused.
      if (!guard.still() || !entry || entry.operationId !== change.operationId) return;
      queue.put({ ...entry, conflictAt: nowIso(), remoteRevision: Number.isNaN(remote) ? null : remote });
      ctx.set(true);
      ctx.read(items.get(entry.id), (item) => {
        if (item && ownerOf(item) === owner) items.put({ ...item, syncStatus: 'conflict' });
      });
    });
  }));
}

// Applies the server's acknowledgements of uploaded changes, each pair a queue entry and the
// server's record for it, in one transaction. Any invalid acknowledgement rejects the whole
// call before anything is written; changes of an account that is no longer active are left.
export async function acceptCloudChanges(pairs) {
  const list = Array.from(pairs ?? []);
  for (const [change, record] of list) {
    if (!change || !record || record.id !== change.id || Number.isNaN(toRevision(record.revision))) {
      throw userError(TEXT.invalidAck, { code: ERROR_CODES.invalidAcknowledgement });
    }
  }
  const guard = ownerGuard();
  const { owner } = guard;
  const mine = list.filter(([change]) => owner && (change.ownerId ?? null) === owner);
  if (!mine.length) return;
  await withOwnerDatabase(guard, undefined, (db) => runTransaction(db, [ITEMS, QUEUE], 'readwrite', (ctx) => {
    const items = ctx.store(ITEMS);
    const queue = ctx.store(QUEUE);
    for (const [change, record] of mine) {
      const revision = toRevision(record.revision);
      ctx.read(queue.get(change.key), (entry) => {
        if (!guard.still()) return;
        ctx.read(items.get(change.id), (stored) => {
          const held = stored && ownerOf(stored) === owner;
          if (entry && entry.operationId !== change.operationId) {
            // Edited again while the upload was in flight: keep the newer change, based on
            // the revision the server now holds.
            queue.put({ ...entry, expectedRevision: revision });
            if (held) items.put({ ...stored, cloudRevision: revision });
            return;
          }
          queue.delete(change.key);
          if (record.deleted_at) {
            if (held) items.delete(change.id);
            return;
          }
          // The acknowledgement settles the queue entry, but never replaces a record that
          // another account holds under the same id.
          if (stored && !held) return;
          const value = withoutLocalFields(record.payload ?? {});
          Object.assign(value, {
            id: record.id,
            kind: record.kind ?? change.kind,
            operationId: record.operation_id,
            ownerId: owner,
            cloudRevision: revision,
            syncStatus: change.hasLocalFile ? 'file-synced' : 'synced',
          });
          // Files never come back from the server: whatever settles the entry, the device keeps its copy.
          if (stored?.blob != null) value.blob = stored.blob;
          items.put(value);
        });
      });
    }
  }));
}

export function acceptCloudChange(change, record) {
  return acceptCloudChanges([[change, record]]);
}

// Deep structural equality of two cloud values. Keys holding undefined count as absent: the
// server's copy is JSON, where such keys cannot exist.
export function sameCloudValue(left, right) {
  if (left === right) return true;
  if (left === null || right === null || typeof left !== 'object' || typeof right !== 'object') {
    return false;
  }
  if (Array.isArray(left) !== Array.isArray(right)) return false;
  const keys = (value) => Object.keys(value).filter((key) => value[key] !== undefined);
  const leftKeys = keys(left);
  const rightKeys = keys(right);
  if (leftKeys.length !== rightKeys.length) return false;
  return leftKeys.every(
    (key) => Object.prototype.hasOwnProperty.call(right, key) && sameCloudValue(left[key], right[key]),
  );
}

export async function mergeCloudRecords(records, ownerId = activeOwner) {
  return (await mergePulledRecords(records, ownerId)).changed;
}

// The stored items under the ids of `records` (those that exist), handed to `then` inside the
// transaction once `earlier` (a request made before) has answered too: a few by key, many in
// one read of the whole store.
function readPulledItems(ctx, { items, records, earlier }, then) {
  if (records.length > KEYED_MERGE_LIMIT) {
    ctx.read(items.getAll(), then);
    return;
  }
  const found = [];
  let left = records.length;
  if (!left) {
    ctx.read(earlier, () => then(found));
    return;
  }
  for (const record of records) {
    ctx.read(items.get(record.id), (item) => {
      if (item) found.push(item);
      left -= 1;
      if (!left) then(found);
    });
  }
}

// mergeCloudRecords that also tells what the same transaction saw once it was done: the ids
// among `records` the owner holds visibly (`shown`) and the ids with a queue entry,
// conflicting ones included (`queued`), so a pull needs no second read of either store. Both
// are null when the owner is not active.
export async function mergePulledRecords(records, ownerId = activeOwner) {
  const guard = ownerGuard({ owner: ownerId || null });
  const { owner } = guard;
  const none = { changed: 0, shown: null, queued: null };
  if (!owner || !guard.still()) return none;
  // The queue is read in the same transaction as the items, so a local edit queued by another
  // window cannot slip in between and be overwritten.
  return withOwnerDatabase(guard, none, (db) => runTransaction(db, [ITEMS, QUEUE], 'readwrite', (ctx) => {
    const items = ctx.store(ITEMS);
    ctx.set(none);
    const list = (records ?? []).filter((record) => record && record.id != null);
    const queueRead = ctx.store(QUEUE).getAll();
    // Requests of one transaction answer in the order they were made: the queue is read first.
    readPulledItems(ctx, { items, records: list, earlier: queueRead }, (found) => {
      if (!guard.still()) return;
      const queued = new Set(queueRead.result.filter((e) => e.ownerId === owner).map((e) => e.id));
      const byId = new Map(found.map((item) => [item.id, item]));
      let changed = 0;
      for (const record of list) {
        if (queued.has(record.id)) continue;
        const current = byId.get(record.id);
        if (record.deleted_at) {
          if (current && visible(current, owner)) {
            items.delete(record.id);
            byId.delete(record.id);
            changed += 1;
          }
          continue;
        }
        if (current && !visible(current, owner)) continue;
        const revision = toRevision(record.revision);
        if (Number.isNaN(revision)) continue;
        const remote = withoutLocalFields(record.payload ?? {});
        Object.assign(remote, { id: record.id, kind: record.kind, operationId: record.operation_id });
        if (current) {
          const local = baseRevision(current);
          if (local > revision) continue;
          if (local === revision && sameCloudValue(withoutLocalFields(current), remote)) continue;
        }
        const value = { ...remote, ownerId: owner, cloudRevision: revision, syncStatus: 'synced' };
        if (current?.blob != null) value.blob = current.blob;
        items.put(value);
        byId.set(record.id, value);
        changed += 1;
      }
      const shown = new Set();
      for (const record of list) if (visible(byId.get(record.id), owner)) shown.add(record.id);
      ctx.set({ changed, shown, queued });
    });
  }));
}

// Puts a queued change on top of the server's newer row: the item takes `next` (a merge of
// both sides, or the side the user chose) at the row's revision, and the queue entry is
// replaced by a fresh change of `next` expecting that revision. Resolves the new entry, or
// null when the entry was replaced meanwhile (an edit made since then goes up on its own).
export async function rebaseSyncChange(change, record, next) {
  const revision = toRevision(record?.revision);
  if (!change || !record || record.id !== change.id || Number.isNaN(revision)) {
    throw userError(TEXT.invalidAck, { code: ERROR_CODES.invalidAcknowledgement });
  }
  const guard = ownerGuard({ owner: change.ownerId ?? null });
  const { owner } = guard;
  if (!owner || !guard.still()) return null;
  const rebased = await withOwnerDatabase(guard, null, (db) => runTransaction(db, [ITEMS, QUEUE], 'readwrite', (ctx) => {
    const items = ctx.store(ITEMS);
    const queue = ctx.store(QUEUE);
    ctx.set(null);
    ctx.read(queue.get(change.key), (entry) => {
      if (!guard.still() || !entry || entry.operationId !== change.operationId) return;
      ctx.read(items.get(change.id), (stored) => {
        if (stored && ownerOf(stored) !== owner) return;
        const value = {
          ...withoutLocalFields(next.payload ?? entry.payload ?? {}),
          id: change.id,
          kind: entry.kind,
          ownerId: owner,
          cloudRevision: revision,
          syncStatus: 'pending',
        };
        if (stored?.blob != null) value.blob = stored.blob;
        const fresh = {
          ...queueEntry(value, next.deleted ? nowIso() : null, owner),
          queuedAt: entry.queuedAt,
          hasLocalFile: Boolean(entry.hasLocalFile && stored?.blob != null),
        };
        if (next.deleted) items.delete(change.id);
        else items.put(value);
        queue.put(fresh);
        ctx.set(fresh);
      });
    });
  }));
  if (rebased) notifyChange();
  return rebased;
}

// How far the account's change feed has been read: { seq, fullAt } (fullAt: when every row was
// last read), or null before the first full read.
export async function readSyncCursor(ownerId) {
  const guard = ownerGuard({ owner: ownerId || null });
  if (!guard.owner) return null;
  return withOwnerDatabase(guard, null, (db) => runTransaction(db, [SYNC_CURSORS], 'readonly', (ctx) => {
    ctx.set(null);
    ctx.read(ctx.store(SYNC_CURSORS).get(guard.owner), (stored) => {
      if (stored) ctx.set({ seq: stored.seq, fullAt: stored.fullAt });
    });
  }));
}

// Records that the store holds every change up to `seq`. Windows of one account share the
// cursor, so it only moves forward: a window behind another has merged nothing the other
// has not.
export async function saveSyncCursor(ownerId, { seq, fullAt }) {
  const guard = ownerGuard({ owner: ownerId || null });
  if (!guard.owner || !Number.isSafeInteger(seq) || seq < 0) return;
  await withOwnerDatabase(guard, undefined, (db) => runTransaction(db, [SYNC_CURSORS], 'readwrite', (ctx) => {
    const cursors = ctx.store(SYNC_CURSORS);
    ctx.read(cursors.get(guard.owner), (stored) => {
      if (!guard.still()) return;
      cursors.put({
        ownerId: guard.owner,
        seq: Math.max(seq, stored?.seq ?? 0),
        fullAt: Math.max(Number(fullAt) || 0, stored?.fullAt ?? 0),
      });
    });
  }));
}
