// Pure rules of synchronisation: how two devices' changes to one record meet,
// how long polling waits, how rows are read page by page, when a pull reads
// every row, and how queued changes are grouped into calls.
import { sameCloudValue as sameValue } from './db.js';

// Bookkeeping fields change on every edit; they never make two edits clash.
const BOOKKEEPING = new Set(['updatedAt', 'version', 'operationId']);

export const POLL_INTERVAL_MS = 4000;
export const MAX_POLL_DELAY_MS = 60_000;
// Between polls only the changes are read; every row is read again at least this often,
// as a safety pass that repairs whatever a missed change left behind.
export const FULL_READ_INTERVAL_MS = 5 * 60_000;

// Whether a pull reads every row: with no cursor yet (the first synchronisation), when asked
// (a resumed page, a new session), when the last full read is older than the interval, or
// when the clock went back past it.
export function needsFullRead({ cursor, due = false, now }) {
  if (due || !cursor) return true;
  const age = now - cursor.fullAt;
  return !(age >= 0 && age < FULL_READ_INTERVAL_MS);
}

// 4 s while all is well; 10, 20, 40, then 60 s after consecutive failures.
export function pollDelay(failures) {
  if (!failures) return POLL_INTERVAL_MS;
  return Math.min(MAX_POLL_DELAY_MS, 5000 * 2 ** Math.min(failures, 4));
}

function content(payload) {
  const rest = {};
  for (const [key, value] of Object.entries(payload ?? {})) {
    if (!BOOKKEEPING.has(key) && value !== undefined) rest[key] = value;
  }
  return rest;
}

// Two versions hold the same content (bookkeeping aside).
export function sameVersion(left, right) {
  if (Boolean(left?.deleted) !== Boolean(right?.deleted)) return false;
  if (left?.deleted) return true;
  return sameValue(content(left?.payload), content(right?.payload));
}

function later(left, right) {
  if (typeof left !== 'string') return right;
  if (typeof right !== 'string') return left;
  return left > right ? left : right;
}

function withBookkeeping(fields, local, remote) {
  const version = Math.max(Number(local?.version) || 0, Number(remote?.version) || 0) + 1;
  const updatedAt = later(local?.updatedAt, remote?.updatedAt);
  return { ...fields, version, ...(updatedAt ? { updatedAt } : {}), ...(local?.operationId ? { operationId: local.operationId } : {}) };
}

// Meets a local change with the server's newer version of the same record.
// Versions are { deleted, payload }; `base` is the server version the local
// change was made on, or null when this device no longer knows it (then every
// differing field counts as touched by both).
//
// Result `action`:
//   accept-remote — the server already holds what this change means;
//   send          — `version` (fields merged from both sides) goes up on top of the server's;
//   conflict      — both sides changed the same `fields` differently (or one deleted what the
//                   other edited); `mine` and `theirs` are the two whole choices, each keeping
//                   every field that only one side changed.
export function mergeChange({ base, local, remote }) {
  const knownBase = base && !base.deleted ? content(base.payload) : null;
  if (local.deleted && remote.deleted) return { action: 'accept-remote' };
  if (local.deleted || remote.deleted) {
    const alive = local.deleted ? remote : local;
    // A deletion meets an edit: the deletion stands only if the other side changed nothing.
    if (knownBase && sameValue(content(alive.payload), knownBase)) {
      return local.deleted ? { action: 'send', version: { deleted: true, payload: local.payload } } : { action: 'accept-remote' };
    }
    return { action: 'conflict', fields: ['deleted'], mine: local, theirs: remote };
  }
  const mineFields = content(local.payload);
  const theirFields = content(remote.payload);
  const keys = new Set([...Object.keys(mineFields), ...Object.keys(theirFields)]);
  const merged = {};
  const mineChoice = {};
  const theirChoice = {};
  const fields = [];
  for (const key of keys) {
    const mine = mineFields[key];
    const theirs = theirFields[key];
    const was = knownBase ? knownBase[key] : undefined;
    let value;
    if (sameValue(mine, theirs)) value = mine;
    else if (knownBase && sameValue(mine, was)) value = theirs;
    else if (knownBase && sameValue(theirs, was)) value = mine;
    else {
      fields.push(key);
      if (mine !== undefined) mineChoice[key] = mine;
      if (theirs !== undefined) theirChoice[key] = theirs;
      continue;
    }
    if (value !== undefined) merged[key] = value;
  }
  if (fields.length) {
    return {
      action: 'conflict',
      fields: fields.sort(),
      mine: { deleted: false, payload: withBookkeeping({ ...merged, ...mineChoice }, local.payload, remote.payload) },
      theirs: { deleted: false, payload: withBookkeeping({ ...merged, ...theirChoice }, local.payload, remote.payload) },
    };
  }
  if (sameValue(merged, theirFields)) return { action: 'accept-remote' };
  return { action: 'send', version: { deleted: false, payload: withBookkeeping(merged, local.payload, remote.payload) } };
}

// Reads rows page after page in a stable order, each page asked from the last
// key seen, so a server that caps each answer cannot silently drop rows. By
// record id (unique, never changed by an edit; the default), rows edited
// meanwhile are neither skipped nor read twice; by change number (`key` the
// row's change_seq, `after` the number already read), an edited row moves to
// the end and is read there. `fetchPage(after, limit)` answers rows.
export async function readAllPages(fetchPage, pageSize, { after: start = null, key = (row) => String(row.id) } = {}) {
  const rows = [];
  let after = start;
  for (;;) {
    const page = await fetchPage(after, pageSize);
    if (!Array.isArray(page)) throw new TypeError('A page of records must be a list.');
    for (const row of page) {
      // A server that ignores the order or the filter would make this loop endless.
      const next = key(row);
      if (after !== null && !(next > after)) throw new Error('Urutan catatan dari server tidak valid.');
      after = next;
      rows.push(row);
    }
    if (page.length < pageSize) return rows;
  }
}

// Splits `items`, in order, into batches of at most `maxCount` items whose `size`s add up
// to at most `maxBytes` (an item larger than that goes alone). No batch holds two items of
// the same `key`: the server takes each record at most once per call.
export function inBatches(items, { maxCount, maxBytes = Infinity, size = () => 0, key = (item) => item }) {
  const batches = [];
  let batch = [];
  let bytes = 0;
  let keys = new Set();
  for (const item of items) {
    const itemBytes = size(item);
    const itemKey = key(item);
    if (batch.length && (batch.length >= maxCount || bytes + itemBytes > maxBytes || keys.has(itemKey))) {
      batches.push(batch);
      batch = [];
      bytes = 0;
      keys = new Set();
    }
    batch.push(item);
    bytes += itemBytes;
    keys.add(itemKey);
  }
  if (batch.length) batches.push(batch);
  return batches;
}
