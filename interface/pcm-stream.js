// Reading a streamed spoken reply: newline-delimited JSON objects, each
// { audio (base64 of signed 16-bit little-endian mono samples), rate, channels: 1 },
// then { done: true }; or { error } to fail. Everything else is refused.
import { userError } from './user-error.js';

export const PCM_RATES = Object.freeze([16000, 22050, 24000, 44100, 48000]);
export const MAX_CHUNK_AUDIO_LENGTH = 1_000_000;
export const MAX_STREAM_AUDIO_BYTES = 18_000_000;
// Bounds the text held while waiting for a newline, so a server that never
// sends one cannot make the page buffer without end.
export const MAX_PENDING_TEXT = 2_000_000;

export const PCM_TEXT = Object.freeze({
  invalid: 'Audio tidak valid.',
  cutOff: 'Suara terputus. Coba bicara lagi.',
});

const invalid = () => userError(PCM_TEXT.invalid);

// Samples in -1..1 from base64 of 16-bit little-endian values.
function decodeSamples(audio) {
  let binary;
  try {
    binary = atob(audio);
  } catch {
    throw invalid();
  }
  if (binary.length % 2 !== 0) throw invalid();
  const samples = new Float32Array(binary.length / 2);
  for (let index = 0; index < samples.length; index += 1) {
    const value = binary.charCodeAt(index * 2) | (binary.charCodeAt(index * 2 + 1) << 8);
    samples[index] = (value >= 0x8000 ? value - 0x10000 : value) / 32768;
  }
  return { samples, bytes: binary.length };
}

// `push(piece)` takes the next piece of text and answers the audio chunks
// ({ samples, rate }) of the lines it completed; `finish()` reads a last line
// left without its newline and fails unless the stream ended with `done`
// after some audio. Any broken rule throws an error with the user's text.
export function createPcmStreamReader() {
  let pending = '';
  let done = false;
  let audioBytes = 0;
  let heard = false;

  function readLine(line) {
    if (!line.trim()) return null;
    if (done) throw invalid();
    let value;
    try {
      value = JSON.parse(line);
    } catch {
      throw invalid();
    }
    if (!value || typeof value !== 'object' || Array.isArray(value)) throw invalid();
    if (value.error !== undefined && value.error !== null && value.error !== false) {
      throw userError(typeof value.error === 'string' && value.error ? value.error : PCM_TEXT.invalid);
    }
    if (value.done === true) {
      done = true;
      return null;
    }
    const { audio, rate, channels } = value;
    if (typeof audio !== 'string' || audio.length > MAX_CHUNK_AUDIO_LENGTH || !PCM_RATES.includes(rate) || channels !== 1) {
      throw invalid();
    }
    const { samples, bytes } = decodeSamples(audio);
    audioBytes += bytes;
    if (audioBytes > MAX_STREAM_AUDIO_BYTES) throw invalid();
    if (samples.length === 0) return null;
    heard = true;
    return { samples, rate };
  }

  const chunksOf = (lines) => lines.map(readLine).filter(Boolean);

  return {
    push(piece) {
      if (pending.length + piece.length > MAX_PENDING_TEXT) throw invalid();
      const lines = (pending + piece).split('\n');
      pending = lines.pop();
      return chunksOf(lines);
    },
    finish() {
      const last = pending;
      pending = '';
      const chunks = chunksOf([last]);
      if (!done || !heard) throw userError(PCM_TEXT.cutOff);
      return chunks;
    },
    get done() {
      return done;
    },
  };
}
