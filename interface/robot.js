// The character on the home page: its state and label, the voice level, the
// preset and face preset, the deadline alert, time cues, gestures, arms and
// full screen. `createRobot` answers the handle the assistant, voice, speech
// and reminder modules drive it through.
import { applyCharacterArt, findCharacter } from './characters.js';
import { localStore } from './local-storage.js';
import { mobileHost } from './mobile-host.js';
import { applyPetContext, TIME_CUE_PERIOD_MS } from './pet-context.js';
import { drawRobotArt } from './robot-art.js';
import { initializeMonitorArms } from './robot-arms.js';
import { initializeMicrophoneCable } from './robot-cable.js';
import { createRobotFullscreen } from './robot-fullscreen.js';
import { initializeGestures } from './robot-gestures.js';
import { clampLevel, createFaceMotion, ROBOT_STATES } from './robot-motion.js';
import {
  readCharacterPreset, readFacePreset, readFullscreenFrame, readMotionEnabled, readRobotStyle, resolveFullscreenFrame,
  resolveRobotStyle, storeCharacterPreset, storeFacePreset, storeFullscreenFrame, storeMotionEnabled, storeRobotStyle,
} from './robot-preferences.js';
import { initializeRobotSettings } from './robot-settings.js';

export const ROBOT_STATE_LABELS = Object.freeze({
  idle: '',
  waiting: 'Menunggu “Halo Pilvo”',
  listening: 'Mendengarkan…',
  thinking: 'Memproses…',
  preparing: 'Menyiapkan suara…',
  speaking: 'Berbicara',
  error: 'Ada yang perlu diperiksa',
});
export const FULLSCREEN_LISTENING_STATUS = 'Mendengarkan · ketuk lagi untuk mengirim';

const DEADLINE_LEVELS = ['none', 'near', 'late'];
const DEADLINE_HEADINGS = { near: 'Tenggat mendekat', late: 'Lewat tenggat' };

export function normalizeDeadlineAlert(alert) {
  const level = DEADLINE_LEVELS.includes(alert?.level) ? alert.level : 'none';
  const title = typeof alert?.title === 'string' ? alert.title : '';
  const count = Number.isInteger(alert?.count) && alert.count > 0 ? alert.count : 0;
  return { level, title, count };
}

// "Tenggat mendekat · Rapat tim · +2 lainnya"; empty when no alert is on.
export function deadlineNotice(alert) {
  const { level, title, count } = normalizeDeadlineAlert(alert);
  if (level === 'none') return '';
  let text = `${DEADLINE_HEADINGS[level]} · ${title}`;
  if (count > 1) text += ` · +${count - 1} lainnya`;
  return text;
}

export function fullscreenStatus(state) {
  return state === 'listening' ? FULLSCREEN_LISTENING_STATUS : (ROBOT_STATE_LABELS[state] ?? '');
}

export function createRobot({ doc = document, win = window, storage = localStore(), host = mobileHost(win) } = {}) {
  const companion = doc.getElementById('robotCompanion');
  const stage = doc.getElementById('robotStage');
  const label = doc.getElementById('robotState');
  const notice = doc.getElementById('robotDeadlineNotice');
  const face = doc.getElementById('robotFace');
  const speechStatus = doc.getElementById('fullscreenSpeechStatus');
  const root = doc.documentElement;

  let state = 'idle';
  let level = 0;
  let preset = findCharacter();
  let alert = normalizeDeadlineAlert();
  let frame = readFullscreenFrame(storage);
  let motionSwitch = readMotionEnabled(storage);

  const both = (name, value) => {
    for (const element of [stage, companion]) {
      if (element && element.dataset[name] !== value) element.dataset[name] = value;
    }
  };
  both('state', state);
  both('deadlineLevel', alert.level);
  drawRobotArt(companion);

  // 1. Time cues now and every minute while the page is shown.
  const applyCues = () => applyPetContext(stage);
  let cueTimer = 0;
  const runCues = () => {
    win.clearInterval(cueTimer);
    cueTimer = 0;
    if (doc.visibilityState === 'hidden') return;
    applyCues();
    cueTimer = win.setInterval(applyCues, TIME_CUE_PERIOD_MS);
  };
  runCues();
  doc.addEventListener('visibilitychange', runCues);

  // 2. The microphone's cable.
  initializeMicrophoneCable(companion, stage, { doc, win });

  // 3. The face engine with the stored switch, gestures and arms.
  const motionOn = () => motionSwitch && root.dataset.uiMotion !== 'off';
  const engine = createFaceMotion(stage, motionOn(), { doc, win });
  new win.MutationObserver(() => engine.setEnabled(motionOn()))
    .observe(root, { attributes: true, attributeFilter: ['data-ui-motion'] });
  const gestures = initializeGestures(stage, { getStyle: () => companion.dataset.style, doc, win });
  initializeMonitorArms(companion, stage, { doc, win });

  const fullscreen = createRobotFullscreen({
    stage,
    host,
    getName: () => preset.name,
    getFrame: () => frame,
    doc,
    win,
  });

  function describeFace() {
    face?.setAttribute('aria-describedby', alert.level === 'none' ? 'robotState' : 'robotState robotDeadlineNotice');
    face?.setAttribute('aria-label', `Wajah ${preset.name}`);
  }

  function setStyle(style) {
    companion.dataset.style = style;
    gestures.reset();
  }

  function setCharacterPreset(id) {
    preset = applyCharacterArt(stage, companion, id);
    engine.setCharacterPreset(preset.id);
    storeCharacterPreset(preset.id, storage);
    describeFace();
    fullscreen.relabel();
    applyCues();
    return preset.id;
  }

  function setFacePreset(name) {
    const resolved = engine.setFacePreset(name);
    stage.dataset.facePreset = resolved;
    return resolved;
  }

  // 4. The style (moved to the monitor once), the stored preset and the face preset.
  setStyle(readRobotStyle(storage));
  setCharacterPreset(readCharacterPreset(storage));
  setFacePreset(readFacePreset(storage));

  initializeRobotSettings({
    doc,
    current: () => ({ preset: preset.id, style: companion.dataset.style, facePreset: stage.dataset.facePreset, motion: motionSwitch, frame }),
    setCharacterPreset,
    setStyle(style) {
      storeRobotStyle(style, storage);
      setStyle(resolveRobotStyle(style));
    },
    setFacePreset(name) {
      storeFacePreset(setFacePreset(name), storage);
    },
    setMotion(on) {
      motionSwitch = on;
      storeMotionEnabled(on, storage);
      engine.setEnabled(motionOn());
    },
    setFrame(next) {
      storeFullscreenFrame(next, storage);
      frame = resolveFullscreenFrame(next);
    },
  });

  // The settings dialog closes itself first when this button is pressed.
  doc.getElementById('fullscreenRobot')?.addEventListener('click', () => fullscreen.enter());

  return {
    setState(next) {
      if (!ROBOT_STATES.includes(next) || next === state) return;
      state = next;
      both('state', state);
      const text = ROBOT_STATE_LABELS[state];
      if (label) {
        label.textContent = text;
        label.hidden = !text;
      }
      if (speechStatus) speechStatus.textContent = fullscreenStatus(state);
      if (state !== 'speaking' && level !== 0) {
        level = 0;
        stage.style.setProperty('--voice-level', '0');
      }
      engine.setState(state);
      applyCues();
    },
    setLevel(value) {
      if (state !== 'speaking') return;
      level = clampLevel(value);
      stage.style.setProperty('--voice-level', String(level));
      engine.setLevel(level);
    },
    setCharacterPreset,
    setDeadlineAlert(next) {
      const normalized = normalizeDeadlineAlert(next);
      if (normalized.level === alert.level && normalized.title === alert.title && normalized.count === alert.count) return;
      alert = normalized;
      both('deadlineLevel', alert.level);
      engine.setUrgency(alert.level);
      if (notice) {
        notice.textContent = deadlineNotice(alert);
        notice.hidden = alert.level === 'none';
      }
      describeFace();
    },
    enter: () => fullscreen.enter(),
    exit: () => fullscreen.exit(),
    get state() {
      return state;
    },
    get fullscreen() {
      return fullscreen.active;
    },
  };
}
