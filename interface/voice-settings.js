// The stored voice preferences and their migration from older keys.

export const VOICE_MODE_KEY = 'pilvo-voice-mode';
export const LEGACY_VOICE_KEY = 'pilvo-auto-voice';
export const VOICE_ENGINE_KEY = 'pilvo-voice-engine';
export const VOICE_CHOICE_KEY = 'pilvo-voice-choice';

export const VOICE_MODES = Object.freeze(['all', 'silent']);

function defaultStorage() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function read(storage, key) {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function write(storage, key, value) {
  try {
    if (value === null) storage?.removeItem(key);
    else storage?.setItem(key, value);
  } catch {
    // A full or blocked storage only loses the preference, never the page.
  }
}

// Reads all three settings, rewriting values that older versions stored.
export function readVoiceSettings(storage = defaultStorage()) {
  let mode = read(storage, VOICE_MODE_KEY);
  if (mode === null) {
    mode = read(storage, LEGACY_VOICE_KEY) === 'false' ? 'silent' : 'all';
  } else if (!VOICE_MODES.includes(mode)) {
    mode = 'all';
    write(storage, VOICE_MODE_KEY, mode);
  }
  const storedEngine = read(storage, VOICE_ENGINE_KEY);
  if (storedEngine === 'fast') write(storage, VOICE_ENGINE_KEY, 'auto');
  const engine = storedEngine === 'device' ? 'device' : 'auto';
  const choice = read(storage, VOICE_CHOICE_KEY) === 'indonesia-bright' ? 'indonesia-bright' : 'indonesia-warm';
  return { mode, engine, choice };
}

export function storeVoiceMode(mode, storage = defaultStorage()) {
  write(storage, VOICE_MODE_KEY, VOICE_MODES.includes(mode) ? mode : 'all');
  write(storage, LEGACY_VOICE_KEY, null);
}

export function storeVoiceEngine(engine, storage = defaultStorage()) {
  write(storage, VOICE_ENGINE_KEY, engine === 'device' ? 'device' : 'auto');
}

export function storeVoiceChoice(choice, storage = defaultStorage()) {
  write(storage, VOICE_CHOICE_KEY, choice === 'indonesia-bright' ? 'indonesia-bright' : 'indonesia-warm');
}
