import 'fake-indexeddb/auto';
import { beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';

import * as db from '../../interface/db.js';
import { saveNewItem } from '../../interface/new-item.js';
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
