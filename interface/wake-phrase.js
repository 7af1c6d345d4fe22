// The wake phrase: recognising it at the start of what was said, and the
// stored speech preferences (the phrase, whether wake mode was on, the chosen
// microphone).
import { localStore, readStored, writeStored } from './local-storage.js';

export const DEFAULT_WAKE_PHRASE = 'Halo Pilvo';
export const WAKE_REPLY = 'Ya, ada yang bisa dibantu?';
export const WAKE_PHRASE_KEY = 'pilvo-wake-phrase';
export const WAKE_ENABLED_KEY = 'pilvo-wake-enabled';
export const MICROPHONE_DEVICE_KEY = 'pilvo-microphone-device';
export const WAKE_PHRASE_LIMITS = Object.freeze({ min: 2, max: 40 });
export const WAKE_PHRASE_REFUSED = 'Gunakan 2–40 karakter.';

// The default greeting as recognisers commonly mis-hear it.
const DEFAULT_CANDIDATES = Object.freeze([
  'halo pilvo', 'hallo pilvo', 'hallo pil vo', 'hello pilvo', 'hello silvo', 'halo sil vo', 'halo silvo', 'halo kilvo',
  'halo pil vo',
]);

const normalized = (phrase) => String(phrase ?? '').toLocaleLowerCase('id-ID').replace(/[^a-z0-9]+/g, ' ').trim();
const escaped = (word) => word.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// The command said after the phrase ({ command }, possibly empty), or null
// when `text` does not begin with the phrase.
export function parseWakePhrase(text, phrase = DEFAULT_WAKE_PHRASE) {
  const wanted = normalized(phrase);
  if (!wanted) return null;
  const spoken = String(text ?? '');
  const candidates = wanted === DEFAULT_CANDIDATES[0] ? DEFAULT_CANDIDATES : [wanted];
  for (const candidate of candidates) {
    const words = candidate.split(' ').map(escaped).join('[^a-z0-9]+');
    const match = new RegExp(`^\\s*${words}(?:$|(?=[^a-z0-9]))[\\s,.:;!?\\-‐-―]*`, 'i').exec(spoken);
    if (match) return { command: spoken.slice(match[0].length).trim() };
  }
  return null;
}

// A phrase as the user typed it, trimmed with inner whitespace collapsed:
// { phrase } when its length is allowed, else { error }.
export function checkWakePhrase(value) {
  const phrase = String(value ?? '').trim().replace(/\s+/g, ' ');
  if (phrase.length < WAKE_PHRASE_LIMITS.min || phrase.length > WAKE_PHRASE_LIMITS.max) return { error: WAKE_PHRASE_REFUSED };
  return { phrase };
}

export function readWakePhrase(storage = localStore()) {
  const stored = checkWakePhrase(readStored(WAKE_PHRASE_KEY, storage));
  return stored.phrase ?? DEFAULT_WAKE_PHRASE;
}

export function storeWakePhrase(phrase, storage = localStore()) {
  return writeStored(WAKE_PHRASE_KEY, phrase, storage);
}

export function readWakeEnabled(storage = localStore()) {
  return readStored(WAKE_ENABLED_KEY, storage) === 'true';
}

export function storeWakeEnabled(on, storage = localStore()) {
  return writeStored(WAKE_ENABLED_KEY, on ? 'true' : 'false', storage);
}

export function readMicrophoneDevice(storage = localStore()) {
  return readStored(MICROPHONE_DEVICE_KEY, storage) ?? '';
}

export function storeMicrophoneDevice(deviceId, storage = localStore()) {
  return writeStored(MICROPHONE_DEVICE_KEY, deviceId || '', storage);
}
