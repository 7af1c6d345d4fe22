// The character's stored preferences and their migrations from earlier versions.
import { DEFAULT_CHARACTER, isOfferedCharacter } from './characters.js';
import { DEFAULT_FACE_PRESET, resolveFacePreset } from './robot-motion.js';
import { localStore, readStored, writeStored } from './local-storage.js';

export const CHARACTER_PRESET_KEY = 'pilvo-character-preset';
export const CHARACTER_LEGACY_KEY = 'pilvo-character-preset-legacy';
export const ROBOT_CHARACTER_KEY = 'pilvo-robot-character';
export const ROBOT_STYLE_KEY = 'pilvo-robot-style';
export const MONITOR_DEFAULT_KEY = 'pilvo-monitor-default-v1';
export const FACE_PRESET_KEY = 'pilvo-face-preset';
export const MOTION_ENABLED_KEY = 'pilvo-motion-enabled';
export const FULLSCREEN_FRAME_KEY = 'pilvo-fullscreen-frame';

export const ROBOT_STYLES = Object.freeze(['face', 'monitor', 'monitor-hands']);
export const DEFAULT_ROBOT_STYLE = 'monitor';
export const FULLSCREEN_FRAMES = Object.freeze(['monitor', 'face']);

export const resolveRobotStyle = (style) => (ROBOT_STYLES.includes(style) ? style : DEFAULT_ROBOT_STYLE);
export const resolveFullscreenFrame = (frame) => (FULLSCREEN_FRAMES.includes(frame) ? frame : FULLSCREEN_FRAMES[0]);

// The stored preset, or on a first start the older robot key. An id this
// version no longer offers is recorded once as the legacy value and read as
// the default character.
export function readCharacterPreset(storage = localStore()) {
  const stored = readStored(CHARACTER_PRESET_KEY, storage) ?? readStored(ROBOT_CHARACTER_KEY, storage);
  if (stored === null) return DEFAULT_CHARACTER;
  if (isOfferedCharacter(stored)) return stored;
  if (readStored(CHARACTER_LEGACY_KEY, storage) === null) writeStored(CHARACTER_LEGACY_KEY, stored, storage);
  return DEFAULT_CHARACTER;
}

export function storeCharacterPreset(id, storage = localStore()) {
  writeStored(CHARACTER_PRESET_KEY, id, storage);
  // Older versions read this key; it only ever names the robot.
  writeStored(ROBOT_CHARACTER_KEY, DEFAULT_CHARACTER, storage);
}

// Every device moves to the monitor look once; after that the choice sticks.
export function readRobotStyle(storage = localStore()) {
  if (readStored(MONITOR_DEFAULT_KEY, storage) === null) {
    writeStored(ROBOT_STYLE_KEY, DEFAULT_ROBOT_STYLE, storage);
    writeStored(MONITOR_DEFAULT_KEY, 'applied', storage);
    return DEFAULT_ROBOT_STYLE;
  }
  return resolveRobotStyle(readStored(ROBOT_STYLE_KEY, storage));
}

export const storeRobotStyle = (style, storage = localStore()) => writeStored(ROBOT_STYLE_KEY, resolveRobotStyle(style), storage);

export const readFacePreset = (storage = localStore()) => resolveFacePreset(readStored(FACE_PRESET_KEY, storage) ?? DEFAULT_FACE_PRESET);
export const storeFacePreset = (name, storage = localStore()) => writeStored(FACE_PRESET_KEY, resolveFacePreset(name), storage);

export const readMotionEnabled = (storage = localStore()) => readStored(MOTION_ENABLED_KEY, storage) !== 'false';
export const storeMotionEnabled = (on, storage = localStore()) => writeStored(MOTION_ENABLED_KEY, on ? 'true' : 'false', storage);

export const readFullscreenFrame = (storage = localStore()) => resolveFullscreenFrame(readStored(FULLSCREEN_FRAME_KEY, storage));
export const storeFullscreenFrame = (frame, storage = localStore()) => writeStored(FULLSCREEN_FRAME_KEY, resolveFullscreenFrame(frame), storage);
