// The cloud recogniser: utterances captured on the device (the Android host's
// audio capture, else this page's own) are transcribed one after another by
// the cloud service's `transcribe` path and delivered as final results. It
// offers the same surface as the web view's speech recognition object.
import { cloudApi } from './cloud.js';
import { AUDIO_END_EVENT, AUDIO_ERROR_EVENT, AUDIO_SEGMENT_EVENT, AUDIO_START_EVENT, mobileHost } from './mobile-host.js';
import { createBrowserAudioCapture } from './browser-audio.js';
import { recognitionResult, RecognizerSurface } from './recognizer-surface.js';
import { answerError } from './user-error.js';
import { randomUuid } from './uuid.js';

export const TRANSCRIBE_TEXT = Object.freeze({
  failed: 'Transkripsi gagal',
  slow: 'Ucapan terlalu lama diproses. Coba lagi.',
});

async function transcribe(data, signal) {
  const response = await cloudApi('transcribe', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ data, mime: 'audio/pcm', sampleRate: 16_000 }),
    signal,
  });
  if (!response.ok) throw await answerError(response, TRANSCRIBE_TEXT.failed);
  const payload = await response.json().catch(() => null);
  return typeof payload?.text === 'string' ? payload.text.trim() : '';
}

// The failure a recogniser reports for a transcription that did not succeed.
// A network failure's own text is the browser's, not the user's language, so
// the general connection message is shown instead.
function transcriptionFailure(error) {
  if (error?.name === 'TimeoutError') return TRANSCRIBE_TEXT.slow;
  if (error instanceof TypeError) return '';
  return error?.message || TRANSCRIBE_TEXT.failed;
}

export class QuietRecognition extends RecognizerSurface {
  // Called when an utterance goes to be transcribed (outside wake mode).
  onprocessing = null;

  #win;
  #host;
  #capture = null;
  #id = null;
  #wake = false;
  #controller = null;
  // Transcriptions of one capture run strictly in order.
  #queue = Promise.resolve();
  #pending = 0;

  constructor({ win = window, host = mobileHost(win) } = {}) {
    super();
    this.#win = win;
    this.#host = host;
    const mine = (event) => event.detail?.id !== undefined && event.detail.id === this.#id;
    win.addEventListener(AUDIO_START_EVENT, (event) => {
      if (mine(event)) this.onstart?.();
    });
    win.addEventListener(AUDIO_ERROR_EVENT, (event) => {
      if (!mine(event)) return;
      this.onerror?.({ error: event.detail.error || 'audio-capture', message: event.detail.message || '' });
    });
    win.addEventListener(AUDIO_SEGMENT_EVENT, (event) => {
      if (mine(event) && typeof event.detail.data === 'string') this.#segment(event.detail.data);
    });
    win.addEventListener(AUDIO_END_EVENT, (event) => {
      if (!mine(event)) return;
      const id = this.#id;
      this.#queue.then(() => {
        if (this.#id !== id) return;
        this.#id = null;
        this.onend?.();
      });
    });
  }

  get #hostCapture() {
    return this.#host.has('audio', 'start');
  }

  start() {
    this.#id = randomUuid();
    this.#controller = new AbortController();
    this.#queue = Promise.resolve();
    this.#pending = 0;
    this.#wake = this.mode === 'wake';
    const hold = this.mode === 'command' && this.continuous;
    if (this.#hostCapture) {
      this.#host.audio.start(this.#id, this.#wake, hold);
      return;
    }
    this.#capture ??= createBrowserAudioCapture({ win: this.#win });
    this.#capture.start({ id: this.#id, continuous: this.#wake, hold, deviceId: this.deviceId });
  }

  // The capture ends; its last utterance is still transcribed and delivered.
  stop() {
    if (!this.#id) return;
    if (this.#hostCapture) this.#host.audio.stop();
    else this.#capture?.stop();
  }

  // Drops the capture and any transcription in flight.
  abort() {
    if (!this.#id) return;
    this.#id = null;
    this.#controller?.abort();
    if (this.#hostCapture) this.#host.audio.abort();
    else this.#capture?.abort();
    queueMicrotask(() => this.onend?.());
  }

  #segment(data) {
    // While waiting for the phrase only one utterance is transcribed at a time; others are dropped.
    if (this.#wake && this.#pending > 0) return;
    if (!this.#wake) this.onprocessing?.();
    const id = this.#id;
    const signal = this.#controller.signal;
    this.#pending += 1;
    const run = async () => {
      try {
        const text = await transcribe(data, signal);
        if (text && this.#id === id) this.onresult?.(recognitionResult(text));
      } catch (error) {
        if (this.#id !== id || signal.aborted) return;
        this.onerror?.({ error: 'network', message: transcriptionFailure(error) });
        this.abort();
      }
    };
    // The cloud call layer bounds every call at 15 s.
    this.#queue = this.#queue.then(run).finally(() => {
      if (this.#id === id) this.#pending -= 1;
    });
  }
}
