// `pilvo cloud-dev` over real HTTP, the way the cloud module talks to the
// hosted project: accounts, the record procedure, the two reads, files, the
// access rules between two users and the fault hooks.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { startCloudDev, cloudClient } from '../helpers/cloud-dev.mjs';

let cloud;
let client;

before(async () => {
  cloud = await startCloudDev();
  client = cloudClient(cloud);
});

after(async () => {
  assert.equal(await cloud.stop(), 0);
});

const uniqueEmail = () => `u${randomUUID().slice(0, 8)}@contoh.id`;

async function account() {
  const email = uniqueEmail();
  const signedUp = await client.signUp(email, 'rahasia123');
  assert.equal(signedUp.status, 200, signedUp.text);
  return { email, session: signedUp.json, token: signedUp.json.access_token, userId: signedUp.json.user.id };
}

test('sign-up, sign-in and a refresh each give a session; a wrong password the text the client matches', async () => {
  const { email, session } = await account();
  assert.equal(session.token_type, 'bearer');
  assert.ok(session.expires_at > Date.now() / 1000 + 3500);
  assert.equal(session.user.user_metadata.display_name, 'Ani');

  const signedIn = await client.signIn(email, 'rahasia123');
  assert.equal(signedIn.status, 200);
  assert.equal(signedIn.json.user.id, session.user.id);

  const wrong = await client.signIn(email, 'bukan-sandinya');
  assert.equal(wrong.status, 400);
  assert.match(wrong.json.msg, /invalid login credentials/i);

  const refreshed = await client.refresh(signedIn.json.refresh_token);
  assert.equal(refreshed.status, 200);
  assert.notEqual(refreshed.json.refresh_token, signedIn.json.refresh_token);
  assert.equal((await client.readAll(refreshed.json.access_token)).status, 200);

  const taken = await client.signUp(email, 'rahasia123');
  assert.equal(taken.status, 422);
  assert.match(taken.json.msg, /user already registered/i);
});

test('a pushed record comes back in the read; a replay applies once; a stale revision is refused; a deletion stays as a tombstone', async () => {
  const { token } = await account();
  const id = randomUUID();
  const operationId = randomUUID();
  const created = await client.apply(token, { id, operationId, payload: { id, title: 'Rapat tim', type: 'todo' } });
  assert.equal(created.status, 200, created.text);
  assert.equal(created.json.revision, 1);

  const replay = await client.apply(token, { id, operationId, payload: { id, title: 'Rapat tim', type: 'todo' } });
  assert.equal(replay.json.revision, 1);

  const edited = await client.apply(token, { id, operationId: randomUUID(), expectedRevision: 1, payload: { id, title: 'Rapat tim jam 10' } });
  assert.equal(edited.json.revision, 2);

  const stale = await client.apply(token, { id, operationId: randomUUID(), expectedRevision: 1, payload: { id, title: 'basi' } });
  assert.equal(stale.status, 409);
  assert.equal(stale.json.code, '40001');
  assert.match(stale.json.message, /revision_conflict/i);

  const deleted = await client.apply(token, { id, operationId: randomUUID(), expectedRevision: 2, payload: { id, title: 'Rapat tim jam 10' }, deletedAt: new Date().toISOString() });
  assert.equal(deleted.json.revision, 3);

  const rows = (await client.readAll(token)).json;
  assert.deepEqual(rows.map((row) => [row.id, row.revision, row.deleted_at !== null, row.payload.title]), [[id, 3, true, 'Rapat tim jam 10']]);
  assert.deepEqual(Object.keys(rows[0]).sort(), ['deleted_at', 'id', 'kind', 'operation_id', 'payload', 'revision', 'updated_at']);
});

test('another user reads none of the first user\'s records or PIN and cannot overwrite them', async () => {
  const alice = await account();
  const bob = await account();
  const id = randomUUID();
  await client.apply(alice.token, { id, operationId: randomUUID(), payload: { title: 'milik Ani' } });
  const pin = { version: 2, salt: Buffer.alloc(16, 1).toString('base64'), hash: Buffer.alloc(32, 2).toString('base64'), iterations: 310000 };
  const pinSaved = await client.apply(alice.token, { id: '00000000-0000-4000-8000-000000000001', operationId: randomUUID(), kind: 'app_pin', payload: pin });
  assert.equal(pinSaved.status, 200, pinSaved.text);

  assert.deepEqual((await client.readAll(bob.token)).json, []);
  assert.deepEqual((await client.readPin(bob.token)).json, []);
  assert.deepEqual((await client.readPin(alice.token)).json, [{ payload: pin, revision: 1 }]);
  assert.equal((await client.apply(bob.token, { id, operationId: randomUUID(), expectedRevision: 1, payload: { title: 'dibajak' } })).status, 409);
  const direct = await client.call('PATCH', `/rest/v1/user_records?id=eq.${id}`, { token: bob.token, body: { payload: { title: 'dibajak' } } });
  assert.equal(direct.status, 403);
  assert.equal((await client.readAll(alice.token)).json[0].payload.title, 'milik Ani');
});

test('a file goes to the caller\'s folder with its attachment row; other folders are refused', async () => {
  const alice = await account();
  const bob = await account();
  const id = randomUUID();
  await client.apply(alice.token, { id, operationId: randomUUID(), kind: 'attachment', payload: { id, name: 'struk/maret.jpg' } });
  const name = 'struk-maret.jpg';
  const bytes = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3]);
  const upload = (who, folder) => client.call('POST', `/storage/v1/object/pilvo-private/${folder}/${id}/${encodeURIComponent(name)}`,
    { token: who.token, body: bytes, headers: { 'content-type': 'image/jpeg', 'x-upsert': 'true' } });
  const uploaded = await upload(alice, alice.userId);
  assert.equal(uploaded.status, 200, uploaded.text);
  assert.equal((await upload(alice, alice.userId)).status, 200, 'x-upsert replaces');
  assert.equal((await upload(bob, alice.userId)).status, 403);

  const row = { id, record_id: id, storage_path: `${alice.userId}/${id}/${name}`, file_name: name, mime_type: 'image/jpeg', size_bytes: bytes.length };
  const upserted = await client.call('POST', '/rest/v1/attachments?on_conflict=user_id,id',
    { token: alice.token, body: row, headers: { Prefer: 'resolution=merge-duplicates,return=minimal' } });
  assert.equal(upserted.status, 201, upserted.text);

  const read = await fetch(`${cloud.origin}/storage/v1/object/authenticated/pilvo-private/${alice.userId}/${id}/${name}`,
    { headers: { apikey: cloud.publishableKey, Authorization: `Bearer ${alice.token}` } });
  assert.deepEqual(new Uint8Array(await read.arrayBuffer()), bytes);
});

test('the page\'s origin may call: preflights pass without a key and every answer carries CORS headers', async () => {
  const preflight = await fetch(`${cloud.origin}/rest/v1/rpc/apply_record_change`, {
    method: 'OPTIONS',
    headers: { Origin: 'https://pilvo.app', 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'apikey,authorization,content-type' },
  });
  assert.equal(preflight.status, 204);
  assert.equal(preflight.headers.get('access-control-allow-origin'), '*');
  const noKey = await fetch(`${cloud.origin}/rest/v1/user_records`, { headers: { Origin: 'https://pilvo.app' } });
  assert.equal(noKey.status, 401);
  assert.equal(noKey.headers.get('access-control-allow-origin'), '*');
  const notDeployed = await client.call('POST', '/functions/v1/pilvo-api/chat', { body: {} });
  assert.equal(notDeployed.status, 404);
});

test('faults: a lost answer after the commit is completed by the replay, failures change nothing, the clock ends tokens', async () => {
  const { token, session } = await account();
  const id = randomUUID();
  const operationId = randomUUID();
  assert.equal((await client.hook('POST', 'faults', { kind: 'fail', path: '/rest/v1/rpc/' })).status, 201);
  assert.equal((await client.apply(token, { id, operationId })).status, 500);
  assert.deepEqual((await client.readAll(token)).json, []);

  await client.hook('POST', 'faults', { kind: 'drop-ack', path: '/rest/v1/rpc/apply_record_change' });
  assert.equal((await client.apply(token, { id, operationId })).status, 502);
  const pulled = (await client.readAll(token)).json;
  assert.equal(pulled[0].operation_id, operationId, 'the pull shows the change was applied');
  assert.equal((await client.apply(token, { id, operationId })).json.revision, 1);

  await client.hook('POST', 'clock', { advanceSeconds: 3600 });
  const expired = await client.readAll(token);
  assert.equal(expired.status, 401);
  const renewed = await client.refresh(session.refresh_token);
  assert.equal(renewed.status, 200);
  assert.equal((await client.readAll(renewed.json.access_token)).json.length, 1);
});

test('a recovery mail brings the user back with a session in the link\'s fragment', async () => {
  const { email } = await account();
  assert.equal((await client.call('POST', '/auth/v1/recover?redirect_to=' + encodeURIComponent('http://127.0.0.1:8787/?auth=recovery'), { body: { email } })).status, 200);
  const mail = (await client.hook('GET', 'mail')).json.findLast((entry) => entry.to === email);
  assert.equal(mail.purpose, 'recovery');
  const opened = await fetch(mail.link, { redirect: 'manual' });
  assert.equal(opened.status, 303);
  const location = new URL(opened.headers.get('location'));
  assert.equal(location.origin + location.pathname + location.search, 'http://127.0.0.1:8787/?auth=recovery');
  const fragment = new URLSearchParams(location.hash.slice(1));
  assert.equal(fragment.get('type'), 'recovery');
  const user = await client.call('GET', '/auth/v1/user', { token: fragment.get('access_token') });
  assert.equal(user.json.email, email);
  const updated = await client.call('PUT', '/auth/v1/user', { token: fragment.get('access_token'), body: { password: 'sandi-baru-123' } });
  assert.equal(updated.status, 200);
  assert.equal((await client.signIn(email, 'sandi-baru-123')).status, 200);
});
