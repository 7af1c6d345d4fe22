// The local API of `pilvo serve` as the page meets it in Chromium: the cloud
// settings, the assistant's streamed answer (built in, or relayed from a
// model), and refusals for pages of other origins and rebound names.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { once } from 'node:events';

import { launchBrowser, newPage, startServer } from '../helpers/browser.mjs';
import { at, lastReply, openPilvo, send } from '../helpers/pilvo-page.mjs';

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
      const configured = await page.evaluate(async () => {
        const cloud = await import('/cloud.js');
        await cloud.initializeCloud();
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
    const { context, page, errors } = await openPilvo(browser, server, { now: at('2026-12-15 09:00') });
    try {
      // Signed out with the cloud configured, the page welcomes first.
      await page.click('#welcomeSkip');
      await send(page, 'apa itu fotosintesis?');
      assert.match(await lastReply(page, NEEDS_MODEL), /--model-url http:\/\/127\.0\.0\.1:11434\/v1/);
      assert.deepEqual(errors.map(String), []);
    } finally {
      await context.close();
    }
  });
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
