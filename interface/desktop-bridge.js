// Module desktop-bridge: the main window's side of the floating companion.
// It publishes the character's state, voice level, look and latest reply to
// the desktop program, which passes them on to the companion, and carries out
// what the companion asks for: a chat message through the command form, or
// voice input. Started by native-shell inside the desktop program only.
import { ASSISTANT_MESSAGE_EVENT } from './assistant.js';
import { QUICK_VOICE_EVENT } from './speech.js';
import { READY_FLAGS } from './mobile-host.js';
import { isLocked } from './lock-state.js';

// Sent by the desktop program to this window.
// payload: "voice", or { action: "chat", message: text of 1..500 characters }
export const COMPANION_ACTION_EVENT = 'pilvo:companion-action';

export const PUBLISH_DELAY_MS = 80;
export const CHAT_RETRY_MS = 120;
export const CHAT_PATIENCE_MS = 300_000;
export const VOICE_CHECK_MS = 50;
export const VOICE_CHECKS = 20;
const MESSAGE_CHARACTERS = 180;
const CHAT_CHARACTERS = 500;

export function initializeDesktopCompanion({ win = window, doc = document, shell = win.__PILVO_SHELL__ } = {}) {
  const stage = doc.getElementById('robotStage');
  if (!stage || typeof shell?.listen !== 'function' || typeof shell?.invoke !== 'function') return null;

  let pendingMessage = null;
  let publishTimer = 0;
  let stopped = false;
  const timers = new Set();

  const later = (task, ms) => {
    const timer = win.setTimeout(() => {
      timers.delete(timer);
      if (!stopped) task();
    }, ms);
    timers.add(timer);
  };

  // 1. What the companion mirrors; a failed publish is simply the next one's to make.
  function publish() {
    win.clearTimeout(publishTimer);
    publishTimer = 0;
    const level = Number.parseFloat(stage.style.getPropertyValue('--voice-level'));
    const update = {
      state: stage.dataset.state || 'idle',
      level: Number.isFinite(level) ? level : 0,
      message: pendingMessage,
      character: stage.dataset.characterPreset || 'pilvo',
    };
    pendingMessage = null;
    shell.invoke('native_companion_update', update).catch(() => {});
  }

  // 2. Changes of the stage within 80 ms share one publish.
  const observer = new win.MutationObserver(() => {
    if (publishTimer || stopped) return;
    publishTimer = win.setTimeout(publish, PUBLISH_DELAY_MS);
  });
  observer.observe(stage, { attributes: true, attributeFilter: ['data-state', 'data-character-preset', 'style'] });

  // 3. The latest reply goes out at once.
  const onMessage = (event) => {
    const text = event.detail?.text;
    if (typeof text !== 'string') return;
    pendingMessage = text.slice(0, MESSAGE_CHARACTERS);
    publish();
  };
  win.addEventListener(ASSISTANT_MESSAGE_EVENT, onMessage);

  // 4. Nothing runs behind a lock: a chat waits for the unlock (and for the
  // page to be ready), for five minutes at most from its first try.
  function deliverChat(message, firstTry = Date.now()) {
    if (isLocked(doc) || win[READY_FLAGS.app] !== true) {
      if (Date.now() - firstTry < CHAT_PATIENCE_MS) later(() => deliverChat(message, firstTry), CHAT_RETRY_MS);
      return;
    }
    const input = doc.getElementById('commandInput');
    const form = doc.getElementById('commandForm');
    if (!input || !form) return;
    doc.querySelector('.main-tabs [data-tab="home"]')?.click();
    input.value = message;
    input.dispatchEvent(new win.Event('input', { bubbles: true }));
    input.focus();
    form.requestSubmit();
  }

  // The program has shown the window already; a page still hidden a second
  // later was not brought forward, and a lock keeps the microphone off.
  function startVoice(checks = 0) {
    if (doc.visibilityState === 'hidden') {
      if (checks < VOICE_CHECKS) later(() => startVoice(checks + 1), VOICE_CHECK_MS);
      return;
    }
    if (isLocked(doc)) return;
    if (win[READY_FLAGS.speech] === true) win.dispatchEvent(new win.CustomEvent(QUICK_VOICE_EVENT));
    else doc.getElementById('robotFace')?.click();
  }

  const onAction = ({ payload }) => {
    if (stopped) return;
    if (payload === 'voice') {
      startVoice();
      return;
    }
    if (payload?.action !== 'chat' || typeof payload.message !== 'string') return;
    const message = payload.message.trim().slice(0, CHAT_CHARACTERS);
    if (message) deliverChat(message);
  };
  let unlisten = null;
  shell.listen(COMPANION_ACTION_EVENT, onAction).then((stop) => {
    if (stopped) stop();
    else unlisten = stop;
  }, () => {});

  // 5. Everything ends with the page.
  function stop() {
    stopped = true;
    win.clearTimeout(publishTimer);
    for (const timer of timers) win.clearTimeout(timer);
    timers.clear();
    observer.disconnect();
    win.removeEventListener(ASSISTANT_MESSAGE_EVENT, onMessage);
    unlisten?.();
  }
  win.addEventListener('pagehide', stop, { once: true });

  // 6. The companion starts from the current state.
  publish();
  return { publish, stop };
}
