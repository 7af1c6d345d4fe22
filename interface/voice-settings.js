// The stored voice preferences and their migration from older keys.
import { localStore, readStored, writeStored } from './local-storage.js';

export const VOICE_MODE_KEY = 'pilvo-voice-mode';
export const LEGACY_VOICE_KEY = 'pilvo-auto-voice';
export const VOICE_ENGINE_KEY = 'pilvo-voice-engine';
export const VOICE_CHOICE_KEY = 'pilvo-voice-choice';

export const VOICE_MODES = Object.freeze(['all', 'silent']);

// Reads all three settings, rewriting values that older versions stored.
export function readVoiceSettings(storage = localStore()) {
  let mode = readStored(VOICE_MODE_KEY, storage);
  if (mode === null) {
    mode = readStored(LEGACY_VOICE_KEY, storage) === 'false' ? 'silent' : 'all';
  } else if (!VOICE_MODES.includes(mode)) {
    mode = 'all';
    writeStored(VOICE_MODE_KEY, mode, storage);
  }
  const storedEngine = readStored(VOICE_ENGINE_KEY, storage);
  if (storedEngine === 'fast') writeStored(VOICE_ENGINE_KEY, 'auto', storage);
  const engine = storedEngine === 'device' ? 'device' : 'auto';
  const choice = readStored(VOICE_CHOICE_KEY, storage) === 'indonesia-bright' ? 'indonesia-bright' : 'indonesia-warm';
  return { mode, engine, choice };
}

export function storeVoiceMode(mode, storage = localStore()) {
  writeStored(VOICE_MODE_KEY, VOICE_MODES.includes(mode) ? mode : 'all', storage);
  writeStored(LEGACY_VOICE_KEY, null, storage);
}

// Each stores a known value (anything else as the default) and answers it.
export function storeVoiceEngine(engine, storage = localStore()) {
  const value = engine === 'device' ? 'device' : 'auto';
  writeStored(VOICE_ENGINE_KEY, value, storage);
  return value;
}

export function storeVoiceChoice(choice, storage = localStore()) {
  const value = choice === 'indonesia-bright' ? 'indonesia-bright' : 'indonesia-warm';
  writeStored(VOICE_CHOICE_KEY, value, storage);
  return value;
}
