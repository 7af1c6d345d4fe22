import { test } from 'node:test';
import assert from 'node:assert/strict';

import { armPaths } from '../../interface/robot-arms.js';
import { cablePath } from '../../interface/robot-cable.js';
import { fullscreenLabel } from '../../interface/robot-fullscreen.js';
import { gestureCycle } from '../../interface/robot-gestures.js';
import { deadlineNotice, fullscreenStatus, normalizeDeadlineAlert, ROBOT_STATE_LABELS } from '../../interface/robot.js';

test('the deadline notice names the level, the title and how many more are due', () => {
  const cases = [
    [{ level: 'near', title: 'Rapat tim', count: 1 }, 'Tenggat mendekat · Rapat tim'],
    [{ level: 'late', title: 'Bayar listrik', count: 3 }, 'Lewat tenggat · Bayar listrik · +2 lainnya'],
    [{ level: 'near', title: '<b>Rapat</b>', count: 2 }, 'Tenggat mendekat · <b>Rapat</b> · +1 lainnya'],
    [{ level: 'none', title: 'Rapat', count: 4 }, ''],
    [{ level: 'soon', title: 'Rapat', count: 1 }, ''],
    [null, ''],
  ];
  for (const [alert, text] of cases) assert.equal(deadlineNotice(alert), text, JSON.stringify(alert));
});

test('alerts are compared in one shape: unknown levels are none, odd counts are zero', () => {
  assert.deepEqual(normalizeDeadlineAlert({ level: 'late', title: 'A', count: 2 }), { level: 'late', title: 'A', count: 2 });
  assert.deepEqual(normalizeDeadlineAlert({ level: 'LATE', title: 7, count: 1.5 }), { level: 'none', title: '', count: 0 });
  assert.deepEqual(normalizeDeadlineAlert(undefined), { level: 'none', title: '', count: 0 });
});

test('labels under the face and on the full-screen status line', () => {
  const cases = [
    ['idle', '', ''],
    ['waiting', 'Menunggu “Halo Pilvo”', 'Menunggu “Halo Pilvo”'],
    ['listening', 'Mendengarkan…', 'Mendengarkan · ketuk lagi untuk mengirim'],
    ['thinking', 'Memproses…', 'Memproses…'],
    ['preparing', 'Menyiapkan suara…', 'Menyiapkan suara…'],
    ['speaking', 'Berbicara', 'Berbicara'],
    ['error', 'Ada yang perlu diperiksa', 'Ada yang perlu diperiksa'],
  ];
  for (const [state, label, status] of cases) assert.deepEqual([ROBOT_STATE_LABELS[state], fullscreenStatus(state)], [label, status], state);
  assert.equal(fullscreenLabel('Orb Pilvo'), 'Wajah Orb Pilvo layar penuh. Ketuk wajah untuk bicara. Escape untuk keluar.');
});

test('the idle gestures take turns; the arms hold the microphone, so no guitar then', () => {
  assert.deepEqual(gestureCycle('monitor'), ['wave', 'guitar', 'whistle']);
  assert.deepEqual(gestureCycle('face'), ['wave', 'guitar', 'whistle']);
  assert.deepEqual(gestureCycle('monitor-hands'), ['wave', 'whistle']);
});

test('the cable bends out past the housing and the microphone before reaching the connector', () => {
  const housing = { right: 200, top: 20, height: 150 };
  assert.equal(cablePath(housing, { x: 220, y: 190 }), 'M180 128C238 128 238 190 220 190');
  assert.equal(cablePath(housing, { x: 250, y: 190 }), 'M180 128C268 128 268 190 250 190');
});

test('arms: the right one reaches the handle, the left palm rises as the wave mixes in', () => {
  const pose = { left: { x: 40, y: 100 }, right: { x: 240, y: 100 }, handle: { x: 245, y: 90 }, lift: 0 };
  const resting = armPaths({ ...pose, wave: 0 });
  assert.equal(resting.right, 'M240 100Q277 138 245 90');
  assert.deepEqual(resting.palm, { x: 18, y: 149 });
  assert.equal(resting.left, 'M40 100Q-2 100 18 149');
  assert.deepEqual(armPaths({ ...pose, wave: 1, lift: 9 }).palm, { x: 12, y: 85 });
});
