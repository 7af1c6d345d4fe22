// Spoken replies, measured:
// - in Node: reading a streamed answer (lines of base64 16-bit PCM) into
//   samples, as the page does for every part: milliseconds per second of audio;
// - in Chromium: from the moment a part's answer has arrived to its first
//   sound (the character speaking), with the player's 60 ms lead and 40 ms ticker;
// - the local `speech` path of `pilvo serve`, when it answers (otherwise the
//   answer it gave is printed): time to the first audio of a 140-character
//   part, the real-time factor of its synthesis (seconds of work per second of
//   audio), and the server's peak memory while four replies are spoken at once.
// Prints figures; asserts nothing.
//
//   node bench/voice.mjs               # the packed documents of build/pilvo
//   PILVO_ROOT=interface node bench/…  # the documents on disk
import fs from 'node:fs';

import { createPcmStreamReader } from '../interface/pcm-stream.js';
import { speechParts } from '../interface/speech-parts.js';
import { launchBrowser, newPage, startServer } from '../tests/helpers/browser.mjs';
import { fixed, median } from './figures.mjs';

const RATE = 24_000;
const RUNS = 11;
// 140 characters, the longest first part of a reply.
const PART = 'Jadwalmu hari ini: rapat tim pukul sepuluh, makan siang dengan klien pukul dua belas, lalu olahraga sore di taman kota bersama temanmu lagi.';

// NDJSON of `seconds` of a tone in chunks of a quarter second, then done.
function streamText(seconds) {
  const lines = [];
  const chunk = Math.round(RATE / 4);
  const samples = new Int16Array(Math.round(seconds * RATE));
  for (let index = 0; index < samples.length; index += 1) samples[index] = Math.round(12_000 * Math.sin((2 * Math.PI * 220 * index) / RATE));
  for (let start = 0; start < samples.length; start += chunk) {
    const piece = samples.subarray(start, start + chunk);
    lines.push(JSON.stringify({ audio: Buffer.from(piece.buffer, piece.byteOffset, piece.byteLength).toString('base64'), rate: RATE, channels: 1 }));
  }
  lines.push(JSON.stringify({ done: true }));
  return `${lines.join('\n')}\n`;
}

function readingCost() {
  const seconds = 20;
  const text = streamText(seconds);
  const times = [];
  for (let run = 0; run < RUNS; run += 1) {
    const begin = performance.now();
    const reader = createPcmStreamReader();
    for (let start = 0; start < text.length; start += 16_384) reader.push(text.slice(start, start + 16_384));
    reader.finish();
    times.push(performance.now() - begin);
  }
  console.log(`reading a streamed answer (Node): ${fixed(median(times) / seconds)} ms per second of audio`);
}

async function firstSound(browser, server) {
  const { context, page } = await newPage(browser);
  try {
    // Notes when the page receives each speech answer.
    await context.addInitScript(() => {
      localStorage.setItem('pilvo-voice-mode', 'all');
      const fetchAnswer = window.fetch;
      window.fetch = async (...args) => {
        const response = await fetchAnswer(...args);
        if (String(args[0]).endsWith('/api/speech')) window.speechAnswered = performance.now();
        return response;
      };
    });
    const answer = streamText(9);
    await page.route('**/api/chat', (route) => route.fulfill({ json: { text: PART } }));
    await page.route('**/api/speech', (route) => route.fulfill({ status: 200, headers: { 'content-type': 'application/x-ndjson' }, body: answer }));
    await page.goto(server.url);
    await page.waitForFunction(() => window.__PILVO_APP_READY === true);
    const times = [];
    for (let run = 0; run < RUNS; run += 1) {
      await page.evaluate(() => {
        window.firstSound = new Promise((resolve) => {
          const stage = document.getElementById('robotStage');
          const observer = new MutationObserver(() => {
            if (stage.dataset.state !== 'speaking') return;
            observer.disconnect();
            resolve(performance.now() - window.speechAnswered);
          });
          observer.observe(stage, { attributes: true, attributeFilter: ['data-state'] });
        });
      });
      await page.fill('#commandInput', 'apa jadwal hari ini?');
      await page.press('#commandInput', 'Enter');
      times.push(await page.evaluate(() => window.firstSound));
      await page.click('#stopAssistant');
    }
    console.log(`answer received to first sound (Chromium): first part ${fixed(times[0])} ms, then median ${fixed(median(times.slice(1)))} ms`);
  } finally {
    await context.close();
  }
}

const memory = (pid) => {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`${name}:\\s+(\\d+)`).exec(status)?.[1] ?? 0) / 1024;
  return { rss: field('VmRSS'), peak: field('VmHWM') };
};

// One spoken part from the local path: { firstAudioMs, totalMs, audioSeconds }.
async function speakLocally(server, text) {
  const begin = performance.now();
  const response = await fetch(`${server.url}api/speech`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ text, voice: 'indonesia-warm', stream: true }),
  });
  if (!response.ok || !(response.headers.get('content-type') ?? '').includes('application/x-ndjson')) {
    const body = await response.text();
    return { refused: `HTTP ${response.status} ${body.slice(0, 200)}` };
  }
  const reader = createPcmStreamReader();
  const decoder = new TextDecoder();
  let firstAudioMs = null;
  let samples = 0;
  const take = (chunks) => {
    for (const chunk of chunks) {
      firstAudioMs ??= performance.now() - begin;
      samples += chunk.samples.length / chunk.rate;
    }
  };
  for await (const piece of response.body) take(reader.push(decoder.decode(piece, { stream: true })));
  take(reader.finish());
  return { firstAudioMs, totalMs: performance.now() - begin, audioSeconds: samples };
}

async function localPath() {
  const server = await startServer({ root: process.env.PILVO_ROOT });
  try {
    const first = await speakLocally(server, PART);
    if (first.refused) {
      console.log(`local speech path: not available in this build (${first.refused})`);
      return;
    }
    const runs = [first];
    for (let run = 1; run < RUNS; run += 1) runs.push(await speakLocally(server, PART));
    console.log(`local speech path, a ${PART.length}-character part: first audio after median ${fixed(median(runs.map((run) => run.firstAudioMs)))} ms; `
      + `${fixed(median(runs.map((run) => run.audioSeconds)))} s of audio in ${fixed(median(runs.map((run) => run.totalMs)))} ms, `
      + `real-time factor ${median(runs.map((run) => run.totalMs / 1000 / run.audioSeconds)).toFixed(3)}`);
    const before = memory(server.process.pid);
    let highest = before.rss;
    const sampler = setInterval(() => { highest = Math.max(highest, memory(server.process.pid).rss); }, 10);
    // Each reply asks for its parts one after another, as the page does.
    const reply = `${PART} ${PART} ${PART}`;
    const speakReply = async () => {
      for (const part of speechParts(reply)) await speakLocally(server, part);
    };
    await Promise.all(Array.from({ length: 4 }, speakReply));
    clearInterval(sampler);
    const after = memory(server.process.pid);
    console.log(`server memory, four ${reply.length}-character replies at once: resident ${fixed(before.rss)} MB before, `
      + `${fixed(highest)} MB at most while speaking (peak of the process ${fixed(after.peak)} MB)`);
  } finally {
    await server.stop();
  }
}

readingCost();
const [browser, server] = await Promise.all([
  launchBrowser({ extraArgs: ['--autoplay-policy=no-user-gesture-required'] }),
  startServer({ root: process.env.PILVO_ROOT }),
]);
try {
  await firstSound(browser, server);
} finally {
  await browser.close();
  await server.stop();
}
await localPath();
