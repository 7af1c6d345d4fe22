// Speech made on this machine by `pilvo serve` (eSpeak NG behind /api/speech):
// the time to the first audio line of a 140-character part, the real-time
// factor of synthesis, and the server's memory while four replies are spoken
// at once. Prints figures and asserts nothing.
//   node bench/voice.mjs [runs, default 10]
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';

import { startServer } from '../tests/helpers/browser.mjs';

const runs = Number(process.argv[2] ?? 10);

// 140 characters, the longest first part of a reply.
const PART = 'Halo, aku Pilvo. Besok jam 10 ada rapat tim di kantor, lalu jam 2 siang belanja bulanan. Pengeluaran bulan ini sudah Rp 1.250.000, hemat ya.';
// A reply of about 500 characters in three parts: the first of 140
// characters, later ones longer.
const REPLY = [
  PART,
  'Target tabungan bulan ini sudah tercapai enam puluh persen. Jangan lupa membayar cicilan motor sebelum tanggal lima belas, dan alarm minum obat berbunyi setiap pukul tujuh malam.',
  'Untuk akhir pekan ada dua acara: arisan keluarga hari Sabtu pukul empat sore dan lari pagi bersama teman hari Minggu. Cuaca diperkirakan cerah, jadi bawa air minum yang cukup.',
];

function memory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(status.match(new RegExp(`${name}:\\s+(\\d+) kB`))[1]) / 1024;
  return { rss: field('VmRSS'), peak: field('VmHWM') };
}

// Speaks one part as the page asks for it (a stream), noting when the first
// audio line arrived and how much audio came.
async function speak(origin, text, voice = 'indonesia-warm') {
  const started = performance.now();
  const response = await fetch(`${origin}/api/speech`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ text, voice, stream: true }),
  });
  if (!response.ok) throw new Error(`speech answered ${response.status}: ${await response.text()}`);
  const decoder = new TextDecoder();
  let pending = '';
  let firstAudio = null;
  let seconds = 0;
  let done = false;
  for await (const chunk of response.body) {
    pending += decoder.decode(chunk, { stream: true });
    let end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const line = JSON.parse(pending.slice(0, end));
      pending = pending.slice(end + 1);
      if (line.error) throw new Error(line.error);
      if (line.done) done = true;
      if (line.audio) {
        firstAudio ??= performance.now() - started;
        seconds += Buffer.from(line.audio, 'base64').length / 2 / line.rate;
      }
    }
  }
  if (!done) throw new Error('the stream ended without done');
  return { firstAudio, total: performance.now() - started, seconds };
}

// A reply spoken as the page speaks it: each part asked for while the one
// before it is still being fetched (one part ahead).
async function speakReply(origin, voice) {
  let next = speak(origin, REPLY[0], voice);
  for (let i = 1; i <= REPLY.length; i++) {
    const current = next;
    next = i < REPLY.length ? speak(origin, REPLY[i], voice) : null;
    await current;
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const server = await startServer();
try {
  const pid = server.process.pid;
  const idle = memory(pid);
  const cold = await speak(server.origin, PART);
  const loaded = memory(pid);
  const warm = [];
  for (let i = 0; i < runs; i++) warm.push(await speak(server.origin, PART, i % 2 ? 'indonesia-bright' : 'indonesia-warm'));

  let sampledPeak = 0;
  const sampler = setInterval(() => { sampledPeak = Math.max(sampledPeak, memory(pid).rss); }, 10);
  const replies = performance.now();
  await Promise.all([0, 1, 2, 3].map((i) => speakReply(server.origin, i % 2 ? 'indonesia-bright' : 'indonesia-warm')));
  const repliesTook = performance.now() - replies;
  clearInterval(sampler);
  const after = memory(pid);

  const fmt = (value, digits = 1) => value.toFixed(digits);
  console.log(`part: ${PART.length} characters, ${fmt(cold.seconds, 2)} s of audio at 22050 Hz`);
  console.log(`first audio line, first speech (engine loads): ${fmt(cold.firstAudio)} ms`);
  console.log(`first audio line, median of ${runs}: ${fmt(median(warm.map((r) => r.firstAudio)))} ms` +
    ` (min ${fmt(Math.min(...warm.map((r) => r.firstAudio)))}, max ${fmt(Math.max(...warm.map((r) => r.firstAudio)))})`);
  console.log(`real-time factor (whole stream time / audio length), median: ${fmt(median(warm.map((r) => r.total / 1000 / r.seconds)), 4)}`);
  console.log(`memory: idle ${fmt(idle.rss)} MiB, after the first speech ${fmt(loaded.rss)} MiB`);
  console.log(`memory while four replies of ${REPLY.length} parts (${REPLY.join(' ').length} characters) are spoken at once:` +
    ` peak sampled ${fmt(sampledPeak)} MiB, high-water mark ${fmt(after.peak)} MiB, after ${fmt(after.rss)} MiB;` +
    ` all four took ${fmt(repliesTook)} ms`);
} finally {
  await server.stop();
}
