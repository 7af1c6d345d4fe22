// The user's reminder settings and the delivery ledger every window of the device shares:
// which reminder was given when, so each is given once (or again after `repeat`) and any
// two keep `gap` minutes apart.
//
// The ledger lives in its own IndexedDB database, not in local storage: a claim reads and
// writes it in one read-write transaction, which IndexedDB serialises across the pages of
// one origin. Local storage gives no such guarantee between pages (two pages claiming at
// once may both read the old ledger and both grant).
import { localStore, readStoredJson, writeStoredJson } from './local-storage.js';

export const REMINDER_SETTINGS_KEY = 'pilvo-reminder-settings';
export const REMINDER_LEDGER_DB = 'pilvo-reminder-ledger';
export const REMINDER_LOCK = 'pilvo-reminder-delivery';
const LEDGER_VERSION = 1;
const DELIVERIES = 'deliveries';
// The record of the last delivery of any reminder; reminder keys always hold a colon.
const LAST = 'last';
const MINUTE_MS = 60_000;

// [value in minutes, label] per setting, in the order the selects show them.
export const REMINDER_CHOICES = Object.freeze({
  lead: Object.freeze([[-1, 'Mati'], [0, 'Tepat waktu'], [5, '5 menit'], [15, '15 menit'], [30, '30 menit'], [60, '1 jam']]),
  repeat: Object.freeze([[-1, 'Mati'], [0, 'Sekali saja'], [30, 'Setiap 30 menit'], [60, 'Setiap 1 jam'], [120, 'Setiap 2 jam']]),
  gap: Object.freeze([[5, '5 menit'], [15, '15 menit'], [30, '30 menit'], [60, '1 jam']]),
});
export const DEFAULT_REMINDER_SETTINGS = Object.freeze({ lead: 30, repeat: 0, gap: 15 });

const allowed = (name, value) => REMINDER_CHOICES[name].some(([choice]) => choice === value);

export function reminderSettings(storage = localStore()) {
  const stored = readStoredJson(REMINDER_SETTINGS_KEY, storage);
  const settings = { ...DEFAULT_REMINDER_SETTINGS };
  for (const name of Object.keys(settings)) {
    const value = Number(stored?.[name]);
    if (stored && stored[name] !== null && stored[name] !== '' && allowed(name, value)) settings[name] = value;
  }
  return settings;
}

export function storeReminderSettings(settings, storage = localStore()) {
  writeStoredJson(REMINDER_SETTINGS_KEY, { ...reminderSettings(storage), ...settings }, storage);
}

// Fills the three selects of the settings dialog with the stored choices and stores each
// change at once.
export function initializeReminderSettings({ doc = document, storage = localStore() } = {}) {
  const stored = reminderSettings(storage);
  for (const name of Object.keys(REMINDER_CHOICES)) {
    const select = doc.getElementById(`reminder-${name}`);
    if (!select) continue;
    select.replaceChildren(...REMINDER_CHOICES[name].map(([value, label]) => new Option(label, String(value))));
    select.value = String(stored[name]);
    select.addEventListener('change', () => storeReminderSettings({ [name]: Number(select.value) }, storage));
  }
}

// --- ledger -----------------------------------------------------------------------

// A ledger snapshot: `sent` maps a key to the epoch ms of its last delivery, `held` the
// keys refused only because another reminder came too recently (with when that was), and
// `last` is the last delivery of any reminder (0 for none).
export const emptyLedger = () => ({ sent: new Map(), held: new Map(), last: 0 });

// Whether `key` may be delivered (again) at `now` under `repeat` minutes.
export function reminderEligible(ledger, key, { repeat = 0, now = Date.now() } = {}) {
  const sent = ledger?.sent?.get(key);
  if (sent === undefined) return true;
  return repeat > 0 && now - sent >= repeat * MINUTE_MS;
}

// Window-local stand-in when IndexedDB cannot be opened: this window then still gives each
// reminder once and keeps the gap, though other windows cannot see it.
const memoryLedger = emptyLedger();

// One open connection per IndexedDB factory, kept between claims.
const connections = new WeakMap();

function openLedger(factory) {
  let opening = connections.get(factory);
  if (!opening) {
    opening = new Promise((resolve, reject) => {
      const request = factory.open(REMINDER_LEDGER_DB, LEDGER_VERSION);
      request.onupgradeneeded = () => request.result.createObjectStore(DELIVERIES);
      request.onsuccess = () => {
        const db = request.result;
        // Another window upgrading must not wait on this connection; the next use reopens.
        db.onversionchange = () => {
          db.close();
          connections.delete(factory);
        };
        resolve(db);
      };
      request.onerror = () => reject(request.error);
    });
    connections.set(factory, opening);
    opening.catch(() => connections.delete(factory));
  }
  return opening;
}

function defaultFactory() {
  try {
    return globalThis.indexedDB ?? null;
  } catch {
    return null;
  }
}

// Runs `body(store)` in one transaction of the ledger; it returns the result through
// `done`. Settles when the transaction has committed.
async function inLedger(mode, factory, body) {
  const db = await openLedger(factory);
  return new Promise((resolve, reject) => {
    const tx = db.transaction(DELIVERIES, mode);
    let result;
    body(tx.objectStore(DELIVERIES), (value) => {
      result = value;
    });
    tx.oncomplete = () => resolve(result);
    tx.onabort = () => reject(tx.error);
    tx.onerror = () => reject(tx.error);
  });
}

function ledgerFrom(entries) {
  const ledger = emptyLedger();
  for (const [key, record] of entries) {
    if (key === LAST) ledger.last = Number(record) || 0;
    else if (Number.isFinite(record?.sent)) ledger.sent.set(key, record.sent);
    else if (Number.isFinite(record?.held)) ledger.held.set(key, record.held);
  }
  return ledger;
}

// A ledger snapshot of the records a pass needs, read in one transaction: the exact `keys`
// given, or every key starting with `prefix`, and always the last delivery; without
// either, the whole ledger. A pass reads only what it may deliver, so its cost does not
// grow with the reminders given over the years. `ranges` is the factory's IDBKeyRange.
// An unreadable ledger reads as empty.
export async function readReminderLedger({
  keys = null, prefix = null, factory = defaultFactory(), ranges = globalThis.IDBKeyRange,
} = {}) {
  if (!factory) return memoryLedger;
  try {
    return await inLedger('readonly', factory, (store, done) => {
      const entries = [];
      const collect = (key) => (request) => {
        request.onsuccess = () => {
          if (request.result !== undefined) entries.push([key, request.result]);
        };
      };
      if (keys) {
        for (const key of keys) collect(key)(store.get(key));
      } else {
        // Keys are text; "\uffff" sorts after every character a key holds.
        const range = prefix === null ? undefined : ranges.bound(prefix, `${prefix}\uffff`);
        const found = store.getAllKeys(range);
        const values = store.getAll(range);
        values.onsuccess = () => found.result.forEach((key, index) => entries.push([key, values.result[index]]));
      }
      const last = store.get(LAST);
      last.onsuccess = () => done(ledgerFrom([...entries, [LAST, last.result]]));
    });
  } catch {
    return memoryLedger;
  }
}

// The decision of one claim on the stored records of `key` and of the last delivery.
// Returns the records to write, or null to write nothing.
function decide(record, last, { repeat, now, gap }) {
  const sent = Number.isFinite(record?.sent) ? record.sent : undefined;
  const ledger = { sent: new Map(sent === undefined ? [] : [[null, sent]]) };
  if (!reminderEligible(ledger, null, { repeat, now })) return { granted: false };
  if (now - (Number(last) || 0) < gap * MINUTE_MS) {
    // Held back only by the gap: remembered so the caller may give it once the gap allows.
    return { granted: false, held: sent === undefined && !Number.isFinite(record?.held) ? { held: now } : null };
  }
  return { granted: true };
}

function claimInMemory(key, options) {
  const record = memoryLedger.sent.has(key) ? { sent: memoryLedger.sent.get(key) } : undefined;
  const { granted, held } = decide(record, memoryLedger.last, options);
  if (granted) {
    memoryLedger.sent.set(key, options.now);
    memoryLedger.held.delete(key);
    memoryLedger.last = options.now;
  } else if (held) {
    memoryLedger.held.set(key, held.held);
  }
  return granted;
}

function claimStored(key, options, factory) {
  return inLedger('readwrite', factory, (store, done) => {
    const own = store.get(key);
    const last = store.get(LAST);
    last.onsuccess = () => {
      const { granted, held } = decide(own.result, last.result, options);
      if (granted) {
        store.put({ sent: options.now }, key);
        store.put(options.now, LAST);
      } else if (held) {
        store.put(held, key);
      }
      done(granted);
    };
  });
}

function withDeliveryLock(locks, run) {
  if (typeof locks?.request !== 'function') return run();
  return locks.request(REMINDER_LOCK, { mode: 'exclusive' }, run);
}

// Resolves to true when this window may deliver the reminder `key` now, and records the
// delivery: refused when it was given before (and `repeat` minutes have not passed, or
// `repeat` is 0) or when any reminder came less than `gap` minutes ago.
export async function claimReminder(key, {
  repeat = 0,
  now = Date.now(),
  storage = localStore(),
  gap = reminderSettings(storage).gap,
  factory = defaultFactory(),
  locks = globalThis.navigator?.locks,
} = {}) {
  const options = { repeat, now, gap };
  if (!factory) return claimInMemory(key, options);
  return withDeliveryLock(locks, async () => {
    try {
      return await claimStored(key, options, factory);
    } catch {
      return claimInMemory(key, options);
    }
  });
}
