// Files a schedule carries, in Chromium: the attach field's count and limits,
// the files stored with the schedule in one write, its details listing them,
// the preview of an image, a PDF and a file this device does not hold, and the
// copy of a large photo that is sent for reading, and the upload that reports
// how much of its body has gone.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { at, formError, seed, storedItems, usePilvo } from '../helpers/pilvo-page.mjs';

const pilvo = usePilvo();
const QUIET = { 'pilvo-ui-motion': 'off' };
const NOW = at('2026-12-15 08:00');
const MIB = 1024 * 1024;

const file = (name, mimeType, size, fill = 0x41) => ({ name, mimeType, buffer: Buffer.alloc(size, fill) });
const kinds = async (page, kind) => (await storedItems(page)).filter((item) => item.kind === kind);

// A real PNG drawn in the page, so its preview shows a picture.
async function png(page, name) {
  const data = await page.evaluate(async () => {
    const canvas = document.createElement('canvas');
    canvas.width = 120;
    canvas.height = 80;
    const context = canvas.getContext('2d');
    context.fillStyle = '#0064ff';
    context.fillRect(0, 0, 120, 80);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    return Array.from(new Uint8Array(await blob.arrayBuffer()));
  });
  return { name, mimeType: 'image/png', buffer: Buffer.from(data) };
}

const count = (page) => page.textContent('#dialogFields [data-attachment-count]');
const dialogClosed = (page) => page.waitForFunction(() => !document.getElementById('appDialog').open);

async function openDetails(page, title) {
  await page.click(`#reminderList [aria-label="Rincian ${title}"]`);
  await page.waitForSelector('#detailDialog[open]');
}

test('a schedule carries its files: counted when chosen, stored with it, listed in its details and previewed', async () => {
  const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
  const picture = await png(page, 'denah-ruang.png');
  const agenda = file('agenda rapat.pdf', 'application/pdf', 2048, 0x25);

  await page.click('#addSchedule');
  await page.selectOption('#field-activity', 'meeting');
  await page.fill('#field-time', '10:00');
  assert.equal(await count(page), 'Belum ada berkas');
  assert.equal(await page.textContent('#attachmentsHint'), 'Maksimal 5 berkas, total 10 MB.');
  await page.setInputFiles('#dialogFields input[name="attachments"]', [picture, agenda]);
  assert.equal(await count(page), '2 berkas dipilih');
  await page.click('#dialogSave');
  await dialogClosed(page);

  const [schedule] = await kinds(page, 'reminder');
  const files = await kinds(page, 'attachment');
  assert.equal(files.length, 2);
  const byName = Object.fromEntries(files.map((item) => [item.name, item]));
  assert.deepEqual(schedule.attachments, [
    { id: byName['denah-ruang.png'].id, name: 'denah-ruang.png', size: picture.buffer.length },
    { id: byName['agenda rapat.pdf'].id, name: 'agenda rapat.pdf', size: 2048 },
  ]);

  await openDetails(page, 'Rapat');
  assert.deepEqual(await page.$$eval('#detailBody [data-attachment-id]', (links) => links.map((link) => [link.textContent, link.getAttribute('aria-label')])), [
    ['denah-ruang.png', 'Buka denah-ruang.png'], ['agenda rapat.pdf', 'Buka agenda rapat.pdf'],
  ]);
  await page.click('#detailBody [aria-label="Buka denah-ruang.png"] span');
  await page.waitForSelector('#detailDialog.detail-dialog-attachment .attachment-preview img');
  assert.equal(await page.textContent('#detailTitle'), 'denah-ruang.png');
  assert.equal(await page.$eval('#detailDialog .attachment-preview img', (image) => image.complete && image.naturalWidth), 120);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#detailActions button')]);
  assert.equal(download.suggestedFilename(), 'denah-ruang.png');

  await openDetails(page, 'Rapat');
  await page.click('#detailBody [aria-label="Buka agenda rapat.pdf"]');
  await page.waitForSelector('#detailDialog iframe.attachment-frame[sandbox]');
  assert.equal(await page.textContent('#detailBody .attachment-preview-note'), 'Jika pratinjau PDF tidak tampil, gunakan Unduh.');
  await page.click('#detailDialog [data-dialog-close]');

  // An edit keeps the files it had and adds the new one after them.
  await openDetails(page, 'Rapat');
  await page.click('#detailActions button:has-text("Ubah jadwal")');
  await page.waitForSelector('#appDialog[open]');
  assert.equal(await page.$$eval('#dialogFields .attachment-current [data-attachment-id]', (links) => links.length), 2);
  await page.setInputFiles('#dialogFields input[name="attachments"]', [file('catatan.txt', 'text/plain', 10)]);
  await page.click('#dialogSave');
  await dialogClosed(page);
  const [edited] = await kinds(page, 'reminder');
  assert.deepEqual(edited.attachments.map((reference) => reference.name), ['denah-ruang.png', 'agenda rapat.pdf', 'catatan.txt']);

  await openDetails(page, 'Rapat');
  await page.click('#detailBody [aria-label="Buka catatan.txt"]');
  await page.waitForFunction(() => document.querySelector('#detailBody .attachment-preview-note')?.textContent
    === 'Pratinjau jenis berkas ini tidak tersedia. Gunakan Unduh untuk membukanya.');
  assert.deepEqual(errors.map(String), []);
  await context.close();
});

test('too many files are refused before anything is stored; a file this device does not hold says so', async () => {
  const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
  // Files made in the page: megabytes need not cross from the test.
  const choose = (files) => page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const { name, type, size } of list) transfer.items.add(new File([new Uint8Array(size)], name, { type }));
    const input = document.querySelector('#dialogFields input[name="attachments"]');
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, files);
  const cases = [
    { title: 'six files', files: [1, 2, 3, 4, 5, 6].map((n) => ({ name: `f${n}.txt`, type: 'text/plain', size: 10 })) },
    { title: 'two files of 6 MB', files: ['a.pdf', 'b.pdf'].map((name) => ({ name, type: 'application/pdf', size: 6 * MIB })) },
  ];
  await page.click('#addSchedule');
  await page.selectOption('#field-activity', 'study');
  for (const c of cases) {
    await choose(c.files);
    await page.click('#dialogSave');
    assert.equal(await formError(page), 'Pilih maksimal 5 berkas dengan total 10 MB.', c.title);
    assert.deepEqual(await storedItems(page), [], c.title);
  }
  // Empty files do not count.
  await page.setInputFiles('#dialogFields input[name="attachments"]', [file('kosong.txt', 'text/plain', 0), file('isi.txt', 'text/plain', 3)]);
  await page.click('#dialogSave');
  await dialogClosed(page);
  assert.deepEqual((await kinds(page, 'reminder'))[0].attachments.map((reference) => reference.name), ['isi.txt']);

  // A schedule from another device: its file item arrived without the file.
  await seed(page, [
    { type: 'attachment', name: 'foto-ruang.jpg', fixed: { id: 'berkas-lain' } },
    { type: 'reminder', title: 'Rapat jauh', eventAt: '2026-12-15T07:00:00.000Z', attachments: [{ id: 'berkas-lain', name: 'foto-ruang.jpg', size: 900 }] },
  ]);
  await openDetails(page, 'Rapat jauh');
  await page.click('#detailBody [data-attachment-id="berkas-lain"]');
  await page.waitForFunction(() => document.getElementById('detailTitle').textContent === 'foto-ruang.jpg');
  assert.equal(await page.textContent('#detailBody .attachment-preview-note'), 'Foto belum tersedia di perangkat ini.');
  assert.deepEqual(await page.$$eval('#detailActions button', (buttons) => buttons.length), 0);
  assert.deepEqual(errors.map(String), []);
  await context.close();
});

test('a large photo is sent for reading as a smaller JPEG of at most 2048 pixels; a small one as it is', async () => {
  const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
  const sent = await page.evaluate(async () => {
    const { documentPayload } = await import(`/document-upload.js${new URL(document.querySelector('script[type="module"]').src).search}`);
    // Noise does not compress: a 4000 × 3000 PNG of it is several megabytes.
    const canvas = new OffscreenCanvas(4000, 3000);
    const context2d = canvas.getContext('2d');
    const pixels = context2d.createImageData(4000, 3000);
    let state = 7;
    for (let i = 0; i < pixels.data.length; i += 1) {
      state = (Math.imul(state, 1103515245) + 12345) >>> 0;
      pixels.data[i] = i % 4 === 3 ? 255 : state >>> 24;
    }
    context2d.putImageData(pixels, 0, 0);
    const large = new File([await canvas.convertToBlob({ type: 'image/png' })], 'besar.png', { type: 'image/png' });
    const small = new File([new Uint8Array(300_000).fill(7)], 'kecil.jpg', { type: 'image/jpeg' });
    const describe = async (payload) => {
      const bytes = Uint8Array.from(atob(payload.data), (c) => c.charCodeAt(0));
      // Bytes that are no picture (the small stand-in) have no size.
      const bitmap = await createImageBitmap(new Blob([bytes], { type: payload.mime })).catch(() => null);
      return { mime: payload.mime, size: bytes.length, width: bitmap?.width ?? null, height: bitmap?.height ?? null };
    };
    return {
      largeSize: large.size,
      large: await describe(await documentPayload(large)),
      small: await describe(await documentPayload(small)),
    };
  });
  assert.ok(sent.largeSize > 3_000_000, `the photo is large: ${sent.largeSize}`);
  assert.equal(sent.large.mime, 'image/jpeg');
  assert.deepEqual([sent.large.width, sent.large.height], [2048, 1536]);
  assert.ok(sent.large.size < sent.largeSize);
  assert.deepEqual(sent.small, { mime: 'image/jpeg', size: 300_000, width: null, height: null });
  assert.deepEqual(errors.map(String), []);
  await context.close();
});

test('an upload tells the share of its body sent and answers as fetch would; a lost connection and a cancel reject', async () => {
  const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
  const asked = [];
  await context.route('**/unggah/**', async (route) => {
    const path = new URL(route.request().url()).pathname;
    asked.push(path);
    if (path.endsWith('/putus')) return route.abort('failed');
    if (path.endsWith('/diterima')) {
      return route.fulfill({ status: 201, contentType: 'text/plain', body: `diterima ${route.request().postDataBuffer().length}` });
    }
    // The cancelled one is never answered.
    return undefined;
  });
  const outcome = await page.evaluate(async () => {
    const { uploadRequest } = await import(`/document-upload.js${new URL(document.querySelector('script[type="module"]').src).search}`);
    const failure = (promise) => promise.then(() => 'selesai', (error) => ({ name: error.name, message: error.message }));
    const fractions = [];
    const response = await uploadRequest('/unggah/diterima', { body: new Blob([new Uint8Array(2 * 1024 * 1024)]), uploadProgress: (f) => fractions.push(f) });
    const early = new AbortController();
    early.abort(new DOMException('Batal sebelum dikirim', 'AbortError'));
    const late = new AbortController();
    const pending = failure(uploadRequest('/unggah/tunggu', { body: 'isi', signal: late.signal }));
    late.abort(new DOMException('Batal di tengah jalan', 'AbortError'));
    return {
      answer: [response.status, await response.text(), response.headers.get('content-type')],
      fractions,
      lost: await failure(uploadRequest('/unggah/putus', { body: 'isi' })),
      early: await failure(uploadRequest('/unggah/awal', { body: 'isi', signal: early.signal })),
      late: await pending,
    };
  });
  assert.deepEqual(outcome.answer, [201, `diterima ${2 * 1024 * 1024}`, 'text/plain']);
  assert.ok(outcome.fractions.every((f) => f >= 0 && f <= 1), JSON.stringify(outcome.fractions));
  assert.deepEqual(outcome.fractions, [...outcome.fractions].sort((a, b) => a - b), 'the share sent only grows');
  assert.equal(outcome.fractions.at(-1), 1, 'it ends with the whole body sent');
  assert.deepEqual(outcome.lost, { name: 'TypeError', message: 'Pembaca foto tidak dapat dihubungi. Coba lagi.' });
  assert.deepEqual(outcome.early, { name: 'AbortError', message: 'Batal sebelum dikirim' });
  assert.deepEqual(outcome.late, { name: 'AbortError', message: 'Batal di tengah jalan' });
  assert.ok(!asked.includes('/unggah/awal'), 'a request cancelled before it began is never sent');
  assert.deepEqual(errors.map(String), []);
  await context.close();
});
