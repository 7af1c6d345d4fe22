// Synchronisation of the signed-in account's items: pull what changed since the
// last pull (every row on the first run, on resuming and every few minutes),
// merge, push the queued changes, settle clashes between devices, upload files,
// and poll with back-off. Queue entries leave the queue only once the server
// holds their change, so a failed run never loses a local edit.
import { baseAt, rememberBases } from './cloud-base.js';
import { localRecord, localRecords, serverId } from './cloud-ids.js';
import { inBatches, mergeChange, needsFullRead, pollDelay, readAllPages, sameVersion } from './cloud-merge.js';
import { boundedSignal, cloud, emit, refreshSessionIfNeeded, request, requestJson } from './cloud-session.js';
import {
  STORE_TEXT, acceptCloudChanges, currentOwner, markSyncConflict, mergePulledRecords, ownedItem, pendingChanges,
  readSyncCursor, rebaseSyncChange, saveSyncCursor, toRevision,
} from './db.js';
import { uploadRequest } from './document-upload.js';
import { ERROR_CODES, userError } from './user-error.js';

export const SYNC_DEBOUNCE_MS = 700;
const UPLOAD_TIMEOUT_MS = 30_000;
// The hosted REST layer answers at most 1 000 rows by default.
export const PAGE_SIZE = 1000;
// Rounds of push and pull in one run: a change rebased on a newer row goes up in the next.
const MAX_ROUNDS = 3;
// Queued changes go up in calls of at most this many changes (the most the batch call
// takes: each change is a subtransaction there) and about this much JSON, so one call
// stays quick on a slow link.
export const BATCH_CHANGES = 64;
export const BATCH_BYTES = 512 * 1024;
export const PIN_RECORD_ID = '00000000-0000-4000-8000-000000000001';
const RECORD_COLUMNS = 'id,operation_id,kind,payload,revision,deleted_at,updated_at';
// Every applied change stamps its record with the account's next change number.
const CHANGE_COLUMN = 'change_seq';
// The account PIN's row is never read with the records, not even for its number.
const LATEST_CHANGE_PATH = `/rest/v1/user_records?select=${CHANGE_COLUMN}&kind=neq.app_pin&order=${CHANGE_COLUMN}.desc&limit=1`;
// Records of queued changes asked for by id in one read: keeps the address short.
const IDS_PER_READ = 100;

export const SYNC_TEXT = Object.freeze({
  ownerChangedPull: 'Akun berubah saat mengambil catatan. Coba sinkronkan kembali.',
  ownerChangedPrepare: 'Akun berubah saat menyiapkan catatan. Coba sinkronkan kembali.',
  missingRows: 'catatan server belum masuk ke perangkat ini. Sinkronisasi akan dicoba lagi.',
  conflict: 'Ada perubahan pada dua perangkat yang perlu ditinjau. Catatan di perangkat ini tetap tersimpan.',
  unconfirmed: 'Catatan belum mendapat konfirmasi server. Perubahan tetap disimpan di perangkat.',
  uploadFailed: 'Berkas belum berhasil disinkronkan. Data lainnya tetap aman.',
});

const sync = {
  busy: false,
  interrupted: false,
  failures: 0,
  syncTimer: 0,
  liveTimer: 0,
  liveGeneration: 0,
  // The rows of the last pull by local id, for the conflict review.
  rows: new Map(),
  rowsOwner: null,
  awaiting: 0,
  // False once the back end answered that it has no batch call (a project without the
  // newer migration): from then on this page sends one change per call.
  batchCall: true,
  // False once the back end answered that its records carry no change number: from then
  // on this page reads every row on every pull.
  changeFeed: true,
  // The next pull reads every row (a new session, a page coming back).
  fullReadDue: false,
  // How far this page has read the change feed ({ owner, seq }). Windows of one account share
  // the stored cursor; each reads on from its own, so what another window merged into the
  // store still reaches this page's view.
  seen: null,
  // Operations this page settled since its last pull: their rows coming back are no news here.
  ownOperations: new Set(),
};

export const syncStatus = {
  get failures() { return sync.failures; },
  get busy() { return sync.busy; },
  get awaiting() { return sync.awaiting; },
};

// Dispatched on the window while a file goes up and once it has gone; detail
// { id, name, loaded, total, done } with the bytes sent so far and the file's size.
export const FILE_UPLOAD_EVENT = 'pilvo:file-upload';

function reportUpload(detail) {
  globalThis.dispatchEvent?.(new CustomEvent(FILE_UPLOAD_EVENT, { detail }));
}

class OwnerChanged extends Error {}

// What an account switch ends a run with, by the step it interrupted. Pushing settles the
// store's queue, so it speaks as the store does, never with the pull's text.
const OWNER_CHANGED = Object.freeze({
  pull: SYNC_TEXT.ownerChangedPull,
  prepare: SYNC_TEXT.ownerChangedPrepare,
  push: STORE_TEXT.ownerChangedSave,
});

const sessionUser = () => cloud.session?.user?.id ?? null;
const stillOwner = (owner) => currentOwner() === owner && sessionUser() === owner;

// Every step that waited on the network or the store re-checks the run's owner and stops
// the run, writing nothing more, when the account changed meanwhile.
function keepOwner(owner, step) {
  if (!stillOwner(owner)) throw new OwnerChanged(OWNER_CHANGED[step]);
}
const online = () => globalThis.navigator?.onLine !== false;
const visibleDocument = () => !globalThis.document || globalThis.document.visibilityState !== 'hidden';

export function recordsPath(afterId, limit) {
  const after = afterId ? `&id=gt.${encodeURIComponent(afterId)}` : '';
  return `/rest/v1/user_records?select=${RECORD_COLUMNS}&kind=neq.app_pin${after}&order=id.asc&limit=${limit}`;
}

export function changesPath(afterSeq, limit) {
  return `/rest/v1/user_records?select=${RECORD_COLUMNS},${CHANGE_COLUMN}&kind=neq.app_pin`
    + `&${CHANGE_COLUMN}=gt.${afterSeq}&order=${CHANGE_COLUMN}.asc&limit=${limit}`;
}

const queuedRowsPath = (ids) => `/rest/v1/user_records?select=${RECORD_COLUMNS}&kind=neq.app_pin&id=in.(${ids.join(',')})&limit=${IDS_PER_READ}`;

// A back end without the change feed names the column it does not know.
const isMissingFeed = (error) => error?.status === 400 && String(error?.message ?? '').includes(CHANGE_COLUMN);

// The next pull reads every row.
export function requestFullRead() {
  sync.fullReadDue = true;
}

// --- pull --------------------------------------------------------------------

// Every row of the account, with the cursor to keep once they are merged: the newest change
// number read before the rows, so a change made while the pages are read comes again.
async function readEveryRow() {
  let seq = null;
  if (sync.changeFeed) {
    try {
      const [latest] = await requestJson(LATEST_CHANGE_PATH);
      seq = latest ? Number(latest[CHANGE_COLUMN]) : 0;
    } catch (error) {
      if (!isMissingFeed(error)) throw error;
      sync.changeFeed = false;
    }
  }
  const rows = await readAllPages((after, limit) => requestJson(recordsPath(after, limit)), PAGE_SIZE);
  return { rows, full: true, next: seq === null ? null : { seq, fullAt: Date.now() } };
}

// The rows changed since this page's cursor, or every row when a full read is due. `merged`:
// the change number up to which the store already holds every change (merged by any window).
async function readRows(owner) {
  const cursor = sync.changeFeed ? await readSyncCursor(owner) : null;
  keepOwner(owner, 'pull');
  if (!sync.changeFeed || needsFullRead({ cursor, due: sync.fullReadDue, now: Date.now() })) return readEveryRow();
  const from = sync.seen?.owner === owner ? Math.min(sync.seen.seq, cursor.seq) : cursor.seq;
  try {
    const rows = await readAllPages((after, limit) => requestJson(changesPath(after, limit)), PAGE_SIZE,
      { after: from, key: (row) => Number(row[CHANGE_COLUMN]) });
    // Nothing new leaves the cursor as it is.
    const next = rows.length ? { seq: Number(rows.at(-1)[CHANGE_COLUMN]), fullAt: cursor.fullAt } : null;
    return { rows, full: false, merged: cursor.seq, from, next };
  } catch (error) {
    if (!isMissingFeed(error)) throw error;
    sync.changeFeed = false;
    return readEveryRow();
  }
}

// A pull of the changes alone does not hold the rows of queued changes made on records that
// did not change lately; the push meets each change with its row, so those are read by id.
async function readQueuedRows(owner, queued, rows) {
  const wanted = [...queued].filter((id) => !rows.has(id));
  const ids = await Promise.all(wanted.map(serverId));
  for (let start = 0; start < ids.length; start += IDS_PER_READ) {
    const page = await requestJson(queuedRowsPath(ids.slice(start, start + IDS_PER_READ)));
    keepOwner(owner, 'prepare');
    for (const row of await localRecords(page)) rows.set(row.id, row);
  }
}

export async function pull(owner) {
  const read = await readRows(owner);
  keepOwner(owner, 'pull');
  const mapped = await localRecords(read.rows);
  keepOwner(owner, 'prepare');
  const merged = await mergePulledRecords(mapped, owner);
  const { shown, queued } = merged;
  let { changed } = merged;
  keepOwner(owner, 'prepare');
  // The store merges nothing for an owner that is no longer active.
  if (!shown) throw new OwnerChanged(OWNER_CHANGED.prepare);
  const byId = new Map(mapped.map((row) => [row.id, row]));
  let missing = 0;
  const settled = [];
  for (const row of mapped) {
    if (queued.has(row.id)) continue;
    if (row.deleted_at || shown.has(row.id)) settled.push(row);
    else missing += 1;
    // Merged already by another window of this account: new to this page's view all the same.
    if (!read.full && Number(row[CHANGE_COLUMN]) <= read.merged && !sync.ownOperations.has(row.operation_id)) changed += 1;
  }
  sync.ownOperations.clear();
  // Rows this device now holds in step become the base of its next edits.
  await rememberBases(owner, settled);
  keepOwner(owner, 'prepare');
  if (!read.full) await readQueuedRows(owner, queued, byId);
  // Rows that could not be merged keep the cursor where it was, so every later pull meets
  // them again until they are merged, as a full read would.
  if (read.full) sync.fullReadDue = missing > 0;
  if (read.next && !missing) {
    await saveSyncCursor(owner, read.next);
    keepOwner(owner, 'prepare');
  }
  if (!missing && (read.next || !read.full)) sync.seen = { owner, seq: read.next?.seq ?? read.from };
  sync.rows = byId;
  sync.rowsOwner = owner;
  return { rows: byId, changed, missing };
}

async function pullAndPublish(owner) {
  const result = await pull(owner);
  if (result.changed > 0) emit('updated', { changed: result.changed, syncedAt: new Date().toISOString() });
  if (result.missing > 0) throw userError(`${result.missing} ${SYNC_TEXT.missingRows}`, { code: ERROR_CODES.missingRows });
  return result.rows;
}

// --- push --------------------------------------------------------------------

async function uploadAttachment(entry, owner) {
  if (!entry.hasLocalFile || entry.deletedAt) return;
  const item = await ownedItem(entry.id);
  const file = item?.blob;
  if (!file) return;
  const id = await serverId(entry.id);
  keepOwner(owner, 'push');
  const name = String(item.name || 'dokumen').replace(/\//g, '-');
  const storagePath = `${owner}/${id}/${name}`;
  // The upload goes around `request`, so it renews a session about to expire itself.
  await refreshSessionIfNeeded();
  keepOwner(owner, 'push');
  const total = file.size;
  const progress = (fraction) => reportUpload({ id: entry.id, name, loaded: Math.round(fraction * total), total, done: false });
  let response;
  progress(0);
  try {
    response = await uploadRequest(`${cloud.config.url}/storage/v1/object/pilvo-private/${owner}/${id}/${encodeURIComponent(name)}`, {
      method: 'POST',
      headers: {
        apikey: cloud.config.publishableKey,
        Authorization: `Bearer ${cloud.session?.access_token}`,
        'content-type': file.type || 'application/octet-stream',
        'x-upsert': 'true',
      },
      body: file,
      signal: boundedSignal(null, UPLOAD_TIMEOUT_MS),
      uploadProgress: progress,
    });
  } catch (cause) {
    throw userError(SYNC_TEXT.uploadFailed, { code: ERROR_CODES.uploadFailed, problem: String(cause) });
  } finally {
    reportUpload({ id: entry.id, name, loaded: response?.ok ? total : 0, total, done: true });
  }
  if (!response.ok) throw userError(SYNC_TEXT.uploadFailed, { status: response.status, code: ERROR_CODES.uploadFailed });
  keepOwner(owner, 'push');
  try {
    await request('/rest/v1/attachments?on_conflict=user_id,id', {
      method: 'POST',
      headers: { Prefer: 'resolution=merge-duplicates,return=minimal' },
      body: { id, record_id: id, storage_path: storagePath, file_name: name || 'dokumen', mime_type: file.type || 'application/octet-stream', size_bytes: file.size },
    });
  } catch (cause) {
    throw userError(SYNC_TEXT.uploadFailed, { status: cause?.status, code: ERROR_CODES.uploadFailed, problem: cause?.problem ?? String(cause) });
  }
}

// A server row that acknowledges `entry`: its own record at a real revision.
const confirms = (entry, row) => Boolean(row) && row.id === entry.id && !Number.isNaN(toRevision(row.revision));

// Settles acknowledged entries ({ entry, row }, rows under local ids): each entry's file goes
// up first, then every entry whose file is safe leaves the queue in one store transaction.
// An entry whose file or acknowledgement fails stays queued; the first such failure is
// returned. A later run settles it from the pulled row, which carries its operation id.
async function settle(pairs, owner) {
  let failure = null;
  const done = [];
  for (const pair of pairs) {
    if (!confirms(pair.entry, pair.row)) {
      failure ??= userError(SYNC_TEXT.unconfirmed, { code: ERROR_CODES.unconfirmed });
      continue;
    }
    try {
      await uploadAttachment(pair.entry, owner);
    } catch (error) {
      if (error instanceof OwnerChanged) throw error;
      failure ??= error;
      continue;
    }
    keepOwner(owner, 'push');
    done.push(pair);
  }
  if (!done.length) return failure;
  await acceptCloudChanges(done.map(({ entry, row }) => [entry, row]));
  for (const { row } of done) sync.ownOperations.add(row.operation_id);
  keepOwner(owner, 'push');
  await rememberBases(owner, done.map(({ row }) => row));
  return failure;
}

const isRevisionConflict = (error) => String(error?.code) === ERROR_CODES.revisionConflict
  && /revision_conflict/i.test(error?.message ?? '');

// No answer, a time-out, a failing server or a session that cannot be renewed: the next
// call would fare no better.
const isTransportFailure = (error) => error?.status === undefined || error.status >= 500 || error.status === 401;

const isMissingProcedure = (error) => error?.status === 404 && error.code === ERROR_CODES.missingProcedure;

async function wireChange(entry) {
  return {
    id: await serverId(entry.id),
    operation_id: entry.operationId,
    kind: entry.kind,
    payload: entry.payload,
    expected_revision: entry.expectedRevision,
    deleted_at: entry.deletedAt ?? null,
  };
}

async function applyOne(change) {
  const answer = await requestJson('/rest/v1/rpc/apply_record_change', {
    method: 'POST',
    body: {
      p_id: change.id,
      p_operation_id: change.operation_id,
      p_kind: change.kind,
      p_payload: change.payload,
      p_expected_revision: change.expected_revision,
      p_deleted_at: change.deleted_at,
    },
  });
  return Array.isArray(answer) ? answer[0] : answer;
}

// Sends one batch of changes. Answers one result per change sent, in order, each
// { row } (the stored row as the server gives it) or { error }, and `halt`, the transport
// failure that stopped the batch (the changes after the last result were not answered).
async function sendBatch(changes, owner) {
  if (sync.batchCall) {
    try {
      const answer = await requestJson('/rest/v1/rpc/apply_record_changes', { method: 'POST', body: { p_changes: changes } });
      if (!Array.isArray(answer) || answer.length !== changes.length) return { results: changes.map(() => ({})) };
      return { results: answer.map((result) => (result?.error ? { error: changeError(result.error) } : { row: result?.row })) };
    } catch (error) {
      if (!isMissingProcedure(error)) {
        if (isTransportFailure(error)) return { results: [], halt: error };
        return { results: changes.map(() => ({ error })) };
      }
      sync.batchCall = false;
    }
    keepOwner(owner, 'push');
  }
  const results = [];
  for (const change of changes) {
    try {
      results.push({ row: await applyOne(change) });
    } catch (error) {
      if (isTransportFailure(error)) return { results, halt: error };
      results.push({ error });
    }
    keepOwner(owner, 'push');
  }
  return { results };
}

const changeError = (problem) => userError(String(problem?.message || SYNC_TEXT.unconfirmed), { code: problem?.code, problem });

const versionOfEntry = (entry) => ({ deleted: Boolean(entry.deletedAt), payload: entry.payload });
const versionOfRow = (row) => ({ deleted: Boolean(row.deleted_at), payload: row.payload ?? {} });

// What the user is asked about, and the two choices, for an entry the server moved past.
async function meet(entry, row, owner) {
  const base = await baseAt(owner, entry.id, entry.expectedRevision);
  return mergeChange({ base, local: versionOfEntry(entry), remote: versionOfRow(row) });
}

// Puts one side (or a merge) of a clash up on top of the server's row.
async function takeVersion(entry, row, version, owner) {
  if (sameVersion(version, versionOfRow(row))) {
    const failure = await settle([{ entry, row }], owner);
    if (failure) throw failure;
    return null;
  }
  const rebased = await rebaseSyncChange(entry, row, version);
  if (rebased) await rememberBases(owner, [row]);
  return rebased;
}

// Applies `outgoing` entries batch by batch, oldest first, and settles what the server
// confirmed. Stops at the first batch that got no answer.
async function applyEntries(outgoing, owner, outcome) {
  const encoder = new TextEncoder();
  const changes = [];
  for (const entry of outgoing) {
    const change = await wireChange(entry);
    changes.push({ entry, change, bytes: encoder.encode(JSON.stringify(change)).length + 1 });
  }
  keepOwner(owner, 'push');
  const batches = inBatches(changes, {
    maxCount: BATCH_CHANGES, maxBytes: BATCH_BYTES, size: (item) => item.bytes, key: (item) => item.change.id,
  });
  for (const batch of batches) {
    const { results, halt } = await sendBatch(batch.map((item) => item.change), owner);
    keepOwner(owner, 'push');
    const confirmed = [];
    for (const [index, result] of results.entries()) {
      const { entry } = batch[index];
      if (result.error) {
        // A row moved on between the pull and the call: the next pull shows it and the
        // change is merged onto it, so this is no clash for the user yet.
        if (isRevisionConflict(result.error)) outcome.again = true;
        else outcome.failure ??= result.error;
        continue;
      }
      const row = result.row && typeof result.row === 'object' ? await localRecord(result.row) : null;
      if (confirms(entry, row)) confirmed.push({ entry, row });
      else outcome.failure ??= userError(SYNC_TEXT.unconfirmed, { code: ERROR_CODES.unconfirmed });
    }
    keepOwner(owner, 'push');
    const failure = await settle(confirmed, owner);
    outcome.failure ??= failure;
    if (halt) {
      // Firing the remaining batches into a dead network would only wait out their time-outs.
      outcome.failure ??= halt;
      outcome.halted = true;
      return;
    }
  }
}

// One pass over the queue. Returns what happened so the run can pull again.
async function pushEntries(owner, rows) {
  const entries = await pendingChanges(owner, { includeConflicts: true });
  const outcome = { processed: 0, again: false, failure: null, halted: false, waiting: 0 };
  // Acknowledged already (rows that carry the entry's operation), settled without a call.
  const known = [];
  const outgoing = [];
  for (let entry of entries) {
    keepOwner(owner, 'push');
    const row = rows.get(entry.id);
    try {
      if (row && row.operation_id === entry.operationId) {
        // Applied earlier; only its acknowledgement was lost.
        known.push({ entry, row });
        outcome.processed += 1;
        continue;
      }
      if (row && entry.kind === 'migration' && row.kind === 'migration' && row.payload?.id === entry.id) {
        known.push({ entry, row });
        outcome.processed += 1;
        continue;
      }
      if (!row && entry.expectedRevision > 0) {
        // The server no longer holds the row this change was made on: the change
        // recreates it rather than wait for a row that will not come.
        entry = { ...entry, expectedRevision: 0 };
      }
      const remoteRevision = row ? toRevision(row.revision) : 0;
      if (remoteRevision !== entry.expectedRevision) {
        const met = await meet(entry, row, owner);
        if (met.action === 'conflict') {
          if (entry.conflictAt || await markSyncConflict(entry, row ? remoteRevision : null)) outcome.waiting += 1;
          continue;
        }
        outcome.processed += 1;
        entry = await takeVersion(entry, row, met.action === 'send' ? met.version : versionOfRow(row), owner);
        if (!entry) continue;
      }
      outgoing.push(entry);
      outcome.processed += 1;
    } catch (error) {
      if (error instanceof OwnerChanged) throw error;
      outcome.processed += 1;
      outcome.failure ??= error;
    }
  }
  for (const part of inBatches(known, { maxCount: BATCH_CHANGES })) {
    const failure = await settle(part, owner);
    outcome.failure ??= failure;
  }
  await applyEntries(outgoing, owner, outcome);
  return outcome;
}

// --- the run ---------------------------------------------------------------------

export async function syncNow({ quiet = false } = {}) {
  const owner = sessionUser();
  if (sync.busy || !online() || !cloud.session || !owner || currentOwner() !== owner || !cloud.config) return false;
  sync.busy = true;
  try {
    if (!quiet && !sync.interrupted) emit('syncing');
    let rows = await pullAndPublish(owner);
    let failure = null;
    let waiting = null;
    for (let round = 0; round < MAX_ROUNDS; round += 1) {
      const outcome = await pushEntries(owner, rows);
      failure ??= outcome.failure;
      if (outcome.halted) throw failure;
      // A pass that settled and sent nothing already knows which entries wait for the user.
      if (!outcome.processed) {
        waiting = outcome.waiting;
        break;
      }
      rows = await pullAndPublish(owner);
      if (!outcome.again) break;
    }
    waiting ??= (await pendingChanges(owner, { includeConflicts: true })).filter((entry) => entry.conflictAt).length;
    sync.awaiting = waiting;
    if (!stillOwner(owner)) return false;
    if (failure) throw failure;
    if (waiting) {
      // A clash waits for the user, not for the network: polling keeps its pace so the
      // other items go on synchronising, and the message stays while the clash does.
      sync.failures = 0;
      sync.interrupted = true;
      emit('sync-error', { error: userError(SYNC_TEXT.conflict, { code: ERROR_CODES.syncConflict }), conflicts: waiting });
      return false;
    }
    const wasInterrupted = sync.interrupted;
    sync.failures = 0;
    sync.interrupted = false;
    const syncedAt = new Date().toISOString();
    if (!quiet || cloud.connectionState === 'syncing' || cloud.connectionState === 'updated') emit('synced', { syncedAt });
    else if (wasInterrupted) emit('live', { syncedAt });
    return true;
  } catch (error) {
    if (error instanceof OwnerChanged || !stillOwner(owner)) return false;
    sync.failures += 1;
    sync.interrupted = true;
    if (cloud.session) emit('sync-error', { error });
    return false;
  } finally {
    sync.busy = false;
  }
}

export function scheduleSync() {
  clearTimeout(sync.syncTimer);
  sync.syncTimer = setTimeout(() => {
    syncNow().catch(() => {});
  }, SYNC_DEBOUNCE_MS);
}

// --- polling ---------------------------------------------------------------------

export function stopLiveUpdates() {
  clearTimeout(sync.liveTimer);
  clearTimeout(sync.syncTimer);
  sync.liveGeneration += 1;
}

export function startLiveUpdates({ delay = 0 } = {}) {
  stopLiveUpdates();
  if (!cloud.session) return;
  const generation = sync.liveGeneration;
  const tick = async () => {
    if (online() && visibleDocument()) await syncNow({ quiet: true }).catch(() => false);
    if (generation !== sync.liveGeneration || !cloud.session) return;
    sync.liveTimer = setTimeout(tick, pollDelay(sync.failures));
  };
  sync.liveTimer = setTimeout(tick, delay);
}

export function resetSyncState() {
  // A new session starts from every row.
  sync.fullReadDue = true;
  sync.failures = 0;
  sync.interrupted = false;
  sync.rows = new Map();
  sync.rowsOwner = null;
  sync.awaiting = 0;
  sync.seen = null;
  sync.ownOperations.clear();
}

// --- conflict review ---------------------------------------------------------------

// The clashes waiting for the user: each with the fields both devices changed and the two choices.
export async function listConflicts() {
  const owner = sessionUser();
  if (!owner || currentOwner() !== owner) return [];
  const entries = (await pendingChanges(owner, { includeConflicts: true })).filter((entry) => entry.conflictAt);
  const result = [];
  for (const entry of entries) {
    const row = sync.rowsOwner === owner ? sync.rows.get(entry.id) : null;
    if (!row) continue;
    const met = await meet(entry, row, owner);
    if (met.action !== 'conflict') continue;
    result.push({ id: entry.id, kind: entry.kind, fields: met.fields, mine: met.mine, theirs: met.theirs });
  }
  return result;
}

// Settles one clash with the user's choice ("mine" or "theirs") and synchronises.
export async function resolveConflict(id, choice) {
  const owner = sessionUser();
  if (!owner || currentOwner() !== owner) return false;
  const entry = (await pendingChanges(owner, { includeConflicts: true })).find((e) => e.id === id && e.conflictAt);
  const row = sync.rowsOwner === owner ? sync.rows.get(id) : null;
  if (!entry || !row) return false;
  const met = await meet(entry, row, owner);
  const version = met.action === 'conflict' ? (choice === 'theirs' ? met.theirs : met.mine)
    : met.action === 'send' ? met.version : versionOfRow(row);
  await takeVersion(entry, row, version, owner);
  scheduleSync();
  return true;
}
