// The device's own speech: the Android host's, else the web view's speech
// synthesis with an Indonesian voice. Used when the cloud voice is off or fails.
import { NATIVE_SPEECH_EVENT } from './mobile-host.js';
import { randomUuid } from './uuid.js';

export const VOICE_LIST_WAIT_MS = 1500;
export const DEVICE_START_LIMIT_MS = 3000;

// How long speaking `text` may take before it counts as failed.
export function deviceSpeechLimit(text) {
  return Math.max(15_000, Math.min(300_000, 150 * String(text).length));
}

// The first voice whose language is Indonesian ("id", "id-…" or "id_…").
export function indonesianVoice(voices) {
  return Array.from(voices ?? []).find((voice) => /^id(?:$|[-_])/i.test(String(voice?.lang ?? ''))) ?? null;
}

function synthesis(win) {
  try {
    return win.speechSynthesis && typeof win.SpeechSynthesisUtterance === 'function' ? win.speechSynthesis : null;
  } catch {
    return null;
  }
}

// What the device can speak with: `host` (the Android host), `web` or null.
export function deviceVoiceKind(win, host) {
  if (host.has('speech', 'speak')) return 'host';
  return synthesis(win) ? 'web' : null;
}

// Waits, while the voice list is still filling, for an Indonesian voice.
// Answers { voice (or null), cancel }.
export function waitForIndonesianVoice(win) {
  const synth = synthesis(win);
  let cancel = () => {};
  const voice = new Promise((resolve) => {
    const listed = () => indonesianVoice(synth?.getVoices());
    const now = listed();
    if (now || !synth) {
      resolve(now);
      return;
    }
    const check = () => {
      const found = listed();
      if (found) finish(found);
    };
    const timer = win.setTimeout(() => finish(null), VOICE_LIST_WAIT_MS);
    function finish(found) {
      win.clearTimeout(timer);
      synth.removeEventListener?.('voiceschanged', check);
      resolve(found);
    }
    synth.addEventListener?.('voiceschanged', check);
    cancel = () => finish(null);
  });
  return { voice, cancel: () => cancel() };
}

// Speaks `text` with the host's speech (`kind` "host") or the web view's
// (`voice` chosen by the caller). `onStart` runs once speech starts, `onEnd`
// when it finished, `onError` when it failed or missed its time limits.
// Answers a function that silences it; after that no callback runs.
export function speakOnDevice(text, { kind, voice = null, win, host, onStart, onEnd, onError }) {
  const id = randomUuid();
  const synth = synthesis(win);
  let state = 'waiting';
  let timer = 0;
  let detach = () => {};

  const settle = (next, callback) => {
    if (state === 'done') return;
    win.clearTimeout(timer);
    if (next === 'done') {
      state = 'done';
      detach();
    } else {
      state = next;
    }
    callback?.();
  };
  const fail = () => {
    silence();
    onError();
  };
  function silence() {
    if (kind === 'host') host.speech.stop();
    else synth?.cancel();
    settle('done');
  }
  const started = () => {
    if (state !== 'waiting') return;
    settle('speaking', onStart);
    timer = win.setTimeout(fail, deviceSpeechLimit(text));
  };
  const ended = () => settle('done', onEnd);

  timer = win.setTimeout(fail, DEVICE_START_LIMIT_MS);
  if (kind === 'host') {
    const listen = (event) => {
      const detail = event.detail ?? {};
      if (detail.id !== id) return;
      if (detail.state === 'start') started();
      else if (detail.state === 'end') ended();
      else if (detail.state === 'error') fail();
    };
    win.addEventListener(NATIVE_SPEECH_EVENT, listen);
    detach = () => win.removeEventListener(NATIVE_SPEECH_EVENT, listen);
    host.speech.speak(text, id);
  } else {
    const utterance = new win.SpeechSynthesisUtterance(text);
    utterance.lang = 'id-ID';
    utterance.rate = 1.05;
    utterance.pitch = 1;
    if (voice) utterance.voice = voice;
    utterance.onstart = started;
    utterance.onend = ended;
    utterance.onerror = () => {
      if (state !== 'done') fail();
    };
    detach = () => {
      utterance.onstart = null;
      utterance.onend = null;
      utterance.onerror = null;
    };
    synth.speak(utterance);
  }
  return () => {
    if (state !== 'done') silence();
  };
}
