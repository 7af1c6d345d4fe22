// Module companion: the page of the desktop program's floating companion. It
// mirrors the character state and latest reply the main window publishes,
// and asks the program to start voice input, relay a short chat message,
// open the main window or quit. It owns no data: no store, no cloud, no
// audio; only what it shows (card open, bubble, its timer, the drag origin).
import { drawRobotArt } from './robot-art.js';
import { applyCharacterArt } from './characters.js';
import { createFaceMotion, clampLevel } from './robot-motion.js';
import { applyPetContext, TIME_CUE_PERIOD_MS } from './pet-context.js';
import { CHARACTER_PRESET_KEY } from './robot-preferences.js';
import { MOTION_KEY } from './ui-motion.js';
import { readStored } from './local-storage.js';

// Sent by the desktop program to this window.
// detail (payload): { state, level (0..1), message (text or null), character ("pilvo" | "orb" | "human") }
export const COMPANION_UPDATE_EVENT = 'pilvo:companion-update';

export const COMPANION_STATES = Object.freeze(['listening', 'thinking', 'preparing', 'speaking', 'error']);
export const COMPANION_STATUS = Object.freeze({
  idle: 'Siap menemanimu',
  listening: 'Mendengarkan',
  thinking: 'Memproses',
  preparing: 'Menyiapkan suara',
  speaking: 'Berbicara',
  error: 'Ada yang perlu diperiksa',
});
export const COMPANION_ERROR = 'Pilvo belum dapat dibuka. Coba lagi.';
export const MESSAGE_CHARACTERS = 180;
export const MESSAGE_SHOWN_MS = 10_000;
export const CARD_CLOSE_MS = 240;
export const DRAG_DISTANCE_PX = 7;
const LOOK_DIVISOR = 18;
const LOOK_LIMIT_PX = 2;

export const companionState = (state) => (COMPANION_STATES.includes(state) ? state : 'idle');
export const companionLook = (character) => (character === 'human' ? 'human' : 'pilvo');

// Eye offset for a pointer at (x, y) over a button centred at (cx, cy): at
// most 2 px each way.
export function lookOffset(x, y, cx, cy) {
  const clamp = (value) => Math.max(-LOOK_LIMIT_PX, Math.min(LOOK_LIMIT_PX, value / LOOK_DIVISOR));
  return { x: clamp(x - cx), y: clamp(y - cy) };
}

export function initializeCompanion({ doc = document, win = window, shell = win.__PILVO_SHELL__, storage } = {}) {
  const root = doc.documentElement;
  const orb = doc.getElementById('desktopOrb');
  const dock = orb.closest('.companion-dock');
  const bubble = doc.getElementById('companionMessage');
  const bubbleText = bubble.querySelector('.companion-bubble-text');
  const card = doc.getElementById('companionMenu');
  const form = doc.getElementById('companionChat');
  const input = doc.getElementById('companionChatInput');
  const status = doc.getElementById('companionStatus');
  const options = doc.getElementById('companionOptions');

  const invoke = (command, args) => (shell ? shell.invoke(command, args) : Promise.reject(COMPANION_ERROR));

  let state = 'idle';
  let look = companionLook(readStored(CHARACTER_PRESET_KEY, storage));
  let cardGeneration = 0;
  let bubbleTimer = 0;
  let resizeChain = Promise.resolve();
  let press = null;
  let dragged = false;

  if (readStored(MOTION_KEY, storage) === 'off') root.dataset.uiMotion = 'off';
  drawRobotArt(dock);
  const face = createFaceMotion(orb, root.dataset.uiMotion !== 'off', { doc, win });

  function showError() {
    status.textContent = COMPANION_ERROR;
    orb.dataset.state = 'error';
    face.setState('error');
  }

  function showState(next, level = 0) {
    state = companionState(next);
    orb.dataset.state = state;
    orb.dataset.character = look;
    applyCharacterArt(orb, dock, look);
    face.setCharacterPreset(look);
    face.setState(state);
    face.setLevel(level);
    applyPetContext(orb);
    orb.style.setProperty('--orb-level', String(clampLevel(level)));
    status.textContent = COMPANION_STATUS[state];
    orb.setAttribute('aria-label', state === 'listening' ? 'Hentikan rekaman' : 'Bicara dengan Pilvo');
  }

  const cardOpen = () => card.dataset.open === 'true';

  // Requests reach the program in the order they were made; one that fails
  // does not hold up the next.
  function resize() {
    const args = { expanded: cardOpen() || !bubble.hidden, chat: cardOpen() };
    const request = resizeChain.then(() => invoke('native_companion_resize', args));
    resizeChain = request.catch(showError);
    return resizeChain;
  }

  function act(action, message) {
    const args = message === undefined ? { action } : { action, message };
    return invoke('native_companion_action', args).then(() => true, () => {
      showError();
      return false;
    });
  }

  function hideBubble({ resizeWindow = true } = {}) {
    win.clearTimeout(bubbleTimer);
    bubbleTimer = 0;
    if (bubble.hidden) return;
    bubble.hidden = true;
    if (resizeWindow) resize();
  }

  function showMessage(text) {
    closeCard();
    bubbleText.textContent = text.slice(0, MESSAGE_CHARACTERS);
    bubble.hidden = false;
    resize();
    win.clearTimeout(bubbleTimer);
    bubbleTimer = win.setTimeout(() => hideBubble(), MESSAGE_SHOWN_MS);
  }

  function openCard() {
    const generation = ++cardGeneration;
    hideBubble({ resizeWindow: false });
    const wasHidden = card.hidden;
    card.dataset.open = 'true';
    // The window grows first, so the card never shows clipped.
    const grow = wasHidden ? resize() : Promise.resolve();
    options.setAttribute('aria-expanded', 'true');
    grow.then(() => {
      if (generation !== cardGeneration) return;
      card.hidden = false;
      win.requestAnimationFrame(() => input.focus());
    });
  }

  function closeCard() {
    if (!cardOpen()) return;
    const generation = ++cardGeneration;
    delete card.dataset.open;
    options.setAttribute('aria-expanded', 'false');
    win.setTimeout(() => {
      if (generation !== cardGeneration) return;
      card.hidden = true;
      resize();
    }, CARD_CLOSE_MS);
  }

  // 3. A click on the face asks for voice input, unless it ended a drag.
  orb.addEventListener('click', () => {
    if (dragged) {
      dragged = false;
      return;
    }
    closeCard();
    hideBubble();
    act('voice');
  });

  // 4. Dragging the face moves the window; the eyes follow the pointer.
  orb.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    press = { x: event.screenX, y: event.screenY };
    dragged = false;
  });
  orb.addEventListener('pointermove', (event) => {
    const box = orb.getBoundingClientRect();
    const offset = lookOffset(event.clientX, event.clientY, box.left + box.width / 2, box.top + box.height / 2);
    orb.style.setProperty('--pet-look-x', `${offset.x}px`);
    orb.style.setProperty('--pet-look-y', `${offset.y}px`);
    if (!press || (event.buttons & 1) === 0) {
      press = null;
      orb.classList.remove('is-dragging');
      return;
    }
    if (dragged || Math.hypot(event.screenX - press.x, event.screenY - press.y) < DRAG_DISTANCE_PX) return;
    dragged = true;
    orb.classList.add('is-dragging');
    invoke('native_start_dragging').catch(() => {});
  });
  const endPress = () => {
    press = null;
    orb.classList.remove('is-dragging');
  };
  orb.addEventListener('pointerup', endPress);
  orb.addEventListener('pointercancel', endPress);
  orb.addEventListener('pointerleave', () => {
    orb.style.removeProperty('--pet-look-x');
    orb.style.removeProperty('--pet-look-y');
  });

  // 5. The chat card.
  options.addEventListener('click', () => (cardOpen() ? closeCard() : openCard()));
  orb.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    openCard();
  });
  card.addEventListener('click', (event) => {
    const action = event.target.closest('[data-action]')?.dataset.action;
    if (action === 'close') closeCard();
    else if (action === 'open' || action === 'exit') {
      act(action);
      closeCard();
    }
  });
  bubble.querySelector('.companion-bubble-close').addEventListener('click', () => hideBubble());
  doc.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    closeCard();
    hideBubble();
    orb.focus();
  });
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const text = input.value.trim();
    if (!text) {
      input.focus();
      return;
    }
    if (await act('chat', text)) {
      input.value = '';
      closeCard();
    }
  });

  // 1. Start: time cues, the stored look, the relay, then the window shows.
  showState('idle');
  win.setInterval(() => applyPetContext(orb), TIME_CUE_PERIOD_MS);
  const updates = shell?.listen(COMPANION_UPDATE_EVENT, ({ payload }) => {
    const update = payload && typeof payload === 'object' ? payload : {};
    look = companionLook(update.character);
    showState(update.state, update.level);
    const message = typeof update.message === 'string' ? update.message : '';
    if (message.trim()) showMessage(message);
  });
  Promise.resolve(updates).catch(() => {});
  invoke('native_companion_ready').catch(showError);
  win.requestAnimationFrame(() => {
    root.dataset.companionReady = 'true';
  });

  return {
    get state() {
      return state;
    },
    openCard,
    closeCard,
  };
}

if (typeof document !== 'undefined' && document.getElementById('desktopOrb')) initializeCompanion();
