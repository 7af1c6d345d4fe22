// The pull against a stand-in of the cloud's change feed, on fake-indexeddb:
// every applied change stamps its record with the account's next number, and a
// pull between full reads asks only for the numbers above its cursor. What the
// page holds must be what a full read gives.
import 'fake-indexeddb/auto';
import { after, before, beforeEach, mock, test } from 'node:test';
import assert from 'node:assert/strict';

import { cloud, onCloudChange } from '../../interface/cloud-session.js';
import { requestFullRead, resetSyncState, syncNow } from '../../interface/cloud-sync.js';
import * as db from '../../interface/db.js';

const USER = 'a1b2c3d4-0000-4000-8000-0000000000aa';
const OTHER = 'a1b2c3d4-0000-4000-8000-0000000000bb';
const MISSING = 'catatan server belum masuk ke perangkat ini. Sinkronisasi akan dicoba lagi.';
const realFetch = globalThis.fetch;

const answer = (body, status = 200) => new Response(JSON.stringify(body), { status, headers: { 'content-type': 'application/json' } });

// The server's records of USER and the feed over them. `feed: false` is a back end without
// the change numbers: any request naming them is refused as the REST layer refuses an unknown
// column. `loseAck` makes the next batch call apply its changes and lose the answer.
function standIn({ feed = true } = {}) {
  const rows = new Map();
  const operations = new Set();
  const server = { rows, calls: [], feed, seq: 0, loseAck: false };
  server.apply = (change) => {
    const stored = rows.get(change.id);
    if (operations.has(change.operation_id)) return { row: stored };
    if ((stored?.revision ?? 0) !== change.expected_revision) {
      return { error: { code: '40001', message: `revision_conflict: expected revision ${change.expected_revision}` } };
    }
    operations.add(change.operation_id);
    server.seq += 1;
    const row = {
      id: change.id, operation_id: change.operation_id, kind: change.kind, payload: change.payload,
      revision: (stored?.revision ?? 0) + 1, deleted_at: change.deleted_at, updated_at: '2026-12-16T03:00:00.000Z', change_seq: server.seq,
    };
    rows.set(change.id, row);
    return { row };
  };
  // Another device of the account changes a record.
  server.elsewhere = (id, fields, { deleted = false } = {}) => {
    const stored = rows.get(id);
    const result = server.apply({
      id, operation_id: crypto.randomUUID(), kind: 'todo', payload: { ...(stored?.payload ?? { id, kind: 'todo', type: 'todo' }), ...fields },
      expected_revision: stored?.revision ?? 0, deleted_at: deleted ? '2026-12-16T03:00:00.000Z' : null,
    });
    assert.ok(result.row);
  };
  server.read = (params) => {
    if (!server.feed && [...params.values(), ...params.keys()].some((value) => value.includes('change_seq'))) {
      return answer({ code: '42703', details: null, hint: null, message: 'column user_records.change_seq does not exist' }, 400);
    }
    let list = [...rows.values()];
    const filters = {
      kind: (row, value) => row.kind !== value.replace('neq.', ''),
      id: (row, value) => (value.startsWith('in.(') ? value.slice(4, -1).split(',').includes(row.id) : row.id > value.replace('gt.', '')),
      change_seq: (row, value) => row.change_seq > Number(value.replace('gt.', '')),
    };
    for (const [key, test] of Object.entries(filters)) if (params.has(key)) list = list.filter((row) => test(row, params.get(key)));
    const [column, direction] = (params.get('order') ?? 'id.asc').split('.');
    list.sort((a, b) => (a[column] < b[column] ? -1 : a[column] > b[column] ? 1 : 0) * (direction === 'desc' ? -1 : 1));
    const columns = params.get('select').split(',');
    return answer(list.slice(0, Math.min(1000, Number(params.get('limit') ?? 1000)))
      .map((row) => Object.fromEntries(columns.map((name) => [name, row[name]]))));
  };
  return server;
}

let server;
const states = [];
onCloudChange((detail) => states.push({ state: detail.state, changed: detail.changed, error: detail.error?.message }));

before(() => {
  mock.timers.enable({ apis: ['setTimeout'] });
  globalThis.fetch = async (url, options = {}) => {
    const { pathname, searchParams } = new URL(url);
    const call = `${options.method ?? 'GET'} ${pathname}`;
    server.calls.push(`${call}${searchParams.size ? `?${searchParams}` : ''}`);
    if (call === 'GET /rest/v1/user_records') return server.read(searchParams);
    if (call === 'POST /rest/v1/rpc/apply_record_changes') {
      const results = JSON.parse(options.body).p_changes.map(server.apply);
      if (server.loseAck) {
        server.loseAck = false;
        throw new TypeError('Failed to fetch');
      }
      return answer(results);
    }
    return answer({}, 201);
  };
});
after(() => {
  globalThis.fetch = realFetch;
  mock.timers.reset();
});

beforeEach(async () => {
  idBase += 1000;
  server = standIn();
  states.length = 0;
  await db.configureOwner(null, { claimLocal: false });
  await new Promise((resolve, reject) => {
    const request = indexedDB.deleteDatabase(db.DB_NAME);
    request.onsuccess = resolve;
    request.onerror = () => reject(request.error);
  });
  cloud.config = { url: 'https://uji.supabase.co', publishableKey: 'sb_publishable_uji' };
  cloud.session = { access_token: 'token', refresh_token: 'refresh', expires_at: 4_102_444_800, user: { id: USER } };
  // A sign-in: the first run reads every row.
  resetSyncState();
  await db.configureOwner(USER, { claimLocal: false });
});

const reads = () => server.calls.filter((call) => call.startsWith('GET /rest/v1/user_records'));
const kindOf = (call) => (call.includes('change_seq=gt') ? 'changes' : call.includes('id=in.') ? 'by id'
  : call.includes('select=change_seq&') ? 'newest number' : 'every row');

async function run(options) {
  server.calls.length = 0;
  const ok = await syncNow(options);
  return { ok, reads: reads().map(kindOf), calls: [...server.calls] };
}

// What the store holds for the account, the store's sync marks aside.
async function held() {
  return Object.fromEntries((await db.listItems()).map(({ syncStatus, ...item }) => [item.id, item]));
}

// Record ids of the running test: the bases this device keeps outlive a test's store.
let idBase = 0;
const uuid = (n) => `7c1f0b5e-0000-4000-8000-${String(idBase + n).padStart(12, '0')}`;

test('quiet runs read only the changes; edits, deletions and new records from elsewhere arrive; a full read then changes nothing', async () => {
  for (let i = 1; i <= 30; i += 1) server.elsewhere(uuid(i), { title: `tugas ${i}` });
  assert.deepEqual((await run()).reads, ['newest number', 'every row']);
  assert.equal(Object.keys(await held()).length, 30);
  assert.deepEqual(await run({ quiet: true }), { ok: true, reads: ['changes'], calls: [`GET /rest/v1/user_records?select=id%2Coperation_id%2Ckind%2Cpayload%2Crevision%2Cdeleted_at%2Cupdated_at%2Cchange_seq&kind=neq.app_pin&change_seq=gt.30&order=change_seq.asc&limit=1000`] });

  server.elsewhere(uuid(3), { title: 'diubah' });
  server.elsewhere(uuid(4), {}, { deleted: true });
  server.elsewhere(uuid(31), { title: 'baru' });
  states.length = 0;
  assert.deepEqual((await run({ quiet: true })).reads, ['changes']);
  assert.deepEqual(states.filter((s) => s.state === 'updated').map((s) => s.changed), [3]);
  const incremental = await held();
  assert.equal(incremental[uuid(3)].title, 'diubah');
  assert.equal(incremental[uuid(4)], undefined);
  assert.equal(incremental[uuid(31)].title, 'baru');

  requestFullRead();
  states.length = 0;
  assert.deepEqual((await run({ quiet: true })).reads, ['newest number', 'every row']);
  assert.deepEqual(await held(), incremental);
  assert.deepEqual(states.filter((s) => s.state === 'updated'), []);
});

test('a local change is met with its record\'s row: read by id when the record did not change lately, merged when it did', async () => {
  for (let i = 1; i <= 3; i += 1) server.elsewhere(uuid(i), { title: `tugas ${i}`, note: 'catatan' });
  await run();
  const edit = (id, fields) => db.mutateItem(id, (item) => ({ ...item, ...fields }));

  await edit(uuid(1), { title: 'di sini' });
  const quiet = await run();
  assert.equal(quiet.ok, true);
  assert.deepEqual(quiet.reads, ['changes', 'by id', 'changes']);
  assert.equal(server.rows.get(uuid(1)).payload.title, 'di sini');
  assert.equal(server.rows.get(uuid(1)).revision, 2);

  // Two devices change different fields: merged, no clash.
  await edit(uuid(2), { title: 'judul di sini' });
  server.elsewhere(uuid(2), { note: 'catatan di sana' });
  assert.equal((await run()).ok, true);
  assert.deepEqual({ title: server.rows.get(uuid(2)).payload.title, note: server.rows.get(uuid(2)).payload.note },
    { title: 'judul di sini', note: 'catatan di sana' });

  // An answer lost after the server applied the change: the next run finds the change's own
  // operation on the row and settles it without sending it again.
  await edit(uuid(3), { title: 'sekali saja' });
  server.loseAck = true;
  assert.equal((await run()).ok, false);
  const settled = await run();
  assert.equal(settled.ok, true);
  assert.equal(settled.calls.filter((call) => call.startsWith('POST')).length, 0);
  assert.equal(server.rows.get(uuid(3)).revision, 2);
  assert.deepEqual(await db.pendingChanges(), []);
});

test('a row that cannot be merged fails every later pull, as a full read would, until it is merged', async () => {
  await run();
  // The record's id is held on this device by another account's item.
  await db.configureOwner(OTHER, { claimLocal: false });
  await db.saveItem({ ...db.createItem({ type: 'todo', title: 'punya akun lain' }), id: uuid(9) });
  await db.configureOwner(USER, { claimLocal: false });
  server.elsewhere(uuid(9), { title: 'dari server' });
  server.elsewhere(uuid(10), { title: 'lain' });
  for (const options of [{}, { quiet: true }, { quiet: true }]) {
    const result = await run(options);
    assert.equal(result.ok, false);
    assert.deepEqual(result.reads, ['changes'], JSON.stringify([options, result.calls]));
    assert.equal(states.at(-1).error, `1 ${MISSING}`);
  }
  assert.equal((await held())[uuid(10)].title, 'lain');
});

// Last: the page remembers for the rest of its life that its back end has no change numbers.
test('a back end without change numbers is read in full on every pull and asked about them once', async () => {
  server = standIn({ feed: false });
  server.elsewhere(uuid(1), { title: 'satu' });
  assert.deepEqual((await run()).reads, ['newest number', 'every row']);
  server.elsewhere(uuid(1), { title: 'dua' });
  const quiet = await run({ quiet: true });
  assert.deepEqual(quiet.reads, ['every row']);
  assert.equal((await held())[uuid(1)].title, 'dua');
  await db.mutateItem(uuid(1), (item) => ({ ...item, title: 'tiga' }));
  assert.equal((await run()).ok, true);
  assert.equal(server.rows.get(uuid(1)).payload.title, 'tiga');
  assert.equal(await db.readSyncCursor(USER), null);
});
