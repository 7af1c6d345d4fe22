// Time cues follow the device's own clock and calendar, not Pilvo's chosen
// zone: these run under two process zones with the chosen zone pinned apart.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { activityAt, applyPetContext, petContext } from '../../interface/pet-context.js';
import { pinZone } from './pinned-zone.mjs';

pinZone('Asia/Jayapura');

// A date on the device's own wall clock.
const device = (year, month, day, hour = 10, minute = 0) => new Date(year, month - 1, day, hour, minute);

test('activity by the hour of the day', () => {
  const expected = [
    'sleep', 'sleep', 'sleep', 'sleep', 'sleep', 'sleep', 'rest', 'meal', 'rest', 'work', 'work', 'work',
    'meal', 'work', 'work', 'work', 'work', 'rest', 'meal', 'rest', 'rest', 'rest', 'sleep', 'sleep',
  ];
  assert.deepEqual(Array.from({ length: 24 }, (_, hour) => activityAt(hour)), expected);
});

test('the hour and the date come from the device clock, whatever zone Pilvo shows', () => {
  // 12:00 on the device is a meal; in Jayapura it is never noon at that instant
  // under either process zone of the suite.
  assert.equal(petContext(device(2026, 3, 2, 12, 0)).activity, 'meal');
  assert.equal(petContext(device(2026, 3, 2, 22, 0)).activity, 'sleep');
  // Just before midnight of 16 August on the device it is already the 17th in Jayapura.
  assert.equal(petContext(device(2026, 8, 16, 23, 59)).outfit, null);
  assert.equal(petContext(device(2026, 8, 17, 0, 0)).outfit, 'independence');
  assert.equal(petContext(device(2026, 8, 17, 23, 59)).outfit, 'independence');
  assert.equal(petContext(device(2026, 8, 18, 0, 0)).outfit, null);
});

test('Ramadan by the Umm al-Qura calendar; 17 August wins when both fall together', () => {
  const cases = [
    [device(2026, 3, 5), 'ramadan'],
    [device(2025, 3, 15), 'ramadan'],
    [device(2026, 4, 15), null],
    [device(2026, 12, 15), null],
    // Ramadan 1431 ran through August 2010.
    [device(2010, 8, 17), 'independence'],
    [device(2010, 8, 20), 'ramadan'],
  ];
  for (const [date, outfit] of cases) assert.equal(petContext(date).outfit, outfit, date.toDateString());
});

function fakeElement(dataset = {}) {
  const slot = { innerHTML: '' };
  return { dataset: { ...dataset }, slot, querySelector: (selector) => (selector === '[data-pet-slot]' ? slot : null) };
}

test('on an element: the state shapes the activity, and the human companion stays plain', () => {
  const workday = device(2026, 8, 17, 10);
  const cases = [
    [{ state: 'idle' }, 'work', 'independence'],
    [{ state: 'waiting' }, 'work', 'independence'],
    [{ state: 'error' }, 'work', 'independence'],
    [{ state: 'thinking' }, 'work', 'independence'],
    [{ state: 'preparing' }, 'work', 'independence'],
    [{ state: 'listening' }, 'rest', 'independence'],
    [{ state: 'speaking' }, 'rest', 'independence'],
    [{ state: 'idle', character: 'pilvo' }, 'work', 'independence'],
    [{ state: 'thinking', character: 'human' }, 'rest', undefined],
    [{ state: 'idle', character: 'orb' }, 'rest', undefined],
  ];
  for (const [dataset, activity, outfit] of cases) {
    const element = fakeElement(dataset);
    applyPetContext(element, workday);
    assert.equal(element.dataset.petActivity, activity, JSON.stringify(dataset));
    assert.equal(element.dataset.petOutfit, outfit, JSON.stringify(dataset));
  }
});

test('the activity slot gets its drawing, and an outfit is taken off when the day is over', () => {
  const element = fakeElement({ state: 'idle' });
  applyPetContext(element, device(2026, 8, 17, 12));
  assert.match(element.slot.innerHTML, /pet-spoon/);
  applyPetContext(element, device(2026, 8, 18, 1));
  assert.match(element.slot.innerHTML, /pet-z/);
  assert.equal('petOutfit' in element.dataset, false);
  applyPetContext(element, device(2026, 8, 18, 8));
  assert.equal(element.slot.innerHTML, '');
  element.dataset.state = 'thinking';
  applyPetContext(element, device(2026, 8, 18, 8));
  assert.match(element.slot.innerHTML, /pet-typing/);
});
