// Attachment files in Chromium against `pilvo cloud-dev`: a synchronisation
// run uploads an attachment item's file to the private bucket and records it
// in `attachments`, telling how much of it has gone. Files travel one way only. The route in between plays the
// network, so uploads can fail the way they fail for users.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { callPage, cloudStage, cloudStateOf, openCloudPilvo, queueOf, shownItems, syncOnce, waitForCloudState } from '../helpers/cloud-page.mjs';

const PASSWORD = 'rahasia-123';
const UPLOAD_FAILED = 'Berkas belum berhasil disinkronkan. Data lainnya tetap aman.';
const BUCKET_PATH = '/storage/v1/object/pilvo-private/';
// Record changes go up one per call or in batches; both count.
const RECORD_CHANGES = /\/rest\/v1\/rpc\/apply_record_changes?$/;

let browser;
let server;
let dev;
let api;
let accounts = 0;

cloudStage((stage) => ({ browser, server, dev, api } = stage));

// A fresh account (with a token of its own for reading the server back) and
// `count` pages, none signed in yet.
async function withAccount(count, run) {
  accounts += 1;
  const email = `berkas${accounts}@contoh.id`;
  const answer = await api.signUp(email, PASSWORD);
  assert.equal(answer.status, 200, answer.text);
  const account = { email, id: answer.json.user.id, token: answer.json.access_token };
  const devices = [];
  try {
    for (let i = 0; i < count; i += 1) devices.push(await openCloudPilvo(browser, server, dev));
    await run(account, ...devices);
    for (const device of devices) assert.deepEqual(device.errors.map(String), []);
  } finally {
    for (const device of devices) await device.context.close();
  }
}

const signIn = (page, account) => callPage(page, 'cloud', 'signIn', account.email, PASSWORD);

// Bytes that text decoding, truncation or reordering on the way would not leave intact.
function fileBytes(size, seed) {
  const bytes = new Uint8Array(size);
  let state = seed;
  for (let i = 0; i < size; i += 1) {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    bytes[i] = state >>> 24;
  }
  return bytes;
}

// Saves an item through the page's store. With `file`, the item holds it as its `blob`
// (a File when it has a name, as the attach field gives it, else a bare Blob).
const saveItem = (page, fields, file = null) => page.evaluate(async ([f, data]) => {
  const db = await import(`/db.js${new URL(document.querySelector('script[type="module"]').src).search}`);
  const draft = { ...f };
  if (data) {
    const bytes = new Uint8Array(data.bytes);
    draft.blob = data.name ? new File([bytes], data.name, { type: data.type }) : new Blob([bytes], { type: data.type });
  }
  return (await db.saveItem(db.createItem(draft))).id;
}, [fields, file && { ...file, bytes: Array.from(file.bytes) }]);

// Saves an attachment item as the attach field does: its name and its file.
const saveFile = (page, { name, type, bytes }) => saveItem(page, { type: 'attachment', ...(name === undefined ? {} : { name }) }, { name, type, bytes });

// Edits an item as the interface does: fresh updatedAt, version raised by one.
const editItem = (page, id, fields) => page.evaluate(async ([i, f]) => {
  const db = await import(`/db.js${new URL(document.querySelector('script[type="module"]').src).search}`);
  return Boolean(await db.mutateItem(i, (item) => ({ ...item, ...f, updatedAt: new Date().toISOString(), version: (item.version ?? 1) + 1 })));
}, [id, fields]);

// The page's own copy of an item, with its file read back as bytes.
const localItem = (page, id) => page.evaluate(async (i) => {
  const db = await import(`/db.js${new URL(document.querySelector('script[type="module"]').src).search}`);
  const item = await db.ownedItem(i);
  if (!item) return null;
  const { blob, ...rest } = item;
  return {
    ...rest,
    hasBlob: blob != null,
    file: blob ? { type: blob.type, bytes: Array.from(new Uint8Array(await blob.arrayBuffer())) } : null,
  };
}, id);

const serverRows = async (account) => Object.fromEntries((await api.readAll(account.token)).json.map((row) => [row.id, row]));

async function attachmentRows(account) {
  const answer = await api.readAttachments(account.token);
  assert.equal(answer.status, 200, answer.text);
  return answer.json.map((row) => ({ ...row, size_bytes: Number(row.size_bytes) }));
}

const uploads = (net) => net.requests.filter((r) => r.method === 'POST' && r.path.startsWith(BUCKET_PATH)).map((r) => r.path);
const recordChanges = (net) => net.requests.filter((r) => r.method === 'POST' && RECORD_CHANGES.test(r.path)).length;

// The object at `path` holds exactly `bytes` of `type`.
async function assertStored(account, path, type, bytes, label = path) {
  const stored = await api.readFile(account.token, path);
  assert.equal(stored.status, 200, `${label}: ${new TextDecoder().decode(stored.bytes)}`);
  assert.equal(stored.type, type, label);
  assert.deepEqual(stored.bytes, bytes, label);
}

describe('a file goes up with its item', () => {
  test('the file lands in <user>/<record>/<name> with its attachments row; the item keeps its file', () => withAccount(1, async (account, { page, net }) => {
    await signIn(page, account);
    const bytes = fileBytes(96 * 1024, 7);
    const id = await saveFile(page, { name: 'struk-belanja.png', type: 'image/png', bytes });
    assert.equal((await localItem(page, id)).syncStatus, 'pending');
    assert.equal(await syncOnce(page, net), true);

    const path = `${account.id}/${id}/struk-belanja.png`;
    await assertStored(account, path, 'image/png', bytes);
    assert.deepEqual(await attachmentRows(account), [
      { id, record_id: id, storage_path: path, file_name: 'struk-belanja.png', mime_type: 'image/png', size_bytes: bytes.length },
    ]);
    const row = (await serverRows(account))[id];
    assert.equal(row.kind, 'attachment');
    assert.equal(row.revision, 1);
    assert.equal(row.payload.name, 'struk-belanja.png');
    assert.equal('blob' in row.payload, false, 'the file never travels inside the record');

    const local = await localItem(page, id);
    assert.equal(local.syncStatus, 'file-synced');
    assert.equal(local.cloudRevision, 1);
    assert.deepEqual(local.file, { type: 'image/png', bytes: Array.from(bytes) });
    assert.deepEqual(await queueOf(page), []);

    // Settled: a later run sends the file again only when the item changes.
    assert.equal(await syncOnce(page, net), true);
    assert.deepEqual(uploads(net), [`${BUCKET_PATH}${account.id}/${id}/struk-belanja.png`]);
  }));

  test('file names: "/" becomes "-", no name is "dokumen", spaces and non-ASCII are encoded only on the wire', () => withAccount(1, async (account, { page, net }) => {
    const cases = [
      { title: 'slashes', name: 'struk/maret/2026.jpg', stored: 'struk-maret-2026.jpg', type: 'image/jpeg' },
      { title: 'no name', name: undefined, stored: 'dokumen', type: 'application/pdf' },
      { title: 'empty name', name: '', stored: 'dokumen', type: 'text/plain' },
      { title: 'spaces and non-ASCII', name: 'Kuitansi Bu Siti — Désember (lunas).pdf', stored: 'Kuitansi Bu Siti — Désember (lunas).pdf', type: 'application/pdf' },
      { title: 'URL characters', name: 'diskon 50% #2?+.txt', stored: 'diskon 50% #2?+.txt', type: 'text/plain' },
    ];
    await signIn(page, account);
    for (const [index, c] of cases.entries()) {
      c.bytes = fileBytes(1024 + index, 100 + index);
      c.id = await saveFile(page, c);
    }
    assert.equal(await syncOnce(page, net), true, JSON.stringify(await cloudStateOf(page)));

    const rows = await attachmentRows(account);
    const sent = uploads(net);
    for (const c of cases) {
      const path = `${account.id}/${c.id}/${c.stored}`;
      assert.ok(sent.includes(`${BUCKET_PATH}${account.id}/${c.id}/${encodeURIComponent(c.stored)}`), `${c.title}: sent as ${JSON.stringify(sent)}`);
      const row = rows.find((r) => r.id === c.id);
      assert.deepEqual(row, { id: c.id, record_id: c.id, storage_path: path, file_name: c.stored, mime_type: c.type, size_bytes: c.bytes.length }, c.title);
      await assertStored(account, row.storage_path, c.type, c.bytes, c.title);
      assert.equal((await localItem(page, c.id)).syncStatus, 'file-synced', c.title);
    }
    assert.equal(rows.length, cases.length);
  }));
});

describe('a failed upload', () => {
  const storagePost = (request, url) => request.method() === 'POST' && url.pathname.startsWith(BUCKET_PATH);
  const attachmentsPost = (request, url) => request.method() === 'POST' && url.pathname === '/rest/v1/attachments';
  // Each case: what goes wrong on the first run; every one fails the run with the upload message.
  const cases = [
    { title: 'the storage answers 500', action: 500, match: storagePost, fileKept: false },
    { title: 'the upload is dropped on the way', action: 'drop', match: storagePost, fileKept: false },
    { title: 'the attachments row is refused after the file went up', action: 500, match: attachmentsPost, fileKept: true },
  ];
  for (const c of cases) {
    test(`${c.title}: the other items go up, the file waits and goes up with the next run without a second record change`, () => withAccount(1, async (account, { page, net }) => {
      await signIn(page, account);
      const bytes = fileBytes(20_000, 3);
      const fileId = await saveFile(page, { name: 'nota.jpg', type: 'image/jpeg', bytes });
      const todoId = await saveItem(page, { type: 'todo', title: 'bayar listrik', day: '2026-12-16', done: false });
      net.fail(c.action, c.match);

      assert.equal(await syncOnce(page, net), false);
      assert.deepEqual(await cloudStateOf(page), { state: 'sync-error', error: UPLOAD_FAILED, user: account.email, conflicts: 0 });
      assert.equal(await page.textContent('#connectionText'), 'Catatan tertunda');
      assert.equal((await serverRows(account))[todoId]?.payload.title, 'bayar listrik');
      assert.equal((await localItem(page, todoId)).syncStatus, 'synced');
      assert.deepEqual((await queueOf(page)).map((entry) => [entry.id, entry.hasLocalFile]), [[fileId, true]]);
      const waiting = await localItem(page, fileId);
      assert.equal(waiting.syncStatus, 'pending');
      assert.deepEqual(waiting.file.bytes, Array.from(bytes));
      assert.deepEqual(await attachmentRows(account), []);
      assert.equal((await api.readFile(account.token, `${account.id}/${fileId}/nota.jpg`)).status, c.fileKept ? 200 : 404);

      const changesBefore = recordChanges(net);
      assert.equal(await syncOnce(page, net), true);
      assert.equal(recordChanges(net), changesBefore, 'the record change was applied once; only the file was missing');
      assert.equal((await cloudStateOf(page)).state, 'synced');
      assert.equal(await page.textContent('#connectionText'), 'Pilvo aktif');
      await assertStored(account, `${account.id}/${fileId}/nota.jpg`, 'image/jpeg', bytes);
      assert.equal((await attachmentRows(account)).length, 1);
      const row = (await serverRows(account))[fileId];
      const local = await localItem(page, fileId);
      assert.equal(row.revision, 1);
      assert.equal(row.operation_id, local.operationId);
      assert.equal(local.syncStatus, 'file-synced');
      assert.equal(local.cloudRevision, 1);
      assert.deepEqual(local.file.bytes, Array.from(bytes));
      assert.deepEqual(await queueOf(page), []);
    }));
  }
});

describe('files travel one way', () => {
  test('a second device receives the item without its file and uploads nothing', () => withAccount(2, async (account, writer, reader) => {
    await signIn(writer.page, account);
    const bytes = fileBytes(4096, 11);
    const id = await saveFile(writer.page, { name: 'ktp.jpg', type: 'image/jpeg', bytes });
    assert.equal(await syncOnce(writer.page, writer.net), true);

    await signIn(reader.page, account);
    assert.equal(await syncOnce(reader.page, reader.net), true);
    const received = await localItem(reader.page, id);
    assert.equal(received.kind, 'attachment');
    assert.equal(received.name, 'ktp.jpg');
    assert.equal(received.hasBlob, false);
    assert.equal(received.syncStatus, 'synced');
    assert.deepEqual(uploads(reader.net), []);
    assert.deepEqual(await queueOf(reader.page), []);
    await assertStored(account, `${account.id}/${id}/ktp.jpg`, 'image/jpeg', bytes);
    assert.equal((await attachmentRows(account)).length, 1);
  }));

  // The device holding the file renames the item after the other device renamed it too
  // (or only saves it again). Each case: what the holder does, the choice it makes in the
  // review (none when the edits merge by themselves), the name the item ends with, and
  // whether the file goes up again under that name.
  const clashes = [
    { title: 'the other device\'s name is chosen', edit: { name: 'nota-laptop.jpg' }, choice: 'theirs', name: 'nota-hp.jpg' },
    { title: 'this device\'s name is chosen', edit: { name: 'nota-laptop.jpg' }, choice: 'mine', name: 'nota-laptop.jpg', sentAgain: true },
    { title: 'this device only saved it again', edit: {}, choice: null, name: 'nota-hp.jpg' },
  ];
  for (const c of clashes) {
    test(`two devices edit a file's item, ${c.title}: the device holding the file keeps it`, () => withAccount(2, async (account, holder, other) => {
      await signIn(holder.page, account);
      const bytes = fileBytes(3000, 13);
      const id = await saveFile(holder.page, { name: 'nota.jpg', type: 'image/jpeg', bytes });
      assert.equal(await syncOnce(holder.page, holder.net), true);
      await signIn(other.page, account);
      await editItem(other.page, id, { name: 'nota-hp.jpg' });
      assert.equal(await syncOnce(other.page, other.net), true);

      await editItem(holder.page, id, c.edit);
      await syncOnce(holder.page, holder.net);
      if (c.choice) {
        assert.equal(await callPage(holder.page, 'cloud', 'resolveConflict', id, c.choice), true);
        assert.equal(await syncOnce(holder.page, holder.net), true);
      }
      const kept = await localItem(holder.page, id);
      assert.equal(kept.name, c.name);
      assert.deepEqual(await queueOf(holder.page), []);
      assert.equal(kept.hasBlob, true, 'the only copy of the file stays on the device');
      assert.deepEqual(kept.file.bytes, Array.from(bytes));
      // A name chosen here goes up with the file under it.
      if (c.sentAgain) await assertStored(account, `${account.id}/${id}/${c.name}`, 'image/jpeg', bytes);
    }));
  }

  // Each case: whether the item's file went up before the item was deleted.
  const deletions = [
    { title: 'an item deleted after its file went up', syncedFirst: true },
    { title: 'an item deleted before it was ever sent', syncedFirst: false },
  ];
  for (const c of deletions) {
    test(`${c.title}: the deletion uploads nothing`, () => withAccount(1, async (account, { page, net }) => {
      await signIn(page, account);
      const id = await saveFile(page, { name: 'lama.pdf', type: 'application/pdf', bytes: fileBytes(2048, 5) });
      if (c.syncedFirst) assert.equal(await syncOnce(page, net), true);
      const sent = uploads(net).length;
      await callPage(page, 'db', 'deleteItem', id);
      assert.notEqual((await queueOf(page))[0].deletedAt, null);

      assert.equal(await syncOnce(page, net), true, JSON.stringify(await cloudStateOf(page)));
      assert.equal(uploads(net).length, sent);
      assert.notEqual((await serverRows(account))[id].deleted_at, null);
      assert.equal(await localItem(page, id), null);
      assert.deepEqual(await queueOf(page), []);
      if (!c.syncedFirst) {
        assert.deepEqual(await attachmentRows(account), []);
        assert.equal((await api.readFile(account.token, `${account.id}/${id}/lama.pdf`)).status, 404);
      }
    }));
  }
});

describe('a schedule\'s files', () => {
  test('chosen in the editor, previewed on the device, go up with their progress in bytes shown', () => withAccount(1, async (account, { page, net }) => {
    await page.evaluate(() => {
      window.uploads = [];
      // The indicator has drawn each step by the time this later listener hears it.
      window.addEventListener('pilvo:file-upload', (event) => window.uploads.push({
        ...event.detail,
        shown: document.getElementById('connectionText').textContent,
        strip: document.getElementById('uploadStatus').hidden ? null
          : [...document.querySelectorAll('#uploadStatus strong, #uploadStatus span')].map((part) => part.textContent),
      }));
    });
    const plan = { name: 'denah.png', mimeType: 'image/png', buffer: Buffer.from(fileBytes(300 * 1024, 17)) };
    const agenda = { name: 'agenda.pdf', mimeType: 'application/pdf', buffer: Buffer.from(fileBytes(40 * 1024, 19)) };
    await page.click('#addSchedule');
    await page.selectOption('#field-activity', 'meeting');
    await page.setInputFiles('#dialogFields input[name="attachments"]', [plan, agenda]);
    await page.click('#dialogSave');
    await page.waitForFunction(() => !document.getElementById('appDialog').open);
    const [schedule] = Object.values(await shownItems(page)).filter((item) => item.kind === 'reminder');
    assert.deepEqual(schedule.attachments.map((reference) => [reference.name, reference.size]), [['denah.png', 300 * 1024], ['agenda.pdf', 40 * 1024]]);
    await page.click('#reminderList [aria-label="Rincian Rapat"]');
    await page.click('#detailBody [aria-label="Buka agenda.pdf"]');
    await page.waitForSelector('#detailDialog iframe.attachment-frame');
    await page.click('#detailDialog [data-dialog-close]');

    // Signing in takes the device's records into the account and sends them, files too.
    await signIn(page, account);
    await waitForCloudState(page, 'synced');
    const reports = await page.evaluate(() => window.uploads);
    for (const { reference, bytes, type } of [
      { reference: schedule.attachments[0], bytes: plan.buffer, type: 'image/png' },
      { reference: schedule.attachments[1], bytes: agenda.buffer, type: 'application/pdf' },
    ]) {
      const steps = reports.filter((report) => report.id === reference.id);
      assert.ok(steps.length >= 2, `${reference.name}: ${JSON.stringify(steps)}`);
      assert.ok(steps.every((step) => step.total === bytes.length), `${reference.name}: the total is the file's size`);
      const loaded = steps.map((step) => step.loaded);
      assert.deepEqual(loaded, [...loaded].sort((a, b) => a - b), `${reference.name}: bytes sent only grow`);
      assert.deepEqual(steps[0], {
        id: reference.id, name: reference.name, loaded: 0, total: bytes.length, done: false,
        shown: 'Mengunggah · 0%', strip: [`Mengunggah ${reference.name}`, `0 B dari ${reference.name === 'denah.png' ? '300 KB' : '40 KB'}`],
      });
      for (const step of steps.filter((s) => !s.done)) assert.equal(step.shown, `Mengunggah · ${Math.floor((step.loaded / step.total) * 100)}%`);
      assert.deepEqual([steps.at(-1).done, steps.at(-1).loaded, steps.at(-1).strip], [true, bytes.length, null], `${reference.name}: it ends with the whole file sent`);
      await assertStored(account, `${account.id}/${reference.id}/${reference.name}`, type, Uint8Array.from(bytes));
    }
    assert.equal(await page.textContent('#connectionText'), 'Pilvo aktif');
    assert.deepEqual(uploads(net).length, 2);
  }));
});

describe('a photo chosen in the conversation before signing in', () => {
  test('waits on the device, is read once the user signs in, and its expense belongs to the account', () => withAccount(1, async (account, { page }) => {
    // As in the Android host: the document path is the hosted function's, which needs an account.
    await page.context().addInitScript('window.PilvoNativeVoice = {};');
    await page.reload();
    await page.waitForFunction(() => window.__PILVO_APP_READY === true);
    const today = new Date(Date.now() + 7 * 3600_000).toISOString().slice(0, 10);
    const asked = [];
    await page.context().route('**/functions/v1/pilvo-api/document', async (route) => {
      const cors = { 'access-control-allow-origin': '*', 'access-control-allow-headers': 'authorization, apikey, content-type', 'access-control-allow-methods': 'POST' };
      if (route.request().method() === 'OPTIONS') return route.fulfill({ status: 204, headers: cors });
      asked.push(route.request().headers().authorization ?? null);
      return route.fulfill({
        status: 200, headers: cors, contentType: 'application/json',
        body: JSON.stringify({ documentType: 'receipt', merchant: 'Apotek Sehat', amountIdr: 64000, date: today, text: 'APOTEK SEHAT\nTOTAL 64.000' }),
      });
    });
    const status = () => page.textContent('#chatAttachmentPanel [data-panel="status"]');
    await page.setInputFiles('#chatAttachment', [{ name: 'struk-apotek.jpg', mimeType: 'image/jpeg', buffer: Buffer.from(fileBytes(5000, 23)) }]);
    await page.waitForFunction(() => document.getElementById('chatAttachmentPanel').dataset.state === 'needs-account');
    assert.equal(await status(), 'Foto aman di perangkat. Masuk Pilvo untuk membaca isinya.');
    assert.equal(await page.textContent('#chatAttachmentPanel [data-panel="read"]'), 'Masuk untuk membaca');
    assert.deepEqual(asked, []);

    await signIn(page, account);
    await page.waitForFunction(() => document.querySelector('#chatAttachmentPanel [data-panel="status"]').textContent.startsWith('Pengeluaran tersimpan'));
    assert.equal(await status(), 'Pengeluaran tersimpan · Kesehatan · Rp\u00a064.000');
    assert.equal(asked.length, 1);
    assert.match(asked[0], /^Bearer /);
    const [expense] = Object.values(await shownItems(page)).filter((item) => item.kind === 'finance');
    assert.equal(expense.amountIdr, 64000);
    assert.equal(expense.ownerId, account.id);
    const job = await page.evaluate(async () => {
      const jobs = await import(`/document-jobs.js${new URL(document.querySelector('script[type="module"]').src).search}`);
      return [await jobs.documentJob('get'), await jobs.documentJob('get', null, { owner: null })];
    });
    assert.deepEqual(job, [null, null], 'the photo left the slot it waited in and the account\'s once saved');
  }));
});
