// Schedule reminders under the user's settings: the gap between reminders delays one but
// never drops it, with two pages of the app open each reminder is given by one of them, and
// the character shows the most urgent deadline.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { at, bubbles, lastReply, ready, reread, seed, usePilvo } from '../helpers/pilvo-page.mjs';

const pilvo = usePilvo();

const iso = (text) => new Date(at(text)).toISOString();
const schedule = (title, when) => ({ type: 'reminder', title, eventAt: iso(when), remindAt: iso(when) });
const reminders = async (page) => (await bubbles(page)).filter((bubble) => bubble.text.startsWith('Pengingat Pilvo.')).map((bubble) => bubble.text);

test('a start reminder held back by the gap comes once the gap allows, while its schedule lasts', async () => {
  const settings = { 'pilvo-reminder-settings': JSON.stringify({ lead: 0, repeat: 0, gap: 15 }) };
  const { context, page, errors } = await pilvo.open({ now: at('2026-12-15 08:59'), storage: settings });
  try {
    await seed(page, [schedule('rapat pagi', '2026-12-15 09:00'), schedule('telepon klien', '2026-12-15 09:05'), schedule('makan siang', '2026-12-15 12:00')]);
    await page.clock.runFor(60_000);
    await lastReply(page, 'Pengingat Pilvo. rapat pagi, pukul 09.00.');

    // 09:05 is due, but the 09:00 reminder came less than 15 minutes ago.
    await page.clock.runFor(6 * 60_000);
    assert.deepEqual(await reminders(page), ['Pengingat Pilvo. rapat pagi, pukul 09.00.']);

    // The gap ends at 09:15; the 09:05 schedule lasts until the end of the day.
    await page.clock.runFor(9 * 60_000);
    await lastReply(page, 'Pengingat Pilvo. telepon klien, pukul 09.05.');
    await page.clock.runFor(60 * 60_000);
    assert.deepEqual(await reminders(page), [
      'Pengingat Pilvo. rapat pagi, pukul 09.00.',
      'Pengingat Pilvo. telepon klien, pukul 09.05.',
    ]);
    assert.deepEqual(errors.map(String), []);
  } finally {
    await context.close();
  }
});

test('two pages open at once: one gives the reminder, and simultaneous claims never grant a key twice', async () => {
  const { context, page, errors } = await pilvo.open({ now: at('2026-12-15 09:00') });
  try {
    await seed(page, [schedule('rapat tim', '2026-12-15 10:00')]);
    const second = await context.newPage();
    const secondErrors = [];
    second.on('pageerror', (error) => secondErrors.push(error));
    await second.goto(page.url());
    await ready(second);

    // Both pages run their ten-second passes on the shared clock through 09:30; once one
    // has given the reminder, the other's passes up to 09:31 find it claimed.
    await page.clock.runFor(30 * 60_000 + 10_000);
    const announced = (target) => target.waitForFunction(() => [...document.querySelectorAll('#chatMessages .chat-message p')]
      .some((node) => node.textContent.startsWith('Pengingat Pilvo.')));
    await Promise.any([announced(page), announced(second)]);
    await page.clock.runFor(60_000);
    const given = [...await reminders(page), ...await reminders(second)];
    assert.deepEqual(given, ['Pengingat Pilvo. rapat tim, pukul 10.00.']);

    // Each page claims the same 300 keys at once, all started before any settles.
    const claimAll = (target) => target.evaluate(async () => {
      const { claimReminder } = await import('/reminder-settings.js');
      const keys = Array.from({ length: 300 }, (_, index) => `late:stress-${index}:1`);
      const grants = await Promise.all(keys.map((key) => claimReminder(key, { gap: 0, now: Date.now() })));
      return keys.filter((_, index) => grants[index]);
    });
    const [fromFirst, fromSecond] = await Promise.all([claimAll(page), claimAll(second)]);
    const twice = fromFirst.filter((key) => fromSecond.includes(key));
    assert.equal(twice.length, 0, 'keys granted to both pages');
    assert.equal(fromFirst.length + fromSecond.length, 300, 'every key granted to one page');
    assert.deepEqual([...errors, ...secondErrors].map(String), []);
  } finally {
    await context.close();
  }
});

const overdue = async (page) => (await bubbles(page)).filter((bubble) => bubble.text.startsWith('Tenggat')).map((bubble) => bubble.text);
const LATER = ' Yuk, selesaikan sekarang atau atur ulang rencananya.';

test('overdue schedules are announced once each with repeat 0, the gap apart, and again after 30 minutes with repeat 30', async () => {
  const cases = [
    [0, [
      ['10:00', [`Tenggat kirim berkas sudah lewat. Ada 2 pekerjaan yang perlu diperhatikan.${LATER}`]],
      ['10:15', [`Tenggat laporan sudah lewat. Ada 2 pekerjaan yang perlu diperhatikan.${LATER}`]],
      ['12:00', []],
    ]],
    [30, [
      ['10:00', [`Tenggat kirim berkas sudah lewat. Ada 2 pekerjaan yang perlu diperhatikan.${LATER}`]],
      ['10:15', [`Tenggat laporan sudah lewat. Ada 2 pekerjaan yang perlu diperhatikan.${LATER}`]],
      ['10:30', [`Tenggat kirim berkas sudah lewat. Ada 2 pekerjaan yang perlu diperhatikan.${LATER}`]],
      ['10:45', [`Tenggat laporan sudah lewat. Ada 2 pekerjaan yang perlu diperhatikan.${LATER}`]],
    ]],
  ];
  for (const [repeat, steps] of cases) {
    const settings = { 'pilvo-reminder-settings': JSON.stringify({ lead: 30, repeat, gap: 15 }) };
    const { context, page, errors } = await pilvo.open({ now: at('2026-12-15 09:59'), storage: settings });
    try {
      await seed(page, [
        { ...schedule('kirim berkas', '2026-12-15 07:00'), durationMinutes: 30 },
        { ...schedule('laporan', '2026-12-15 08:00'), durationMinutes: 60 },
      ]);
      await page.clock.runFor(60_000);
      const heard = [];
      for (const [until, expected] of steps) {
        // Each step runs the ten-second ticks up to a few seconds past `until`.
        const target = at(`2026-12-15 ${until}`) + 15_000;
        await page.clock.runFor(target - await page.evaluate(() => Date.now()));
        heard.push(...expected);
        if (expected.length) await lastReply(page, expected.at(-1));
        assert.deepEqual(await overdue(page), heard, `repeat ${repeat} at ${until}`);
      }
      assert.deepEqual(errors.map(String), []);
    } finally {
      await context.close();
    }
  }
});

test('the character shows the most urgent deadline: a late schedule before a near goal, then the goal, then nothing', async () => {
  const { context, page, errors } = await pilvo.open({ now: at('2026-12-16 10:00') });
  try {
    await seed(page, [
      { type: 'goal', title: 'tabungan', month: '2026-12', dueDate: '2026-12-20', targetValue: 10, currentValue: 3, unit: 'kali' },
      { ...schedule('rapat', '2026-12-16 08:00'), durationMinutes: 30 },
      // Not started yet: no deadline of its own.
      schedule('makan siang', '2026-12-16 12:00'),
    ]);
    const badge = () => page.evaluate(() => {
      const notice = document.getElementById('robotDeadlineNotice');
      return [document.getElementById('robotStage').dataset.deadlineLevel, notice.hidden ? null : notice.textContent];
    });
    const change = async (title, run) => {
      await page.evaluate(async ([wanted, action]) => {
        const db = await import('/db.js');
        const [item] = (await db.listItems()).filter((entry) => entry.title === wanted);
        if (action === 'delete') await db.deleteItem(item.id);
        else await db.mutateItem(item.id, (stored) => ({ ...stored, currentValue: stored.targetValue }));
      }, [title, run]);
      await reread(page);
      await page.clock.runFor(1_000);
    };
    await page.clock.runFor(1_000);
    assert.deepEqual(await badge(), ['late', 'Lewat tenggat · rapat · +1 lainnya']);
    await change('rapat', 'delete');
    assert.deepEqual(await badge(), ['near', 'Tenggat mendekat · tabungan']);
    await change('tabungan', 'reach');
    assert.deepEqual(await badge(), ['none', null]);
    assert.deepEqual(errors.map(String), []);
  } finally {
    await context.close();
  }
});
