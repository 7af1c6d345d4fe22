// Wall-clock time in the user's chosen Indonesian zone.
//
// A "wall-clock date" is a Date whose local fields (getFullYear, getHours, ...)
// show the time in the chosen zone, whatever zone the device itself runs in.
// Calendar logic works on those fields; stored items only ever hold true
// instants, converted back with toInstant.
import { readStored } from './local-storage.js';

export const TIME_ZONE_KEY = 'pilvo-time-zone';
// Dispatched on the document when the chosen zone changes; no detail. The zone setting of
// this module (initializeTimeZone) will send it; every view that caches a day listens.
export const TIME_ZONE_EVENT = 'pilvo:time-zone';
export const DEVICE_ZONE = 'device';
export const DEFAULT_TIME_ZONE = 'Asia/Jakarta';

export const zones = Object.freeze([
  Object.freeze({ id: 'Asia/Jakarta', label: 'Indonesia Barat · WIB' }),
  Object.freeze({ id: 'Asia/Makassar', label: 'Indonesia Tengah · WITA' }),
  Object.freeze({ id: 'Asia/Jayapura', label: 'Indonesia Timur · WIT' }),
  Object.freeze({ id: DEVICE_ZONE, label: 'Ikuti perangkat' }),
]);

const INDONESIAN_ZONES = ['Asia/Jakarta', 'Asia/Makassar', 'Asia/Jayapura'];
const HOUR_MS = 3_600_000;

// None of the Indonesian zones observes daylight-saving time, so a fixed
// offset is exact and spares us the Intl time-zone tables.
function zoneOffsetHours(zone) {
  if (zone === 'Asia/Makassar') return 8;
  if (zone === 'Asia/Jayapura') return 9;
  return 7;
}

// Asking Intl for the device zone costs far more than the conversions
// themselves, and calendar code converts thousands of dates per render. The
// text of a fixed date names the zone's offsets and name cheaply, so the
// answer is reused until that text changes (the device's zone changed). Even
// that text costs more than a conversion, so it is made once per turn of the
// event loop, when the zone can change; within a turn the zone's offsets at two
// fixed instants, which are cheap to read, catch a change all the same.
const SEASONS = [new Date(Date.UTC(2026, 0, 1)), new Date(Date.UTC(2026, 6, 1))];
let deviceZoneCache = { fingerprint: '', offsets: Number.NaN, zone: 'UTC' };
let fingerprintOfThisTurn = false;

function deviceTimeZone() {
  const offsets = SEASONS[0].getTimezoneOffset() * 10_000 + SEASONS[1].getTimezoneOffset();
  if (fingerprintOfThisTurn && offsets === deviceZoneCache.offsets) return deviceZoneCache.zone;
  if (!fingerprintOfThisTurn) {
    fingerprintOfThisTurn = true;
    queueMicrotask(() => {
      fingerprintOfThisTurn = false;
    });
  }
  const fingerprint = `${new Date(2026, 0, 1).toString()}|${new Date(2026, 6, 1).toString()}`;
  let { zone } = deviceZoneCache;
  if (fingerprint !== deviceZoneCache.fingerprint) {
    zone = 'UTC';
    try {
      zone = Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
    } catch {
      // An engine without time-zone data: UTC is all it can tell us.
    }
  }
  deviceZoneCache = { fingerprint, offsets, zone };
  return zone;
}

// undefined: there is no local storage at all (a worker, Node);
// null: storage exists but the key is unset or could not be read.
function readStoredZone() {
  let storage;
  try {
    storage = globalThis.localStorage;
  } catch {
    return null;
  }
  return storage ? readStored(TIME_ZONE_KEY, storage) : undefined;
}

export function getTimeZone() {
  const stored = readStoredZone();
  if (INDONESIAN_ZONES.includes(stored)) return stored;
  const device = deviceTimeZone();
  if (stored === undefined || stored === DEVICE_ZONE) return device;
  if (INDONESIAN_ZONES.includes(device)) return device;
  // West Kalimantan shares WIB but carries its own zone name.
  return DEFAULT_TIME_ZONE;
}

// The chosen zone is either one of the fixed Indonesian offsets, for which the
// arithmetic below is exact even when the device shares that zone, or the
// device's own zone, whose local fields already are the wall clock.
function followsDevice(zone) {
  return !INDONESIAN_ZONES.includes(zone);
}

// The milliseconds of a stored instant (ISO text) or a date; NaN for anything else.
export function instantOf(value) {
  if (value instanceof Date) return value.getTime();
  return typeof value === 'string' ? Date.parse(value) : Number.NaN;
}

function asDate(value) {
  return value instanceof Date ? new Date(value.getTime()) : new Date(value);
}

export function wallNow(instant = new Date()) {
  const date = asDate(instant);
  const zone = getTimeZone();
  if (followsDevice(zone) || Number.isNaN(date.getTime())) return date;
  const shifted = new Date(date.getTime() + zoneOffsetHours(zone) * HOUR_MS);
  const year = shifted.getUTCFullYear();
  const fields = [shifted.getUTCMonth(), shifted.getUTCDate(), shifted.getUTCHours(),
    shifted.getUTCMinutes(), shifted.getUTCSeconds(), shifted.getUTCMilliseconds()];
  // One pass through the device's local time; only years 0..99 need setFullYear, which keeps
  // them literal where the Date constructor would map them to 19xx.
  if (year >= 100) return new Date(year, ...fields);
  const wall = new Date(0);
  wall.setFullYear(year, fields[0], fields[1]);
  wall.setHours(fields[2], fields[3], fields[4], fields[5]);
  return wall;
}

export function toInstant(wallDate) {
  const date = asDate(wallDate);
  const zone = getTimeZone();
  if (followsDevice(zone) || Number.isNaN(date.getTime())) return date;
  const instant = new Date(0);
  instant.setUTCFullYear(date.getFullYear(), date.getMonth(), date.getDate());
  instant.setUTCHours(date.getHours(), date.getMinutes(), date.getSeconds(), date.getMilliseconds());
  return new Date(instant.getTime() - zoneOffsetHours(zone) * HOUR_MS);
}

// The instant of a wall-clock day and time given as numbers (month from 0). Unlike
// toInstant it never passes through the device's local fields, which cannot hold a time
// the device's own daylight-saving change skips (02:30 on a New York spring day).
export function instantOfWallTime({ year, monthIndex, day, hour = 0, minute = 0 }) {
  const zone = getTimeZone();
  if (followsDevice(zone)) {
    const local = new Date(0);
    local.setFullYear(year, monthIndex, day);
    local.setHours(hour, minute, 0, 0);
    return local;
  }
  const instant = new Date(0);
  instant.setUTCFullYear(year, monthIndex, day);
  instant.setUTCHours(hour, minute, 0, 0);
  return new Date(instant.getTime() - zoneOffsetHours(zone) * HOUR_MS);
}

const DEFAULT_TIME_FORMAT = Object.freeze({ hour: '2-digit', minute: '2-digit' });

// Making a formatter costs far more than formatting: a list of hundreds of dates
// reuses one per zone and set of options.
const timeFormats = new Map();

function timeFormat(options, zone) {
  const key = `${zone}|${JSON.stringify(options)}`;
  let format = timeFormats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat('id-ID', { ...options, timeZone: zone });
    timeFormats.set(key, format);
  }
  return format;
}

// Indonesian formatting prints 09.30; an unreadable value gives an empty text
// rather than stopping the view that shows it.
export function formatTime(value, options) {
  const date = asDate(value);
  if (Number.isNaN(date.getTime())) return '';
  try {
    return timeFormat(options || DEFAULT_TIME_FORMAT, getTimeZone()).format(date);
  } catch {
    return '';
  }
}
