// Pilvo speaking up after a quiet spell: a greeting once the user has been idle for two
// minutes, never while something is overdue, and a goal due today given by one of two
// open pages only.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { at, bubbles, lastReply, ready, reread, seed, usePilvo } from '../helpers/pilvo-page.mjs';

const pilvo = usePilvo();

const MORNING = 'Selamat pagi. Mau kita lihat rencana terpentingmu hari ini?';
const said = async (page, start) => (await bubbles(page)).map((bubble) => bubble.text).filter((text) => text.startsWith(start));
const iso = (text) => new Date(at(text)).toISOString();

test('a greeting comes after two idle minutes, counted from the last key press, and once per page load', async () => {
  const { context, page, errors } = await pilvo.open({ now: at('2026-12-15 09:00') });
  try {
    await page.clock.runFor(60_000);
    await page.keyboard.press('Shift');
    // 09:02:15 is over two minutes after the page opened, but not after the key press.
    await page.clock.runFor(75_000);
    assert.deepEqual(await said(page, 'Selamat'), []);
    await page.clock.runFor(60_000);
    await lastReply(page, MORNING);
    await page.clock.runFor(10 * 60_000);
    assert.deepEqual(await said(page, 'Selamat'), [MORNING]);
    assert.deepEqual(errors.map(String), []);
  } finally {
    await context.close();
  }
});

test('no greeting while something is overdue, whether overdue reminders are on or off', async () => {
  const announced = 'Tenggat kirim berkas sudah lewat. Yuk, selesaikan sekarang atau atur ulang rencananya.';
  // [repeat, overdue announcements heard]
  const cases = [[0, [announced]], [-1, []]];
  for (const [repeat, heard] of cases) {
    const settings = { 'pilvo-reminder-settings': JSON.stringify({ lead: 30, repeat, gap: 15 }) };
    const { context, page, errors } = await pilvo.open({ now: at('2026-12-15 10:00'), storage: settings });
    try {
      await seed(page, [{ type: 'reminder', title: 'kirim berkas', eventAt: iso('2026-12-15 07:00'), remindAt: iso('2026-12-15 07:00'), durationMinutes: 30 }]);
      await page.clock.runFor(10 * 60_000);
      assert.deepEqual(await said(page, 'Tenggat'), heard, `repeat ${repeat}`);
      assert.deepEqual(await said(page, 'Selamat'), [], `repeat ${repeat}`);

      // Once it is no longer overdue, the idle page greets.
      await page.evaluate(async () => {
        const db = await import('/db.js');
        for (const item of await db.listItems()) await db.deleteItem(item.id);
      });
      await reread(page);
      await page.clock.runFor(15_000);
      await lastReply(page, MORNING);
      assert.deepEqual(errors.map(String), []);
    } finally {
      await context.close();
    }
  }
});

test('two pages open at once: a goal due today is given by one of them, and both still greet once', async () => {
  const { context, page, errors } = await pilvo.open({ now: at('2026-12-15 13:00') });
  try {
    await seed(page, [{
      type: 'goal', title: 'baca buku', currentValue: 4, targetValue: 10, unit: 'buku', month: '2026-12', dueDate: '2026-12-15', category: 'Pribadi',
    }]);
    const second = await context.newPage();
    const secondErrors = [];
    second.on('pageerror', (error) => secondErrors.push(error));
    await second.goto(page.url());
    await ready(second);

    const prompt = 'Pengingat target: baca buku. Progres 4 dari 10 buku. Buka Target Bulanan untuk memperbaruinya.';
    const greeting = 'Bagaimana harimu sejauh ini? Aku bisa bantu merapikan kegiatan berikutnya.';
    // Both pages tick on the shared clock; after ten idle minutes each has had its say.
    await page.clock.runFor(10 * 60_000);
    const heard = async (target) => (await bubbles(target)).map((bubble) => bubble.text);
    const [first, other] = [await heard(page), await heard(second)];
    assert.deepEqual([...first, ...other].filter((text) => text === prompt), [prompt], 'the goal once across both pages');
    // The page that did not give the goal sees it given and greets instead of waiting on it.
    for (const said of [first, other]) assert.deepEqual(said.filter((text) => text !== prompt), [greeting]);
    assert.deepEqual([...errors, ...secondErrors].map(String), []);
  } finally {
    await context.close();
  }
});
