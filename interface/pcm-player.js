// Plays a streamed spoken reply on the audio clock: every chunk gets its own
// source node, scheduled right after the one before, so chunks play back to
// back however unevenly they arrive. A ticker reports the start, the mouth
// level and the end.
import { createPcmStreamReader, PCM_TEXT } from './pcm-stream.js';
import { userError } from './user-error.js';

export const START_LEAD_SECONDS = 0.06;
export const RESUME_WAIT_MS = 1500;
export const TICK_MS = 40;
const LEVEL_WINDOW = 256;
const LEVEL_GAIN = 5;

export const PLAYER_TEXT = Object.freeze({
  inactive: 'Suara perangkat belum aktif.',
});

// The mouth level at sample `position`: root mean square of the next 256
// samples, times 5, at most 1.
export function voiceLevel(samples, position) {
  const from = Math.max(0, Math.floor(position));
  const to = Math.min(samples.length, from + LEVEL_WINDOW);
  if (to <= from) return 0;
  let sum = 0;
  for (let index = from; index < to; index += 1) sum += samples[index] * samples[index];
  return Math.min(1, Math.sqrt(sum / (to - from)) * LEVEL_GAIN);
}

// `context` is the page's audio context. `play(body)` takes a response body
// and answers whether sound started; a failure stops the player and reaches
// `onError`; `onEnd` follows the last chunk of a complete stream.
export function createPcmPlayer(context, {
  onStart = () => {}, onLevel = () => {}, onEnd = () => {}, onError = () => {}, win = globalThis,
} = {}) {
  let session = null;

  function release(current) {
    win.clearInterval(current.ticker);
    current.reader?.cancel().catch(() => {});
    for (const { node } of current.sources) {
      try {
        node.stop();
      } catch {
        // Never started, or already stopped.
      }
      node.disconnect();
    }
    current.sources = [];
  }

  function stop() {
    const current = session;
    if (!current) return;
    session = null;
    release(current);
    current.settle(false);
    onLevel(0);
  }

  function fail(current, error) {
    if (session !== current) return;
    stop();
    onError(error);
  }

  async function resume() {
    if (context.state === 'running') return;
    let timer = 0;
    await Promise.race([
      context.resume().catch(() => {}),
      new Promise((resolve) => { timer = win.setTimeout(resolve, RESUME_WAIT_MS); }),
    ]);
    win.clearTimeout(timer);
    if (context.state !== 'running') throw userError(PLAYER_TEXT.inactive);
  }

  function schedule(current, { samples, rate }) {
    const buffer = context.createBuffer(1, samples.length, rate);
    buffer.copyToChannel(samples, 0);
    const node = context.createBufferSource();
    node.buffer = buffer;
    node.connect(context.destination);
    const start = Math.max(current.nextStart, context.currentTime + START_LEAD_SECONDS);
    node.start(start);
    current.nextStart = start + buffer.duration;
    current.firstStart ??= start;
    current.sources.push({ node, start, end: current.nextStart, samples, rate });
  }

  function tick(current) {
    if (session !== current) return;
    const now = context.currentTime;
    if (!current.started && current.firstStart !== null && current.firstStart <= now && context.state === 'running') {
      current.started = true;
      onStart();
      current.settle(true);
    }
    current.sources = current.sources.filter((source) => {
      if (source.end > now) return true;
      source.node.disconnect();
      return false;
    });
    const playing = current.sources.find((source) => source.start <= now);
    onLevel(playing ? voiceLevel(playing.samples, (now - playing.start) * playing.rate) : 0);
    if (current.complete && current.sources.length === 0) {
      session = null;
      release(current);
      onLevel(0);
      onEnd();
    }
  }

  async function read(current, body) {
    await resume();
    if (session !== current) return;
    current.ticker = win.setInterval(() => tick(current), TICK_MS);
    if (!body) throw userError(PCM_TEXT.cutOff);
    const reader = body.getReader();
    current.reader = reader;
    const decoder = new TextDecoder();
    const stream = createPcmStreamReader();
    const take = (chunks) => {
      for (const chunk of chunks) schedule(current, chunk);
    };
    for (;;) {
      const { value, done } = await reader.read();
      if (session !== current) return;
      if (done) {
        take(stream.push(decoder.decode()));
        take(stream.finish());
        break;
      }
      take(stream.push(decoder.decode(value, { stream: true })));
      // The lines that came with `done` are checked; a server that keeps the
      // connection open afterwards is not waited for.
      if (stream.done) {
        take(stream.finish());
        break;
      }
    }
    reader.cancel().catch(() => {});
    current.reader = null;
    current.complete = true;
  }

  function play(body) {
    stop();
    const current = {
      sources: [], nextStart: 0, firstStart: null, started: false, complete: false, ticker: 0, reader: null, settle: null,
    };
    const started = new Promise((resolve) => {
      current.settle = (value) => {
        current.settle = () => {};
        resolve(value);
      };
    });
    session = current;
    read(current, body).catch((error) => fail(current, error));
    return started;
  }

  return { play, stop };
}
