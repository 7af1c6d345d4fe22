// Which recogniser speech input runs on: the cloud recogniser over captured
// audio, the Android host's recogniser, or the web view's speech recognition.
// Each offers the web view's recogniser surface (lang, interimResults,
// continuous, mode, deviceId; start, stop, abort; onstart, onresult,
// onerror, onend).
import {
  mobileHost, NATIVE_VOICE_END_EVENT, NATIVE_VOICE_ERROR_EVENT, NATIVE_VOICE_RESULT_EVENT, NATIVE_VOICE_START_EVENT,
} from './mobile-host.js';
import { QuietRecognition } from './quiet-recognition.js';
import { recognitionResult, RecognizerSurface } from './recognizer-surface.js';

// The Android host's recogniser. Its events carry no session, so they count
// only between a start and the end that follows it.
export class HostRecognition extends RecognizerSurface {
  #host;
  #active = false;

  constructor({ win = window, host = mobileHost(win) } = {}) {
    super();
    this.#host = host;
    win.addEventListener(NATIVE_VOICE_START_EVENT, () => {
      if (this.#active) this.onstart?.();
    });
    win.addEventListener(NATIVE_VOICE_RESULT_EVENT, (event) => {
      if (!this.#active) return;
      this.onresult?.(recognitionResult(String(event.detail?.text ?? ''), { final: Boolean(event.detail?.final) }));
    });
    win.addEventListener(NATIVE_VOICE_ERROR_EVENT, (event) => {
      if (this.#active) this.onerror?.({ error: event.detail?.error || 'audio-capture' });
    });
    win.addEventListener(NATIVE_VOICE_END_EVENT, () => this.#end());
  }

  #end() {
    if (!this.#active) return;
    this.#active = false;
    this.onend?.();
  }

  start() {
    this.#active = true;
    this.#host.voice.start(this.lang);
  }

  stop() {
    this.#host.voice.stop();
  }

  // Ends at once: a host that reports nothing more is not waited for.
  abort() {
    this.#host.voice.abort();
    queueMicrotask(() => this.#end());
  }
}

// { create(), native } for the best recogniser this setting offers, or null.
// A native recogniser needs no microphone check of the page and may take
// longer to start.
export function chooseRecognizer({ win = window, host = mobileHost(win) } = {}) {
  const hostVoice = host.has('voice', 'start');
  let capture = false;
  try {
    capture = typeof win.AudioWorkletNode === 'function' && typeof win.navigator?.mediaDevices?.getUserMedia === 'function';
  } catch {
    capture = false;
  }
  if (host.has('audio', 'start') || (!hostVoice && capture)) {
    return { native: true, create: () => new QuietRecognition({ win, host }) };
  }
  if (hostVoice) return { native: true, create: () => new HostRecognition({ win, host }) };
  const Recognition = win.SpeechRecognition ?? win.webkitSpeechRecognition;
  if (typeof Recognition === 'function') return { native: false, create: () => new Recognition() };
  return null;
}
