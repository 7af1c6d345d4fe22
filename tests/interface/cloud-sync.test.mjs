// The synchroniser against a stand-in for the cloud's REST and storage calls,
// on fake-indexeddb: what a run reports when the account changes while it
// waits on the network, and how it reads the revision of an acknowledgement.
import 'fake-indexeddb/auto';
import { after, afterEach, before, mock, test } from 'node:test';
import assert from 'node:assert/strict';

import { cloud, onCloudChange } from '../../interface/cloud-session.js';
import { listConflicts, pull, resetSyncState, resolveConflict, syncNow } from '../../interface/cloud-sync.js';
import * as db from '../../interface/db.js';

const USER = 'a1b2c3d4-0000-4000-8000-0000000000aa';
const OTHER = 'a1b2c3d4-0000-4000-8000-0000000000bb';
const TEXT = {
  pull: 'Akun berubah saat mengambil catatan. Coba sinkronkan kembali.',
  push: 'Akun berubah saat menyimpan catatan. Coba lagi.',
  unconfirmed: 'Catatan belum mendapat konfirmasi server. Perubahan tetap disimpan di perangkat.',
};

// The cloud: `rows` answers the record reads; `onCall` may act while a call is in flight
// (switch the account) and may answer it. Every call is recorded as "METHOD path".
let server;
const realFetch = globalThis.fetch;

// Files go up by XMLHttpRequest, for its upload progress: here it takes the same way as
// every other call.
class StandInRequest extends EventTarget {
  upload = new EventTarget();

  open(method, url) {
    Object.assign(this, { method, url });
  }

  setRequestHeader() {}

  getResponseHeader(name) {
    return this.response.headers.get(name);
  }

  send(body) {
    globalThis.fetch(this.url, { method: this.method, body }).then(async (response) => {
      this.response = response;
      this.status = response.status;
      this.statusText = response.statusText;
      this.responseText = await response.text();
      this.upload.dispatchEvent(new Event('load'));
      this.dispatchEvent(new Event('load'));
    }, () => this.dispatchEvent(new Event('error')));
  }
}

function answer(body, status = 200) {
  return new Response(body === undefined ? '' : JSON.stringify(body), { status, headers: { 'content-type': 'application/json' } });
}

before(() => {
  // Request time-outs are armed on every call; a paused clock keeps them from holding the run.
  mock.timers.enable({ apis: ['setTimeout'] });
  globalThis.XMLHttpRequest = StandInRequest;
  globalThis.fetch = async (url, options = {}) => {
    const { pathname, search } = new URL(url);
    const call = `${options.method ?? 'GET'} ${pathname}`;
    server.calls.push(call);
    const body = options.body && typeof options.body === 'string' ? JSON.parse(options.body) : options.body;
    const own = await server.onCall?.(call, body);
    if (own) return own;
    if (call === 'GET /rest/v1/user_records') return answer(search.includes('id=gt.') ? [] : server.rows);
    if (call === 'POST /rest/v1/rpc/apply_record_changes') {
      return answer(body.p_changes.map((change) => ({
        row: { id: change.id, operation_id: change.operation_id, kind: change.kind, payload: change.payload, revision: 1, deleted_at: null },
      })));
    }
    return answer(undefined, 201);
  };
});
after(() => {
  globalThis.fetch = realFetch;
  delete globalThis.XMLHttpRequest;
  mock.timers.reset();
});

const states = [];
onCloudChange((detail) => states.push({ state: detail.state, error: detail.error?.message }));

function deleteStore() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.deleteDatabase(db.DB_NAME);
    request.onsuccess = resolve;
    request.onerror = () => reject(request.error);
  });
}

// A fresh store and a session of USER, whose account the store shows.
async function signedIn() {
  server = { rows: [], calls: [], onCall: null };
  states.length = 0;
  resetSyncState();
  await db.configureOwner(null, { claimLocal: false });
  await deleteStore();
  cloud.config = { url: 'https://uji.supabase.co', publishableKey: 'sb_publishable_uji' };
  cloud.session = { access_token: 'token', refresh_token: 'refresh', expires_at: 4_102_444_800, user: { id: USER } };
  await db.configureOwner(USER, { claimLocal: false });
}

afterEach(async () => {
  await db.configureOwner(null, { claimLocal: false });
  cloud.session = null;
});

const switchAccount = () => db.configureOwner(OTHER, { claimLocal: false });

async function queuedFor(owner) {
  await db.configureOwner(owner, { claimLocal: false });
  return db.pendingChanges(owner, { includeConflicts: true });
}

test('an account switched while the pull waits: the pull fails with its own text', async () => {
  await signedIn();
  server.onCall = async (call) => {
    if (call === 'GET /rest/v1/user_records') await switchAccount();
  };
  await assert.rejects(pull(USER), { message: TEXT.pull });
});

test('an account switched while the run waits on the network ends the run without a message', async () => {
  const waits = [
    ['the pull', 'GET /rest/v1/user_records'],
    ['the batch of changes', 'POST /rest/v1/rpc/apply_record_changes'],
  ];
  for (const [name, during] of waits) {
    await signedIn();
    const item = await db.saveItem(db.createItem({ type: 'todo', title: 'beli beras' }));
    server.onCall = async (call) => {
      if (call === during) await switchAccount();
    };
    assert.equal(await syncNow(), false, name);
    assert.deepEqual(states, [{ state: 'syncing', error: undefined }], `${name}: nothing but the start is published`);
    const [entry] = await queuedFor(USER);
    assert.equal(entry?.id, item.id, `${name}: the change stays queued for its account`);
    assert.equal((await db.ownedItem(item.id)).syncStatus, 'pending', name);
  }
});

test('settling a clash whose file upload sees the account switch reports the store\'s text, not the pull\'s', async () => {
  await signedIn();
  const file = new Blob(['struk'], { type: 'text/plain' });
  const item = await db.saveItem({ ...db.createItem({ type: 'attachment', name: 'struk.txt', title: 'di sini' }), blob: file });
  const [entry] = await db.pendingChanges();
  // The server holds another version of the same record: the run marks the clash.
  server.rows = [{
    id: item.id, operation_id: 'lain', kind: 'attachment', revision: 1, deleted_at: null,
    payload: { ...entry.payload, title: 'di perangkat lain' },
  }];
  assert.equal(await syncNow(), false);
  assert.deepEqual(states.at(-1), { state: 'sync-error', error: 'Ada perubahan pada dua perangkat yang perlu ditinjau. Catatan di perangkat ini tetap tersimpan.' });
  assert.deepEqual((await listConflicts()).map((conflict) => conflict.fields), [['title']]);

  // Taking the server's version settles the entry, which first uploads the device's file.
  server.onCall = async (call) => {
    if (call.startsWith('POST /storage/v1/object/pilvo-private/')) await switchAccount();
  };
  await assert.rejects(resolveConflict(item.id, 'theirs'), { message: TEXT.push });
  const [kept] = await queuedFor(USER);
  assert.equal(kept?.id, item.id, 'the entry stays queued');
});

test('an acknowledgement is confirmed only by a positive whole revision', async () => {
  for (const [revision, confirmed] of [[1, true], ['7', true], [1.5, false], [0, false], ['2x', false]]) {
    await signedIn();
    await db.saveItem(db.createItem({ type: 'todo', title: 'bayar listrik' }));
    server.onCall = async (call, body) => {
      if (call !== 'POST /rest/v1/rpc/apply_record_changes') return null;
      return answer(body.p_changes.map((change) => ({
        row: { id: change.id, operation_id: change.operation_id, kind: change.kind, payload: change.payload, revision, deleted_at: null },
      })));
    };
    assert.equal(await syncNow(), confirmed, String(revision));
    assert.equal((await db.pendingChanges()).length, confirmed ? 0 : 1, String(revision));
    if (!confirmed) assert.deepEqual(states.at(-1), { state: 'sync-error', error: TEXT.unconfirmed }, String(revision));
  }
});
