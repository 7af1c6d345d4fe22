import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  readCharacterPreset, readFacePreset, readFullscreenFrame, readMotionEnabled, readRobotStyle,
  storeCharacterPreset, storeFacePreset, storeRobotStyle,
} from '../../interface/robot-preferences.js';

function memoryStorage(entries = {}) {
  const values = new Map(Object.entries(entries));
  return {
    values,
    getItem: (key) => (values.has(key) ? values.get(key) : null),
    setItem: (key, value) => values.set(key, String(value)),
  };
}

const brokenStorage = {
  getItem() { throw new Error('SecurityError'); },
  setItem() { throw new Error('QuotaExceededError'); },
};

test('the stored preset: offered ids stay, earlier ids become the robot and are kept once as the legacy value', () => {
  const cases = [
    [{}, 'pilvo', null],
    [{ 'pilvo-character-preset': 'orb' }, 'orb', null],
    [{ 'pilvo-character-preset': 'human' }, 'human', null],
    [{ 'pilvo-character-preset': 'karen' }, 'pilvo', 'karen'],
    [{ 'pilvo-character-preset': 'cat' }, 'pilvo', 'cat'],
    // A first start reads the older key.
    [{ 'pilvo-robot-character': 'orb' }, 'orb', null],
    [{ 'pilvo-robot-character': 'cat' }, 'pilvo', 'cat'],
    // The first legacy value is the one kept.
    [{ 'pilvo-character-preset': 'cat', 'pilvo-character-preset-legacy': 'karen' }, 'pilvo', 'karen'],
  ];
  for (const [entries, preset, legacy] of cases) {
    const storage = memoryStorage(entries);
    assert.equal(readCharacterPreset(storage), preset, JSON.stringify(entries));
    assert.equal(storage.getItem('pilvo-character-preset-legacy'), legacy, JSON.stringify(entries));
  }
});

test('choosing a preset stores it and rewrites the older robot key', () => {
  const storage = memoryStorage({ 'pilvo-character-preset': 'karen', 'pilvo-robot-character': 'karen' });
  storeCharacterPreset(readCharacterPreset(storage), storage);
  assert.deepEqual(Object.fromEntries(storage.values), {
    'pilvo-character-preset': 'pilvo',
    'pilvo-character-preset-legacy': 'karen',
    'pilvo-robot-character': 'pilvo',
  });
  storeCharacterPreset('orb', storage);
  assert.equal(storage.getItem('pilvo-character-preset'), 'orb');
  assert.equal(storage.getItem('pilvo-robot-character'), 'pilvo');
  // Reading again does not overwrite the legacy value.
  readCharacterPreset(storage);
  assert.equal(storage.getItem('pilvo-character-preset-legacy'), 'karen');
});

test('every device moves to the monitor style once, then keeps its choice', () => {
  const storage = memoryStorage({ 'pilvo-robot-style': 'face' });
  assert.equal(readRobotStyle(storage), 'monitor');
  assert.equal(storage.getItem('pilvo-robot-style'), 'monitor');
  assert.equal(storage.getItem('pilvo-monitor-default-v1'), 'applied');
  storeRobotStyle('face', storage);
  assert.equal(readRobotStyle(storage), 'face');
  for (const [stored, style] of [['monitor-hands', 'monitor-hands'], ['hands', 'monitor'], ['', 'monitor'], [null, 'monitor']]) {
    const later = memoryStorage({ 'pilvo-monitor-default-v1': 'applied', ...(stored === null ? {} : { 'pilvo-robot-style': stored }) });
    assert.equal(readRobotStyle(later), style, String(stored));
  }
  storeRobotStyle('sideways', storage);
  assert.equal(storage.getItem('pilvo-robot-style'), 'monitor');
});

test('face preset, animation switch and full-screen frame fall back to their defaults', () => {
  const cases = [
    [{}, 'classic', true, 'monitor'],
    [{ 'pilvo-face-preset': 'astro', 'pilvo-motion-enabled': 'false', 'pilvo-fullscreen-frame': 'face' }, 'astro', false, 'face'],
    [{ 'pilvo-face-preset': 'Klasik', 'pilvo-motion-enabled': 'no', 'pilvo-fullscreen-frame': 'monitor-hands' }, 'classic', true, 'monitor'],
    [{ 'pilvo-face-preset': 'toString', 'pilvo-motion-enabled': 'FALSE' }, 'classic', true, 'monitor'],
  ];
  for (const [entries, face, motion, frame] of cases) {
    const storage = memoryStorage(entries);
    assert.deepEqual([readFacePreset(storage), readMotionEnabled(storage), readFullscreenFrame(storage)], [face, motion, frame], JSON.stringify(entries));
  }
  const storage = memoryStorage();
  storeFacePreset('nope', storage);
  assert.equal(storage.getItem('pilvo-face-preset'), 'classic');
});

test('a storage that throws gives the defaults and never stops the character', () => {
  assert.equal(readCharacterPreset(brokenStorage), 'pilvo');
  assert.equal(readRobotStyle(brokenStorage), 'monitor');
  assert.equal(readFacePreset(brokenStorage), 'classic');
  assert.equal(readMotionEnabled(brokenStorage), true);
  assert.equal(readFullscreenFrame(brokenStorage), 'monitor');
  assert.doesNotThrow(() => storeCharacterPreset('orb', brokenStorage));
  assert.equal(readCharacterPreset(null), 'pilvo');
});
