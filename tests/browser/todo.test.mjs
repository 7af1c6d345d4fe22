// The to-do tab in Chromium on a device in New York with Pilvo's zone WIB: a task added
// for tomorrow shows only on tomorrow, stays there past New York's midnight and a reload;
// refusals, one task for a double press, ticking and reopening, moving a task to another
// day and deleting it; typed markup is shown as text.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { at, formError, ready, storedItems, toast, usePilvo } from '../helpers/pilvo-page.mjs';

const pilvo = usePilvo();

const QUIET = { 'pilvo-ui-motion': 'off', 'pilvo-time-zone': 'Asia/Jakarta' };
// 23:30 on Wednesday 18 March in New York: already 10:30 on Thursday 19 March in WIB.
const NOW = at('2026-03-18 23:30', '-04:00');
const TITLE = '  bayar   <b>listrik</b>  & "air" ';
const KEPT = 'bayar <b>listrik</b> & "air"';

const todoView = (page) => page.evaluate(() => {
  const shown = (id) => !document.getElementById(id).hidden;
  const rows = (id) => [...document.querySelectorAll(`#${id} .todo-row`)].map((row) => [
    row.querySelector('[data-todo-check]').getAttribute('aria-label'),
    row.querySelector('[data-todo-check]').getAttribute('aria-checked'),
    row.querySelector('.goal-step-title').textContent,
    row.querySelector('[data-todo-options]').getAttribute('aria-label'),
  ]);
  return {
    day: document.getElementById('todoDate').value,
    heading: document.getElementById('todoDayHeading').textContent,
    count: document.getElementById('todoCount').textContent,
    status: document.getElementById('todoStatus').textContent,
    empty: shown('todoEmpty') ? document.getElementById('todoEmpty').textContent : null,
    open: shown('todoActiveSection') ? rows('todoActiveList') : null,
    done: shown('todoDoneSection') ? rows('todoDoneList') : null,
  };
});

const focused = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.getAttribute('aria-label'));
const tasks = async (page) => (await storedItems(page)).filter((item) => item.kind === 'todo');

test('a task added for tomorrow shows only on tomorrow, past New York\'s midnight and after a reload', async () => {
  const { context, page, errors } = await pilvo.open({ now: NOW, timezoneId: 'America/New_York', storage: QUIET });
  try {
    await page.click('#tab-todo');
    assert.deepEqual(await todoView(page), {
      day: '2026-03-19', heading: 'Kamis, 19 Maret 2026', count: '0 dari 0 selesai', status: '',
      empty: 'Belum ada tugas untuk Kamis, 19 Maret 2026.', open: null, done: null,
    });

    // A title of spaces and one of 161 characters are refused; the field keeps them.
    await page.fill('#todoTitle', '   ');
    await page.press('#todoTitle', 'Enter');
    assert.equal((await todoView(page)).status, 'Isi tugas maksimal 160 karakter.');
    assert.equal(await focused(page), 'todoTitle');
    await page.evaluate(() => {
      document.getElementById('todoTitle').value = 'x'.repeat(161);
      document.getElementById('todoAdd').requestSubmit();
    });
    assert.equal((await todoView(page)).status, 'Isi tugas maksimal 160 karakter.');
    assert.equal((await page.inputValue('#todoTitle')).length, 161);

    // Tomorrow: a change of day clears the status; two presses add one task.
    await page.click('#todoNext');
    assert.deepEqual(await todoView(page), {
      day: '2026-03-20', heading: 'Jumat, 20 Maret 2026', count: '0 dari 0 selesai', status: '',
      empty: 'Belum ada tugas untuk Jumat, 20 Maret 2026.', open: null, done: null,
    });
    await page.fill('#todoTitle', TITLE);
    await page.evaluate(() => {
      const form = document.getElementById('todoAdd');
      form.requestSubmit();
      form.requestSubmit();
    });
    await page.waitForSelector('#todoActiveList .todo-row');
    assert.deepEqual(await todoView(page), {
      day: '2026-03-20', heading: 'Jumat, 20 Maret 2026', count: '0 dari 1 selesai', status: 'Tugas ditambahkan.',
      empty: null, open: [[`Tandai selesai: ${KEPT}`, 'false', KEPT, `Opsi tugas ${KEPT}`]], done: null,
    });
    assert.equal(await page.inputValue('#todoTitle'), '');
    assert.equal(await focused(page), 'todoTitle');
    const [task] = await tasks(page);
    assert.deepEqual([(await tasks(page)).length, task.title, task.day, task.done, task.completedAt], [1, KEPT, '2026-03-20', false, null]);

    // Today has nothing; midnight comes in New York, WIB is still on the 19th.
    await page.click('#todoToday');
    assert.equal((await todoView(page)).empty, 'Belum ada tugas untuk Kamis, 19 Maret 2026.');
    await page.clock.pauseAt(at('2026-03-19 00:30', '-04:00'));
    await page.clock.runFor(61_000);
    assert.deepEqual([(await todoView(page)).day, (await todoView(page)).open], ['2026-03-19', null]);

    // After a reload the list opens on today again; the task waits on tomorrow.
    await page.reload();
    await ready(page);
    await page.click('#tab-todo');
    assert.deepEqual([(await todoView(page)).day, (await todoView(page)).open], ['2026-03-19', null]);
    await page.fill('#todoDate', '2026-03-20');
    assert.deepEqual((await todoView(page)).open.map((row) => row[2]), [KEPT]);
    // An emptied date field goes back to today.
    await page.fill('#todoDate', '');
    assert.equal((await todoView(page)).day, '2026-03-19');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('ticking and reopening, moving a task to another day and deleting it', async () => {
  const { context, page, errors } = await pilvo.open({ now: NOW, timezoneId: 'America/New_York', storage: QUIET });
  try {
    await page.click('#tab-todo');
    for (const title of ['beli susu', 'jemput adik', TITLE]) {
      await page.fill('#todoTitle', title);
      await page.press('#todoTitle', 'Enter');
      await page.waitForFunction((count) => document.querySelectorAll('#todoActiveList .todo-row').length === count, ['beli susu', 'jemput adik', TITLE].indexOf(title) + 1);
      await page.clock.runFor(1000);
    }
    await page.click('[aria-label="Tandai selesai: jemput adik"]');
    await page.waitForSelector('#todoDoneList .todo-row');
    let view = await todoView(page);
    assert.deepEqual([view.count, view.status, view.open.map((row) => row[2]), view.done], ['1 dari 3 selesai', 'Tugas selesai.', ['beli susu', KEPT],
      [['Tandai belum selesai: jemput adik', 'true', 'jemput adik', 'Opsi tugas jemput adik']]]);
    assert.equal(await focused(page), 'Tandai belum selesai: jemput adik');
    let stored = (await tasks(page)).find((item) => item.title === 'jemput adik');
    assert.deepEqual([stored.done, stored.completedAt, stored.version], [true, new Date(await page.evaluate(() => Date.now())).toISOString(), 2]);

    // Reopened: back among the open ones in its creation order, the completion time cleared.
    await page.click('[aria-label="Tandai belum selesai: jemput adik"]');
    await page.waitForSelector('#todoDoneSection', { state: 'hidden' });
    view = await todoView(page);
    assert.deepEqual([view.status, view.open.map((row) => row[2])], ['Tugas belum selesai.', ['beli susu', 'jemput adik', KEPT]]);
    stored = (await tasks(page)).find((item) => item.title === 'jemput adik');
    assert.deepEqual([stored.done, stored.completedAt, stored.version], [false, null, 3]);

    // Options: the title shown literally; "Ubah" moves the task to the 25th and the view follows.
    await page.click(`[aria-label='Opsi tugas ${KEPT}']`);
    assert.deepEqual(await page.evaluate(() => [
      document.getElementById('detailTitle').textContent,
      document.getElementById('detailSubtitle').textContent,
      document.getElementById('detailBody').textContent,
      [...document.querySelectorAll('#detailActions button')].map((button) => button.textContent),
    ]), [KEPT, 'Kamis, 19 Maret 2026', 'Belum selesai', ['Ubah', 'Hapus']]);
    await page.click('#detailActions button:text-is("Ubah")');
    // Each action's dialog opens on the next frame, which the paused clock must pass.
    await page.clock.runFor(20);
    await page.waitForSelector('#appDialog[open]');
    assert.deepEqual(await page.evaluate(() => ({
      title: document.getElementById('dialogTitle').textContent,
      description: document.getElementById('dialogDescription').textContent,
      values: Object.fromEntries(new FormData(document.getElementById('dialogForm'))),
    })), { title: 'Ubah tugas', description: 'Perbarui nama atau pindahkan ke hari lain.', values: { title: KEPT, day: '2026-03-19' } });
    await page.fill('#field-title', '   ');
    await page.click('#dialogSave');
    // A title of spaces passes the browser's own check; the form refuses it and stays open.
    assert.equal(await formError(page), 'Isi nama dan tanggal tugas yang valid.');
    await page.fill('#field-title', '  bayar  listrik ');
    await page.fill('#field-day', '2026-03-25');
    await page.click('#dialogSave');
    await page.waitForSelector('#appDialog', { state: 'hidden' });
    assert.equal(await toast(page), 'Tugas diperbarui.');
    view = await todoView(page);
    assert.deepEqual([view.day, view.heading, view.open.map((row) => row[2])], ['2026-03-25', 'Rabu, 25 Maret 2026', ['bayar listrik']]);

    // Deleting asks first; "Batal" keeps the task.
    await page.click('[aria-label="Opsi tugas bayar listrik"]');
    await page.click('#detailActions button:text-is("Hapus")');
    await page.clock.runFor(20);
    await page.waitForSelector('#detailTitle:text-is("Hapus tugas?")');
    assert.deepEqual(await page.evaluate(() => [document.getElementById('detailSubtitle').textContent, document.getElementById('detailBody').textContent]),
      ['bayar listrik', 'Tugas ini akan dihapus dari daftar.']);
    await page.click('#detailActions button:text-is("Batal")');
    assert.equal((await tasks(page)).length, 3);
    await page.click('[aria-label="Opsi tugas bayar listrik"]');
    await page.click('#detailActions button:text-is("Hapus")');
    await page.clock.runFor(20);
    await page.waitForSelector('#detailTitle:text-is("Hapus tugas?")');
    await page.click('#detailActions button:text-is("Hapus tugas")');
    await page.waitForSelector('#todoEmpty:not([hidden])');
    assert.equal(await toast(page), 'Tugas dihapus.');
    assert.deepEqual((await tasks(page)).map((item) => item.title).sort(), ['beli susu', 'jemput adik']);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
