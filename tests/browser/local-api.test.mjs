// The local API of `pilvo serve` as the page meets it in Chromium: the cloud
// settings, the assistant's streamed answer (built in, or relayed from a
// model), speech made on this machine, recordings relayed to a transcription
// server, and refusals for pages of other origins and rebound names.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { once } from 'node:events';

import { launchBrowser, newPage, startServer } from '../helpers/browser.mjs';
import { at, lastReply, openPilvo, ready, send } from '../helpers/pilvo-page.mjs';

const CLOUD_URL = 'https://proyekpilvo.supabase.co';
const PUBLISHABLE_KEY = `sb_publishable_${'a1B2c3D4e5'.repeat(3)}x`;
const REFUSED = 'Permintaan ditolak: API lokal Pilvo hanya melayani halaman Pilvo yang dibuka dari komputer ini.';
const NEEDS_MODEL = /^Pertanyaan umum seperti ini perlu model bahasa/;

// A plain HTTP server on a free loopback port; `handle` answers every request.
async function listen(handle) {
  const server = http.createServer(handle);
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return { server, port: server.address().port, close: () => new Promise((done) => server.close(done)) };
}

// Runs in the page: POSTs to /api/chat and returns the parsed lines as they
// arrived, with the response's status and content type.
async function askInPage(page, message, context = {}) {
  return page.evaluate(async ({ message, context }) => {
    const response = await fetch('/api/chat', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ message, history: [], context: JSON.stringify(context), stream: true }),
    });
    const reader = response.body.getReader();
    const decoder = new TextDecoder();
    let text = '';
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      text += decoder.decode(value, { stream: true });
    }
    return {
      status: response.status,
      type: response.headers.get('content-type'),
      lines: text.split('\n').filter(Boolean).map((line) => JSON.parse(line)),
    };
  }, { message, context });
}

// Runs in the page: asks for one part of a reply as a PCM stream and reads it
// as the page's player does, decoding each line's audio.
async function speakInPage(page, text, voice) {
  return page.evaluate(async ({ text, voice }) => {
    const response = await fetch('/api/speech', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ text, voice, stream: true }),
    });
    const body = await response.text();
    const lines = body.split('\n').filter(Boolean).map((line) => JSON.parse(line));
    const audio = lines.filter((line) => line.audio);
    const bytes = audio.reduce((sum, line) => sum + atob(line.audio).length, 0);
    return {
      status: response.status,
      type: response.headers.get('content-type'),
      provider: response.headers.get('x-pilvo-voice-provider'),
      shapes: [...new Set(audio.map((line) => `${line.rate}/${line.channels}/${Object.keys(line).length}`))],
      seconds: bytes / 2 / 22050,
      evenBytes: audio.every((line) => atob(line.audio).length % 2 === 0),
      last: lines.at(-1),
    };
  }, { text, voice });
}

// Runs in the page: sends half a second of a recording for transcription as
// the page's capture does (16-bit samples in base64).
async function transcribeInPage(page) {
  return page.evaluate(async () => {
    const samples = new Int16Array(8000).map((_, i) => Math.round(3000 * Math.sin(i / 8)));
    const bytes = new Uint8Array(samples.buffer);
    let binary = '';
    for (const byte of bytes) binary += String.fromCharCode(byte);
    const response = await fetch('/api/transcribe', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ data: btoa(binary), mime: 'audio/pcm', sampleRate: 16000 }),
    });
    return { status: response.status, body: await response.json() };
  });
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

describe('a page on the served origin', () => {
  let server;
  before(async () => {
    server = await startServer({ args: ['--cloud-url', CLOUD_URL, '--cloud-key', PUBLISHABLE_KEY] });
  });
  after(async () => { await server?.stop(); });

  test('reads the cloud settings fresh and the page counts them as configured', async () => {
    const { context, page } = await newPage(browser);
    try {
      await page.goto(server.url);
      const settings = await page.evaluate(async () => {
        const response = await fetch('/api/cloud-config', { cache: 'no-store' });
        return { cacheControl: response.headers.get('cache-control'), body: await response.json() };
      });
      assert.equal(settings.cacheControl, 'no-store');
      assert.deepEqual(settings.body, { url: CLOUD_URL, publishableKey: PUBLISHABLE_KEY });
      // The page's own instance of the module, after its start: a second copy started
      // beside the page's would race it for the store.
      await ready(page);
      const configured = await page.evaluate(async () => {
        const cloud = await import(`/cloud.js${new URL(document.querySelector('script[type="module"]').src).search}`);
        return { local: cloud.usesLocalApi(), configured: cloud.cloudState.configured };
      });
      assert.deepEqual(configured, { local: true, configured: true });
    } finally {
      await context.close();
    }
  });

  test('reads a streamed answer built from its own context', async () => {
    const { context, page } = await newPage(browser);
    try {
      await page.goto(server.url);
      const answer = await askInPage(page, 'apa jadwal hari ini?', {
        jadwalHariIni: [{ judul: 'Rapat tim', waktu: '15/12/26 10.00' }, { judul: 'Belanja', waktu: '' }],
      });
      assert.equal(answer.status, 200);
      assert.equal(answer.type, 'application/x-ndjson; charset=utf-8');
      assert.deepEqual(answer.lines, [
        { text: 'Jadwal hari ini (2 kegiatan): Rapat tim (15/12/26 10.00); Belanja.' },
        { done: true },
      ]);
    } finally {
      await context.close();
    }
  });

  test('shows the built-in answer in the assistant when no model is connected', async () => {
    // The cloud is configured: the welcome dialog that invites a sign-in was closed in this browsing session.
    const { context, page, errors } = await openPilvo(browser, server, {
      now: at('2026-12-15 09:00'), initScript: "sessionStorage.setItem('pilvo-welcome-dismissed', '1');",
    });
    try {
      await send(page, 'apa itu fotosintesis?');
      assert.match(await lastReply(page, NEEDS_MODEL), /--model-url http:\/\/127\.0\.0\.1:11434\/v1/);
      assert.deepEqual(errors.map(String), []);
    } finally {
      await context.close();
    }
  });
});

describe('the voice of a page on the served origin', () => {
  let server;
  before(async () => { server = await startServer(); });
  after(async () => { await server?.stop(); });

  test('speech made on this machine arrives as PCM lines in either voice', async () => {
    const { context, page } = await newPage(browser);
    try {
      await page.goto(server.url);
      const warm = await speakInPage(page, 'Halo, aku Pilvo. Ya, ada yang bisa dibantu?', 'indonesia-warm');
      assert.equal(warm.status, 200);
      assert.equal(warm.type, 'application/x-ndjson; charset=utf-8');
      assert.equal(warm.provider, 'eSpeak NG');
      assert.deepEqual(warm.shapes, ['22050/1/3']);
      assert.ok(warm.evenBytes);
      assert.ok(warm.seconds > 1 && warm.seconds < 10, `${warm.seconds} s`);
      assert.deepEqual(warm.last, { done: true });
      const bright = await speakInPage(page, 'Halo, aku Pilvo. Ya, ada yang bisa dibantu?', 'indonesia-bright');
      assert.deepEqual(bright.last, { done: true });
      assert.ok(bright.seconds < warm.seconds, `the bright voice is the quicker one: ${bright.seconds} s, ${warm.seconds} s`);
    } finally {
      await context.close();
    }
  });

  test('a recording without a transcription server is answered with what to set', async () => {
    const { context, page } = await newPage(browser);
    try {
      await page.goto(server.url);
      const answer = await transcribeInPage(page);
      assert.equal(answer.status, 503);
      assert.match(answer.body.message, /--transcribe-url atau PILVO_TRANSCRIBE_URL/);
    } finally {
      await context.close();
    }
  });
});

test('a recording reaches the transcription server as a WAV file and its text comes back', async () => {
  let seen = null;
  const transcriber = await listen((request, response) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
      seen = { path: request.url, type: request.headers['content-type'], body: Buffer.concat(chunks) };
      response.writeHead(200, { 'content-type': 'application/json' });
      response.end(JSON.stringify({ text: ' Halo Pilvo, jadwal besok apa? ' }));
    });
  });
  const server = await startServer({ args: ['--transcribe-url', `http://127.0.0.1:${transcriber.port}/v1`] });
  const { context, page } = await newPage(browser);
  try {
    await page.goto(server.url);
    const answer = await transcribeInPage(page);
    assert.deepEqual(answer, { status: 200, body: { text: 'Halo Pilvo, jadwal besok apa?' } });
    assert.equal(seen.path, '/v1/audio/transcriptions');
    assert.match(seen.type, /^multipart\/form-data; boundary=/);
    const wav = seen.body.indexOf('RIFF');
    assert.ok(wav > 0);
    assert.equal(seen.body.readUInt32LE(wav + 40), 16000, 'half a second of 16-bit samples');
    assert.equal(seen.body.readUInt32LE(wav + 24), 16000, 'at 16 000 Hz');
    assert.match(seen.body.toString('latin1'), /name="language"\r\n\r\nid\r\n/);
  } finally {
    await context.close();
    await server.stop();
    await transcriber.close();
  }
});

test('a connected model\'s answer reaches the page piece by piece', async () => {
  const pieces = ['Halo', ', aku', ' Pilvo.'];
  let seen = null;
  const model = await listen((request, response) => {
    let body = '';
    request.on('data', (chunk) => { body += chunk; });
    request.on('end', async () => {
      seen = { path: request.url, authorization: request.headers.authorization, body: JSON.parse(body) };
      response.writeHead(200, { 'content-type': 'text/event-stream' });
      for (const piece of pieces) {
        response.write(`data: ${JSON.stringify({ choices: [{ delta: { content: piece } }] })}\n\n`);
        // Each piece leaves on its own so the page has to read several.
        await new Promise((resolve) => setImmediate(resolve));
      }
      response.end('data: [DONE]\n\n');
    });
  });
  const server = await startServer({
    args: ['--model-url', `http://127.0.0.1:${model.port}/v1`, '--model', 'tiny'],
    env: { PILVO_MODEL_API_KEY: 'sk-uji' },
  });
  const { context, page } = await newPage(browser);
  try {
    await page.goto(server.url);
    const answer = await askInPage(page, 'ceritakan lelucon', { waktuLokal: 'Tue Dec 15 2026 09:00:00 GMT+0700' });
    assert.equal(answer.status, 200);
    assert.deepEqual(answer.lines, [...pieces.map((text) => ({ text })), { done: true }]);
    assert.equal(seen.path, '/v1/chat/completions');
    assert.equal(seen.authorization, 'Bearer sk-uji');
    assert.equal(seen.body.model, 'tiny');
    assert.match(seen.body.messages[0].content, /^Kamu adalah Pilvo/);
    assert.match(seen.body.messages[0].content, /"waktuLokal":"Tue Dec 15 2026 09:00:00 GMT\+0700"/);
    assert.deepEqual(seen.body.messages.at(-1), { role: 'user', content: 'ceritakan lelucon' });
  } finally {
    await context.close();
    await server.stop();
    await model.close();
  }
});

describe('requests not from the served page', () => {
  let server;
  before(async () => {
    server = await startServer({ args: ['--cloud-url', CLOUD_URL, '--cloud-key', PUBLISHABLE_KEY] });
  });
  after(async () => { await server?.stop(); });

  test('a page of another origin gets nothing back', async () => {
    const foreign = await listen((request, response) => {
      response.writeHead(200, { 'content-type': 'text/html' });
      response.end('<!doctype html><title>Situs lain</title>');
    });
    const { context, page } = await newPage(browser);
    try {
      await page.goto(`http://localhost:${foreign.port}/`);
      // The page cannot see a refused answer at all, so the status is read
      // from the browser's network layer.
      const network = await context.newCDPSession(page);
      await network.send('Network.enable');
      const urls = new Map();
      const statuses = [];
      const bothAnswered = new Promise((resolve) => {
        network.on('Network.requestWillBeSent', ({ requestId, request }) => urls.set(requestId, request.url));
        network.on('Network.responseReceivedExtraInfo', ({ requestId, statusCode }) => {
          if (urls.get(requestId)?.startsWith(server.origin)) statuses.push(statusCode);
          if (statuses.length === 2) resolve();
        });
      });
      const outcome = await page.evaluate(async (target) => {
        const results = {};
        for (const [name, run] of Object.entries({
          settings: () => fetch(`${target}/api/cloud-config`),
          chat: () => fetch(`${target}/api/chat`, {
            method: 'POST',
            headers: { 'content-type': 'text/plain' },
            body: JSON.stringify({ message: 'ringkasan hari ini', stream: true }),
          }),
        })) {
          try {
            const response = await run();
            results[name] = `read ${response.status}`;
          } catch (error) {
            results[name] = error.name;
          }
        }
        return results;
      }, server.origin);
      assert.deepEqual(outcome, { settings: 'TypeError', chat: 'TypeError' });
      await bothAnswered;
      assert.deepEqual(statuses, [403, 403]);
    } finally {
      await context.close();
      await foreign.close();
    }
  });

  test('a foreign Origin header is refused with an Indonesian message', async () => {
    const response = await fetch(`${server.origin}/api/chat`, {
      method: 'POST',
      headers: { origin: 'https://evil.example', 'content-type': 'application/json' },
      body: JSON.stringify({ message: 'ringkasan hari ini', stream: true }),
    });
    assert.equal(response.status, 403);
    assert.equal(response.headers.get('access-control-allow-origin'), null);
    assert.deepEqual(await response.json(), { message: REFUSED });
  });

  test('a name rebound to this machine is refused although the page is same-origin to it', async () => {
    const port = new URL(server.url).port;
    const rebinding = await launchBrowser({
      args: ['--no-sandbox', '--disable-gpu', '--host-resolver-rules=MAP rebound.test 127.0.0.1'],
    });
    try {
      const page = await rebinding.newPage();
      await page.goto(`http://rebound.test:${port}/`);
      const answer = await page.evaluate(async () => {
        const response = await fetch('/api/cloud-config');
        return { status: response.status, body: await response.json() };
      });
      assert.deepEqual(answer, { status: 403, body: { message: REFUSED } });
    } finally {
      await rebinding.close();
    }
  });
});
