// Pins the chosen zone (the stored preference) for the tests of one file, so the
// wall-clock results do not depend on the process zone the suite runs under.
import { after, before } from 'node:test';

// `state.stored` holds further local-storage texts by key, for a test to set.
export function pinZone(zone) {
  let saved;
  const state = { zone, stored: {} };
  before(() => {
    saved = Object.getOwnPropertyDescriptor(globalThis, 'localStorage');
    Object.defineProperty(globalThis, 'localStorage', {
      value: { getItem: (key) => (key === 'pilvo-time-zone' ? state.zone : state.stored[key] ?? null) },
      configurable: true,
      writable: true,
    });
  });
  after(() => {
    if (saved) Object.defineProperty(globalThis, 'localStorage', saved);
    else delete globalThis.localStorage;
  });
  // Lets one test switch zone; the caller puts the old one back.
  return state;
}

// Runs `check` with `name` as the chosen zone of `state` (what pinZone returned), then
// puts the pinned one back.
export function inZone(state, name, check) {
  const pinned = state.zone;
  state.zone = name;
  try {
    return check();
  } finally {
    state.zone = pinned;
  }
}

// An instant written as wall-clock time with an explicit offset, e.g.
// at('2026-03-10 09:00') for WIB or at('2026-03-10 09:00', '+09:00') for WIT.
export function at(text, offset = '+07:00') {
  const [day, time = '00:00'] = text.split(' ');
  const ms = Date.parse(`${day}T${time.length === 5 ? `${time}:00` : time}${offset}`);
  if (Number.isNaN(ms)) throw new Error(`bad test instant ${text}`);
  return ms;
}

export const iso = (text, offset) => new Date(at(text, offset)).toISOString();

export const schedule = (id, when, extra = {}) => ({
  id, kind: 'reminder', type: 'reminder', title: id, eventAt: iso(when), ...extra,
});
