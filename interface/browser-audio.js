// Microphone capture on this device for the cloud recogniser: utterances cut
// out of the microphone's 16 kHz samples by loudness, each sent as one
// `pilvo:audio-segment` event (base64 of 16-bit little-endian PCM), between
// `pilvo:audio-start` and `pilvo:audio-end`, as the Android host's capture does.
import { AUDIO_END_EVENT, AUDIO_ERROR_EVENT, AUDIO_SEGMENT_EVENT, AUDIO_START_EVENT } from './mobile-host.js';

export const CAPTURE_RATE = 16_000;
// Loudness (root mean square of a block, 0..1) above which a block counts as voice.
export const VOICE_THRESHOLD = 0.003;
// Lengths in samples at 16 kHz: 750 ms of silence after voice ends an
// utterance; an utterance lasts at most 12 s (30 s in a hold); one shorter
// than 0.3 s is not sent.
export const UTTERANCE_LIMITS = Object.freeze({ silence: 12_000, longest: 192_000, longestHeld: 480_000, shortest: 4800 });

const WORKLET_URL = new URL('./audio-capture-worklet.js', import.meta.url);

export function blockLoudness(block) {
  if (block.length === 0) return 0;
  let sum = 0;
  for (const sample of block) sum += sample * sample;
  return Math.sqrt(sum / block.length) / 32768;
}

// Base64 of the blocks' samples as 16-bit little-endian values.
export function encodeSamples(blocks) {
  const total = blocks.reduce((sum, block) => sum + block.length, 0);
  const bytes = new Uint8Array(total * 2);
  const view = new DataView(bytes.buffer);
  let offset = 0;
  for (const block of blocks) {
    for (const sample of block) {
      view.setInt16(offset, sample, true);
      offset += 2;
    }
  }
  let binary = '';
  for (let start = 0; start < bytes.length; start += 0x8000) {
    binary += String.fromCharCode.apply(null, bytes.subarray(start, start + 0x8000));
  }
  return btoa(binary);
}

// A short click that tells the user a single utterance is being recorded:
// 20 ms of an 1800 Hz tone, decaying.
function playStartClick(context) {
  const rate = 22_050;
  const buffer = context.createBuffer(1, 441, rate);
  const samples = buffer.getChannelData(0);
  for (let index = 0; index < samples.length; index += 1) {
    samples[index] = 0.16 * Math.sin((2 * Math.PI * 1800 * index) / rate) * Math.exp(-index / 65);
  }
  const source = context.createBufferSource();
  source.buffer = buffer;
  source.connect(context.destination);
  source.start();
}

export function createBrowserAudioCapture({ win = window } = {}) {
  // Advanced by every release: callbacks of an older capture then do nothing.
  let generation = 0;
  let capture = null;

  const emit = (type, detail) => win.dispatchEvent(new CustomEvent(type, { detail }));

  function release() {
    generation += 1;
    const current = capture;
    capture = null;
    if (!current) return;
    if (current.node) current.node.port.onmessage = null;
    current.source?.disconnect();
    current.node?.disconnect();
    for (const track of current.stream?.getTracks() ?? []) track.stop();
    current.context.close().catch(() => {});
    current.blocks = [];
  }

  function sendSegment(current) {
    const { blocks, samples, heard } = current;
    current.blocks = [];
    current.samples = 0;
    current.heard = false;
    current.lastVoice = 0;
    if (samples < UTTERANCE_LIMITS.shortest || (current.continuous && !heard)) return;
    emit(AUDIO_SEGMENT_EVENT, { id: current.id, data: encodeSamples(blocks) });
  }

  function stop() {
    const current = capture;
    if (!current) return;
    sendSegment(current);
    release();
    emit(AUDIO_END_EVENT, { id: current.id });
  }

  function take(current, block) {
    if (capture !== current) return;
    current.blocks.push(block);
    current.samples += block.length;
    if (blockLoudness(block) > VOICE_THRESHOLD) {
      current.heard = true;
      current.lastVoice = current.samples;
    }
    const quietAfterVoice = !current.hold && current.heard && current.samples - current.lastVoice > UTTERANCE_LIMITS.silence;
    const tooLong = current.samples > (current.hold ? UTTERANCE_LIMITS.longestHeld : UTTERANCE_LIMITS.longest);
    if (!quietAfterVoice && !tooLong) return;
    if (current.continuous) sendSegment(current);
    else stop();
  }

  async function start({ id, continuous = false, hold = false, deviceId = '' }) {
    release();
    const mine = generation;
    const current = {
      id, continuous, hold, context: null, stream: null, source: null, node: null,
      blocks: [], samples: 0, heard: false, lastVoice: 0,
    };
    try {
      // Created and resumed while the user's gesture still counts, before any permission prompt.
      current.context = new win.AudioContext();
      current.context.resume().catch(() => {});
      capture = current;
      const audio = { echoCancellation: true, noiseSuppression: true };
      if (deviceId) audio.deviceId = { exact: deviceId };
      current.stream = await win.navigator.mediaDevices.getUserMedia({ audio });
      if (mine !== generation) throw new DOMException('Capture replaced', 'AbortError');
      await current.context.audioWorklet.addModule(WORKLET_URL);
      if (mine !== generation) throw new DOMException('Capture replaced', 'AbortError');
      current.source = current.context.createMediaStreamSource(current.stream);
      current.node = new win.AudioWorkletNode(current.context, 'pilvo-pcm');
      current.node.port.onmessage = (event) => take(current, new Int16Array(event.data.buffer ?? event.data));
      current.source.connect(current.node);
      current.node.connect(current.context.destination);
      if (!continuous) playStartClick(current.context);
      emit(AUDIO_START_EVENT, { id });
    } catch (error) {
      if (mine !== generation) {
        for (const track of current.stream?.getTracks() ?? []) track.stop();
        current.context?.close().catch(() => {});
        return;
      }
      const refused = error?.name === 'NotAllowedError' || error?.name === 'SecurityError';
      emit(AUDIO_ERROR_EVENT, { id, error: refused ? 'not-allowed' : 'audio-capture', message: '' });
      release();
      emit(AUDIO_END_EVENT, { id });
    }
  }

  return {
    start,
    // Sends the utterance so far, then ends.
    stop,
    // Ends without sending anything more.
    abort: release,
  };
}
