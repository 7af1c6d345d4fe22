// Start-up with records of several kinds stored: the tab on screen is drawn when
// the page declares itself ready, and everything that reads the whole list (the
// other tabs, the assistant's answers) has every record once it is read.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { at, lastReply, ready, send, usePilvo } from '../helpers/pilvo-page.mjs';

const pilvo = usePilvo();
const NOW = at('2026-03-18 08:00');

// Stored through the page's own store, then the page starts again with them.
async function startWith(page, drafts) {
  await page.evaluate(async (list) => {
    const db = await import('/db.js');
    await db.transactItems(() => ({ put: list.map((draft) => db.createItem(draft)) }));
  }, drafts);
  await page.reload();
  await ready(page);
}

test('a start with every kind stored: the schedule tab at ready, the other tabs and the assistant from the whole list', async () => {
  const { context, page, errors } = await pilvo.open({ now: NOW });
  try {
    const iso = (text) => new Date(at(text)).toISOString();
    await startWith(page, [
      { type: 'reminder', title: 'Rapat anggaran', eventAt: iso('2026-03-18 10:00'), remindAt: iso('2026-03-18 09:30'), recurrence: null, issues: [] },
      { type: 'reminder', title: 'Bayar listrik', eventAt: iso('2026-02-20 09:00'), recurrence: { type: 'monthly', day: 18 }, issues: [] },
      { type: 'expense', description: 'Makan siang', amountIdr: 42_000, category: 'Makanan & minuman', account: 'Tunai', occurredAt: iso('2026-03-17 12:00'), issues: [] },
      { type: 'expense', description: 'Bensin', amountIdr: 8_000, category: 'Transportasi', account: 'Tunai', occurredAt: iso('2026-03-18 07:00'), issues: [] },
      { type: 'todo', title: 'Kirim laporan', day: '2026-03-18', done: false, completedAt: null },
    ]);

    // Read the moment the page is ready: today's agenda is already there, the repeat included.
    const atReady = await page.evaluate(() => ({
      agenda: document.getElementById('reminderList').textContent,
      count: document.getElementById('todayCount').textContent,
    }));
    assert.match(atReady.agenda, /Bayar listrik[\s\S]*Rapat anggaran/);
    assert.equal(atReady.count, '0 / 2 selesai');

    // A question sent at once is answered from every record, not from the tab's alone.
    await send(page, 'berapa pengeluaran bulan ini?');
    assert.equal(await lastReply(page, /^Pengeluaran bulan ini/), 'Pengeluaran bulan ini Rp\u00a050.000.');

    await page.click('#tab-finance');
    const rows = await page.$$eval('#panel-finance [data-transaction-id]', (nodes) => nodes.map((node) => node.textContent));
    assert.deepEqual(['Bensin', 'Makan siang'].map((title) => rows.some((row) => row.includes(title))), [true, true]);
    await page.click('#tab-todo');
    assert.match(await page.textContent('#panel-todo'), /Kirim laporan/);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
