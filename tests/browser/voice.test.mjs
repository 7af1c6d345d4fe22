// Spoken replies in Chromium (autoplay allowed): answers asked of /api/speech
// part by part and played as PCM streams on the audio clock while the
// character prepares and speaks; stopping; the device voice taking over when
// the stream is bad; and the voice settings.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { once } from 'node:events';

import { wavFile } from '../helpers/audio.mjs';
import { at, lastReply, send, usePilvo } from '../helpers/pilvo-page.mjs';

const NOW = at('2026-12-15 09:00');
const NDJSON = 'application/x-ndjson';
const SPOKEN = { 'pilvo-voice-mode': 'all' };
const harness = usePilvo({ browser: { extraArgs: ['--autoplay-policy=no-user-gesture-required'] } });

// A 440 Hz tone at half scale as 16-bit samples; `tone` gives their
// little-endian base64, `wav` a WAV file of them.
function toneSamples(seconds, rate) {
  const samples = new Int16Array(Math.round(seconds * rate));
  for (let index = 0; index < samples.length; index += 1) samples[index] = Math.round(16_000 * Math.sin((2 * Math.PI * 440 * index) / rate));
  return samples;
}
const tone = (seconds, rate = 24_000) => Buffer.from(toneSamples(seconds, rate).buffer).toString('base64');
const wav = (seconds, rate = 24_000) => wavFile(toneSamples(seconds, rate), rate);
const line = (value) => `${JSON.stringify(value)}\n`;
const chunk = (seconds, extra = {}) => line({ audio: tone(seconds, extra.rate ?? 24_000), rate: 24_000, channels: 1, ...extra });
const DONE = line({ done: true });

// Watches the page: the character's states, the mouth level, the voice
// status texts and every audio source started, with whether it was stopped.
// The page reads the audio clock from the page clock the test moves, so what
// it schedules and reports never depends on how fast the machine runs.
// A fake speech synthesis with one Indonesian voice records what it is asked
// to say; the test starts and ends it.
function watchVoice() {
  window.__voice = { states: [], levels: [], feedback: [], sources: [], spoken: [], cancelled: 0 };
  const seen = window.__voice;
  const opened = performance.now();
  Object.defineProperty(BaseAudioContext.prototype, 'currentTime', {
    configurable: true,
    get: () => (performance.now() - opened) / 1000,
  });
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function startWatched(when = 0, ...rest) {
    this.__entry = { when, duration: this.buffer?.duration ?? 0, stopped: false };
    seen.sources.push(this.__entry);
    return start.call(this, when, ...rest);
  };
  const stop = AudioBufferSourceNode.prototype.stop;
  AudioBufferSourceNode.prototype.stop = function stopWatched(...args) {
    if (this.__entry) this.__entry.stopped = true;
    return stop.apply(this, args);
  };
  class Utterance {
    constructor(text) {
      this.text = text;
    }
  }
  const synthesis = {
    getVoices: () => [{ lang: 'id-ID', name: 'Suara uji' }],
    speak: (utterance) => seen.spoken.push(utterance),
    cancel: () => { seen.cancelled += 1; },
    addEventListener() {},
    removeEventListener() {},
  };
  Object.defineProperty(window, 'speechSynthesis', { value: synthesis, configurable: true });
  window.SpeechSynthesisUtterance = Utterance;
  document.addEventListener('DOMContentLoaded', () => {
    const stage = document.getElementById('robotStage');
    const feedback = document.getElementById('voiceFeedback');
    new MutationObserver((records) => {
      for (const { attributeName } of records) {
        if (attributeName === 'data-state') seen.states.push(stage.dataset.state);
        const level = Number(stage.style.getPropertyValue('--voice-level') || 0);
        if (attributeName === 'style' && level !== seen.levels.at(-1)) seen.levels.push(level);
      }
    }).observe(stage, { attributes: true, attributeFilter: ['data-state', 'style'] });
    new MutationObserver(() => {
      if (feedback.textContent) seen.feedback.push(feedback.textContent);
    }).observe(feedback, { childList: true, characterData: true, subtree: true });
  });
}

const seen = (page) => page.evaluate(() => {
  const { states, levels, feedback, sources, spoken, cancelled } = window.__voice;
  return {
    states: [...states],
    maxLevel: Math.max(0, ...levels),
    lastLevel: levels.at(-1) ?? 0,
    feedback: [...feedback],
    sources: sources.map((source) => ({ ...source })),
    spoken: spoken.map(({ text, lang, rate, pitch, voice }) => ({ text, lang, rate, pitch, voice: voice?.name })),
    cancelled,
  };
});

const robotState = (page) => page.evaluate(() => document.getElementById('robotStage').dataset.state);

// Moves the page clock in 40 ms steps (the player's ticker) while the audio
// clock runs on its own, until `predicate` holds in the page.
async function until(page, predicate, arg) {
  for (let step = 0; step < 600; step += 1) {
    if (await page.evaluate(predicate, arg)) return;
    await page.clock.runFor(40);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  throw new Error(`never true: ${predicate}`);
}
const untilState = (page, state) => until(page, (wanted) => document.getElementById('robotStage').dataset.state === wanted, state);

async function withVoice(options, run) {
  const { context, page, errors } = await harness.open({ now: NOW, initScript: watchVoice, ...options });
  try {
    await run(page);
    assert.deepEqual(errors.map(String), []);
  } finally {
    await context.close();
  }
}

// Answers /api/chat with `text` and /api/speech through `speak(route, body)`; records the speech bodies.
async function answerWith(page, text, speak) {
  const bodies = [];
  await page.route('**/api/chat', (route) => route.fulfill({ json: { text } }));
  await page.route('**/api/speech', (route) => {
    const body = route.request().postDataJSON();
    bodies.push(body);
    return speak(route, body, bodies.length);
  });
  return bodies;
}

const PART_ONE = 'Jadwalmu hari ini cukup padat, jadi aku bantu rangkum satu per satu supaya kamu tidak terlewat apa pun.';
const PART_TWO = 'Pertama rapat tim pukul sepuluh, lalu makan siang bersama klien.';
const LONG_ANSWER = `${PART_ONE} ${PART_TWO}`;

describe('a spoken answer', () => {
  test('is asked for part by part and played back to back while the character prepares, speaks and rests', () => withVoice({ storage: SPOKEN }, async (page) => {
    const bodies = await answerWith(page, LONG_ANSWER, (route) => route.fulfill({
      status: 200,
      headers: { 'content-type': NDJSON, 'x-pilvo-voice-provider': 'Uji lokal' },
      body: chunk(0.2) + chunk(0.2) + DONE,
    }));
    await page.evaluate(() => { window.__voice.states.length = 0; });
    await send(page, 'apa kabarmu?');
    await lastReply(page, LONG_ANSWER);
    assert.equal(await page.isVisible('#stopAssistant'), true);
    await until(page, () => window.__voice.states.at(-1) === 'idle');

    const result = await seen(page);
    assert.deepEqual(bodies, [
      { text: PART_ONE, voice: 'indonesia-warm', stream: true },
      { text: PART_TWO, voice: 'indonesia-warm', stream: true },
    ]);
    assert.deepEqual(result.states, ['thinking', 'preparing', 'speaking', 'preparing', 'speaking', 'idle']);
    assert.ok(result.maxLevel > 0.5, `the mouth moved: ${result.maxLevel}`);
    assert.equal(result.lastLevel, 0);
    assert.equal(result.sources.length, 4);
    // The two chunks of a part follow each other on the audio clock without a gap.
    for (const [first, second] of [[0, 1], [2, 3]]) {
      assert.ok(Math.abs(result.sources[first].when + result.sources[first].duration - result.sources[second].when) < 1e-6);
    }
    assert.ok(result.sources[2].when >= result.sources[1].when + result.sources[1].duration);
    assert.deepEqual(result.feedback, ['Pilvo sedang menyiapkan jawaban…', 'Menyiapkan suara Pilvo…']);
    assert.equal(await page.textContent('#voiceFeedback'), '');
    assert.equal(await page.isVisible('#stopAssistant'), false);
    assert.deepEqual(result.spoken, []);
  }));

  test('without an audio context each part is asked as a file and played by the media element while the mouth moves', () => withVoice({
    storage: SPOKEN,
    beforeGoto: (context) => context.addInitScript(() => {
      delete window.AudioContext;
      delete window.webkitAudioContext;
    }),
  }, async (page) => {
    const bodies = await answerWith(page, LONG_ANSWER, (route) => route.fulfill({
      status: 200, headers: { 'content-type': 'audio/wav', 'x-pilvo-voice-provider': 'Uji file' }, body: wav(0.3),
    }));
    await page.evaluate(() => { window.__voice.states.length = 0; });
    await send(page, 'apa kabarmu?');
    // A loaded machine may stall the element mid-part ('waiting', then 'playing' again),
    // so each part speaks at least once.
    await until(page, () => window.__voice.states.filter((state) => state === 'speaking').length >= 2 && window.__voice.states.at(-1) === 'idle');
    const result = await seen(page);
    assert.deepEqual(bodies.map((body) => body.stream), [false, false]);
    assert.deepEqual([result.states[0], result.states[1]], ['thinking', 'preparing']);
    assert.ok(result.maxLevel > 0, 'the mouth moved');
    assert.equal(result.lastLevel, 0);
    assert.deepEqual(result.sources, []);
  }));

  test('a local answer in silent mode is not spoken; with the device engine no speech is asked of the service', async () => {
    await withVoice({}, async (page) => {
      const bodies = await answerWith(page, '', (route) => route.abort());
      await send(page, 'halo');
      await lastReply(page, 'Halo! Aku siap membantu jadwal, catatan, keuangan, dan pertanyaanmu.');
      await page.clock.runFor(1000);
      assert.deepEqual([bodies, await robotState(page), (await seen(page)).spoken], [[], 'idle', []]);
    });
    await withVoice({ storage: { ...SPOKEN, 'pilvo-voice-engine': 'device' } }, async (page) => {
      const bodies = await answerWith(page, '', (route) => route.abort());
      await send(page, 'halo');
      await page.waitForFunction(() => window.__voice.spoken.length === 1);
      const { spoken } = await seen(page);
      assert.deepEqual(spoken, [{ text: 'Halo! Aku siap membantu jadwal, catatan, keuangan, dan pertanyaanmu.', lang: 'id-ID', rate: 1.05, pitch: 1, voice: 'Suara uji' }]);
      assert.equal(await robotState(page), 'preparing');
      await page.evaluate(() => window.__voice.spoken[0].onstart());
      assert.equal(await robotState(page), 'speaking');
      await page.clock.runFor(200);
      assert.ok((await seen(page)).maxLevel > 0);
      await page.evaluate(() => window.__voice.spoken[0].onend());
      assert.equal(await robotState(page), 'idle');
      assert.deepEqual(bodies, []);
    });
  });
});

// Answers that stay open until the test writes to them: a stream whose later
// chunks arrive after the page stopped listening.
function startStreamServer() {
  const waiting = [];
  const server = http.createServer((request, response) => {
    request.resume();
    response.writeHead(200, { 'content-type': NDJSON });
    response.flushHeaders();
    const stream = { write: (text) => response.write(text), end: (text = '') => response.end(text), closed: once(response, 'close') };
    waiting.shift()?.(stream);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({
      url: `http://127.0.0.1:${server.address().port}/speech`,
      next: () => new Promise((take) => waiting.push(take)),
      close: () => {
        server.closeAllConnections();
        server.close();
      },
    }));
  });
}

describe('stopping', () => {
  let streams;
  before(async () => { streams = await startStreamServer(); });
  after(() => streams?.close());

  test('silences the part at once, and nothing of that reply plays afterwards; a newer reply never plays over an older one', () => withVoice({ storage: SPOKEN }, async (page) => {
    await page.route('**/api/chat', (route) => route.fulfill({ json: { text: LONG_ANSWER } }));
    await page.route('**/api/speech', (route) => route.continue({ url: streams.url }));
    const next = streams.next();
    await send(page, 'apa kabarmu?');
    const first = await next;
    first.write(chunk(1.5));
    await untilState(page, 'speaking');
    await page.click('#stopAssistant');

    let result = await seen(page);
    assert.equal(await robotState(page), 'idle');
    assert.equal(result.lastLevel, 0);
    assert.ok(result.sources.length >= 1 && result.sources.every((source) => source.stopped));
    assert.equal(await page.textContent('#voiceFeedback'), 'Dihentikan. Kamu bisa melanjutkan kapan saja.');
    // The rest of the stopped part arrives late: it is never played.
    first.write(chunk(0.3) + DONE);
    await first.closed;
    await page.clock.runFor(2000);
    assert.equal((await seen(page)).sources.length, result.sources.length);

    // A newer reply while one plays: the older one's sources stop before the newer ones start.
    await page.unroute('**/api/speech');
    await page.route('**/api/speech', (route) => route.fulfill({ status: 200, headers: { 'content-type': NDJSON }, body: chunk(2) + DONE }));
    await send(page, 'apa kabarmu lagi?');
    await untilState(page, 'speaking');
    const playing = (await seen(page)).sources.length;
    await send(page, 'halo');
    await until(page, (count) => window.__voice.sources.length > count && document.getElementById('robotStage').dataset.state === 'speaking', playing);
    result = await seen(page);
    assert.ok(result.sources.slice(0, playing).every((source) => source.stopped));
    assert.ok(result.sources.slice(playing).every((source) => !source.stopped));
  }));
});

describe('when the cloud voice fails', () => {
  const reply = 'Halo! Aku siap membantu jadwal, catatan, keuangan, dan pertanyaanmu.';
  const stream = (body) => ({ status: 200, headers: { 'content-type': NDJSON }, body });
  const cases = [
    ['a stream at 8000 samples per second', stream(chunk(0.2, { rate: 8000 }) + DONE), 'Audio tidak valid.'],
    ['a stream with two channels', stream(chunk(0.2, { channels: 2 }) + DONE), 'Audio tidak valid.'],
    ['an odd number of bytes', stream(line({ audio: Buffer.from([1, 2, 3]).toString('base64'), rate: 24_000, channels: 1 }) + DONE), 'Audio tidak valid.'],
    ['a line that never ends', stream(`{"audio":"${'A'.repeat(2_000_100)}`), 'Audio tidak valid.'],
    ['a stream without done', stream(chunk(0.2)), 'Suara terputus. Coba bicara lagi.'],
    ['a busy local voice', { status: 503, json: { message: 'Suara lokal sedang sibuk. Coba lagi sebentar.' } }, 'Suara lokal sedang sibuk. Coba lagi sebentar.'],
    ['a failure without a message', { status: 500, body: 'oops' }, 'Suara belum tersedia.'],
    ['an empty audio file', { status: 200, headers: { 'content-type': 'audio/wav' }, body: '' }, 'Suara jawaban belum tersedia. Mencoba suara Indonesia perangkat.'],
  ];

  test('bad streams and failed answers show their text, the device voice takes over and can be asked again', () => withVoice({ storage: SPOKEN }, async (page) => {
    let answer = null;
    await page.route('**/api/speech', (route) => route.fulfill(answer));
    for (const [index, [name, fulfill, text]] of cases.entries()) {
      answer = fulfill;
      await send(page, 'halo');
      await until(page, (count) => window.__voice.spoken.length === count, index + 1);
      const result = await seen(page);
      assert.equal(result.feedback.at(-1), text, name);
      assert.equal(result.spoken.at(-1).text, reply, name);
      assert.equal(await page.isVisible('#deviceVoice'), true, name);
      await page.evaluate(() => window.__voice.spoken.at(-1).onstart());
      assert.equal(await robotState(page), 'speaking', name);
      assert.equal(await page.textContent('#voiceFeedback'), '', name);
      assert.equal(await page.isVisible('#deviceVoice'), false, name);
      await page.evaluate(() => window.__voice.spoken.at(-1).onend());
      assert.equal(await robotState(page), 'idle', name);
    }

    // The device voice that never starts fails after 3 s; its button says the last text again.
    await page.evaluate(() => { window.__voice.spoken.length = 0; });
    answer = stream(chunk(0.2, { channels: 2 }) + DONE);
    await send(page, 'halo');
    await until(page, () => window.__voice.spoken.length === 1);
    await page.clock.runFor(3000);
    assert.equal(await page.textContent('#voiceFeedback'), 'Suara perangkat belum dapat diputar. Periksa suara Bahasa Indonesia di perangkat.');
    assert.equal(await robotState(page), 'idle');
    await page.click('#deviceVoice');
    assert.deepEqual((await seen(page)).spoken.map((spoken) => spoken.text), [reply, reply]);
  }));

  test('a server without a voice path answers 404: its message is shown and the device voice speaks', () => withVoice({ storage: SPOKEN }, async (page) => {
    // What a local server answers for a path it does not know.
    const unknownPath = 'Layanan AI Pilvo belum tersedia di server. Coba lagi setelah layanan diaktifkan.';
    await page.route('**/api/speech', (route) => route.fulfill({ status: 404, json: { message: unknownPath } }));
    await send(page, 'halo');
    await until(page, () => window.__voice.spoken.length === 1);
    const result = await seen(page);
    assert.equal(result.feedback.at(-1), unknownPath);
    assert.equal(result.spoken[0].text, 'Halo! Aku siap membantu jadwal, catatan, keuangan, dan pertanyaanmu.');
  }));
});

describe('the voice settings', () => {
  test('mode, engine and choice are stored; the sample plays, stops on a second press and when the dialog closes', () => withVoice({ storage: SPOKEN }, async (page) => {
    const bodies = await answerWith(page, '', (route) => route.fulfill({ status: 200, headers: { 'content-type': NDJSON }, body: chunk(3) + DONE }));
    await page.click('#openSettings');
    await page.click('#settings-tab-voice');
    const radios = () => page.$$eval('#voiceModes [role="radio"]', (nodes) => nodes.map((node) => [node.dataset.voiceMode, node.getAttribute('aria-checked'), node.tabIndex]));
    assert.deepEqual(await radios(), [['all', 'true', 0], ['silent', 'false', -1]]);
    await page.focus('#voiceModes [data-voice-mode="all"]');
    await page.keyboard.press('ArrowRight');
    assert.deepEqual(await radios(), [['all', 'false', -1], ['silent', 'true', 0]]);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.voiceMode), 'silent');
    await page.keyboard.press('Home');
    await page.keyboard.press('End');
    await page.selectOption('#voiceChoice', 'indonesia-bright');
    await page.selectOption('#voiceEngine', 'device');
    await page.selectOption('#voiceEngine', 'auto');
    const stored = await page.evaluate(() => ['pilvo-voice-mode', 'pilvo-voice-engine', 'pilvo-voice-choice'].map((key) => localStorage.getItem(key)));
    assert.deepEqual(stored, ['silent', 'auto', 'indonesia-bright']);

    // The sample speaks even in silent mode, with the chosen voice.
    await page.click('#testVoice');
    await untilState(page, 'speaking');
    assert.equal(await page.textContent('#testVoice'), 'Hentikan contoh');
    assert.deepEqual(bodies[0], { text: 'Halo, aku Pilvo. Ya, ada yang bisa dibantu?', voice: 'indonesia-bright', stream: true });
    await page.click('#testVoice');
    assert.deepEqual([await page.textContent('#testVoice'), await page.textContent('#voiceTestStatus'), await robotState(page)],
      ['Coba suara', 'Contoh suara dihentikan.', 'idle']);

    await page.click('#testVoice');
    await untilState(page, 'speaking');
    await page.keyboard.press('Escape');
    assert.equal(await robotState(page), 'idle');
    assert.ok((await seen(page)).sources.every((source) => source.stopped));
  }));
});
