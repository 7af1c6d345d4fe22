import 'fake-indexeddb/auto';
import { beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';

import * as db from '../../interface/db.js';
import { persistNewItem, saveNewItem } from '../../interface/new-item.js';
import { freshStore } from './db-scenarios.mjs';
import { iso, pinZone } from './pinned-zone.mjs';

pinZone('Asia/Jakarta');
beforeEach(() => freshStore(db));

// A schedule draft as the draft card and the editor hand it over: a type, no kind, no id.
const schedule = (when, title, extra = {}) => ({ type: 'reminder', title, eventAt: iso(when), durationMinutes: null, recurrence: null, ...extra });
const titles = async () => (await db.listItems()).map((item) => item.title ?? item.description).sort();

test('a draft is stored as an item of its kind; a clashing schedule waits for the consent its error carries', async () => {
  const meeting = await saveNewItem(schedule('2026-03-10 09:00', 'rapat', { durationMinutes: 60 }));
  assert.equal(meeting.kind, 'reminder');
  assert.deepEqual(await db.ownedItem(meeting.id), { ...meeting, ownerId: null, syncStatus: 'local' });

  const lesson = schedule('2026-03-10 09:30', 'kelas');
  const clash = await saveNewItem(lesson).catch((error) => error);
  assert.equal(clash.code, 'schedule_conflict');
  assert.equal(clash.userMessage, 'Jadwal akan bertabrakan dengan rapat (09.00). Yakin tetap di waktu yang sama?');
  assert.deepEqual(await titles(), ['rapat'], 'nothing is written');
  await saveNewItem(lesson, clash.conflictToken);
  assert.deepEqual(await titles(), ['kelas', 'rapat']);

  const expense = await saveNewItem({ type: 'expense', amountIdr: 25000, description: 'kopi', occurredAt: iso('2026-03-10 09:30') });
  assert.equal(expense.kind, 'finance', 'other kinds are stored without a clash check');
  assert.deepEqual(await titles(), ['kelas', 'kopi', 'rapat']);
});

test('once the item is written, a list that cannot be re-read leaves the save reported as done; a refused write reports nothing', async () => {
  const cases = [
    { name: 'the refresh fails after the write', draft: { type: 'expense', amountIdr: 120000, description: 'sepatu', occurredAt: iso('2026-03-10 09:30') },
      refresh: () => Promise.reject(new Error('read failed')), stored: ['rapat', 'sepatu'], calls: ['reveal sepatu', 'refresh', 'toast Sudah disimpan di perangkat ini'] },
    { name: 'an alarm names its own toast', draft: { type: 'alarm', title: 'bangun', ringAt: iso('2026-03-11 05:00') }, toast: 'Alarm tersimpan.',
      refresh: async () => {}, stored: ['bangun', 'rapat'], calls: ['reveal bangun', 'refresh', 'toast Alarm tersimpan.'] },
    { name: 'a clash stores nothing and shows nothing', draft: schedule('2026-03-10 09:30', 'kelas'),
      refresh: async () => {}, stored: ['rapat'], calls: [], refused: 'schedule_conflict' },
  ];
  for (const c of cases) {
    await freshStore(db);
    await saveNewItem(schedule('2026-03-10 09:00', 'rapat', { durationMinutes: 60 }));
    const calls = [];
    const handles = {
      revealItem: (item) => calls.push(`reveal ${item.title ?? item.description}`),
      refresh: () => {
        calls.push('refresh');
        return c.refresh();
      },
      notify: (text) => calls.push(`toast ${text}`),
      toast: c.toast,
    };
    const outcome = await persistNewItem(c.draft, handles).catch((error) => error);
    assert.equal(outcome instanceof Error ? outcome.code : 'saved', c.refused ?? 'saved', c.name);
    assert.deepEqual(calls, c.calls, c.name);
    assert.deepEqual(await titles(), c.stored, c.name);
  }
});
