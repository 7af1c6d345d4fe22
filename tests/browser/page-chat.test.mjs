// The conversation in Chromium: local answers, the streamed cloud answer read
// from /api/chat (answered here through page.route), its failures, stop,
// retry, the 24-bubble cap and past conversations.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { once } from 'node:events';

import { launchBrowser, startServer } from '../helpers/browser.mjs';
import { at, bubbles, lastReply, openPilvo, send } from '../helpers/pilvo-page.mjs';

const NOW = at('2026-12-15 09:00');
const NDJSON = 'application/x-ndjson; charset=utf-8';
const line = (value) => `${JSON.stringify(value)}\n`;

let browser;
let server;
let streams;

// A server whose answers stay open until the test writes to them, for what
// page.route cannot do: a stream that arrives in pieces over time.
function startStreamServer() {
  const waiting = [];
  const open = [];
  const httpServer = http.createServer((request, response) => {
    let body = '';
    request.on('data', (chunk) => { body += chunk; });
    request.on('end', () => {
      response.writeHead(200, { 'content-type': NDJSON });
      response.flushHeaders();
      const stream = {
        body: JSON.parse(body),
        write: (value) => response.write(line(value)),
        // An object goes as one line; a text goes as it is.
        end: (value) => response.end(value === undefined ? '' : typeof value === 'string' ? value : line(value)),
        closed: once(response, 'close'),
      };
      const taker = waiting.shift();
      if (taker) taker(stream);
      else open.push(stream);
    });
  });
  return new Promise((resolve) => {
    httpServer.listen(0, '127.0.0.1', () => resolve({
      url: `http://127.0.0.1:${httpServer.address().port}/chat`,
      next: () => (open.length ? Promise.resolve(open.shift()) : new Promise((take) => waiting.push(take))),
      close: () => {
        httpServer.closeAllConnections();
        httpServer.close();
      },
    }));
  });
}

before(async () => {
  [browser, server, streams] = await Promise.all([launchBrowser(), startServer({ root: 'interface' }), startStreamServer()]);
});
after(async () => {
  await browser?.close();
  await server?.stop();
  streams?.close();
});

async function withPilvo(run) {
  const { context, page, errors } = await openPilvo(browser, server, { now: NOW });
  try {
    await run(page);
    assert.deepEqual(errors.map(String), []);
  } finally {
    await context.close();
  }
}

const streamed = (page) => page.route('**/api/chat', (route) => route.continue({ url: streams.url }));

function chatState(page) {
  return page.evaluate(() => {
    const error = document.getElementById('assistantError');
    return {
      error: error.hidden ? null : error.textContent,
      retry: !document.getElementById('retryChat').hidden,
      stop: !document.getElementById('stopAssistant').hidden,
      feedback: document.getElementById('voiceFeedback').textContent,
    };
  });
}

const waitForError = (page) => page.waitForFunction(() => !document.getElementById('assistantError').hidden);

describe('a question for the cloud assistant', () => {
  test('streams into one bubble and carries the question, its context and the last 8 history entries', () => withPilvo(async (page) => {
    await streamed(page);
    await page.evaluate(() => {
      window.delivered = [];
      window.addEventListener('pilvo:assistant-message', (event) => window.delivered.push(event.detail));
    });
    for (let index = 1; index <= 5; index += 1) {
      await send(page, `halo${'!'.repeat(index)}`);
      await page.waitForFunction((count) => document.querySelectorAll('#chatMessages .chat-message').length === count, index * 2);
    }
    await send(page, 'siapa penemu lampu pijar?');
    const stream = await streams.next();
    assert.equal(stream.body.message, 'siapa penemu lampu pijar?');
    assert.equal(stream.body.stream, true);
    assert.equal(typeof stream.body.context, 'string');
    assert.equal(JSON.parse(stream.body.context).waktuLokal, await page.evaluate(() => new Date().toString()));
    assert.equal(stream.body.history.length, 8);
    assert.deepEqual(stream.body.history.slice(0, 2), [{ role: 'user', text: 'halo!!' }, { role: 'assistant', text: 'Halo! Aku siap membantu jadwal, catatan, keuangan, dan pertanyaanmu.' }]);
    assert.deepEqual(stream.body.history.at(-2), { role: 'user', text: 'halo!!!!!' });
    assert.deepEqual(await chatState(page), { error: null, retry: false, stop: true, feedback: 'Pilvo sedang menyiapkan jawaban…' });

    stream.write({ text: 'Thomas ' });
    await page.waitForSelector('#chatMessages [data-streaming]');
    assert.deepEqual((await bubbles(page)).at(-1), { role: 'assistant', label: 'Pilvo', text: 'Thomas ', streaming: true });
    assert.equal((await chatState(page)).feedback, '');

    stream.write({ text: 'Alva Edison.' });
    stream.end({ done: true });
    await lastReply(page, 'Thomas Alva Edison.');
    const all = await bubbles(page);
    assert.equal(all.filter((bubble) => bubble.text.startsWith('Thomas')).length, 1);
    assert.deepEqual(await chatState(page), { error: null, retry: false, stop: false, feedback: '' });
    assert.deepEqual((await page.evaluate(() => window.delivered)).at(-1), { text: 'Thomas Alva Edison.', reminder: false });
  }));

  test('stopping while it streams removes the unfinished bubble and shows no error', () => withPilvo(async (page) => {
    await streamed(page);
    await send(page, 'ceritakan sejarah Jakarta');
    const stream = await streams.next();
    stream.write({ text: 'Dahulu kala' });
    await page.waitForSelector('#chatMessages [data-streaming]');
    await page.click('#stopAssistant');
    await stream.closed;
    stream.end({ done: true });
    assert.deepEqual((await bubbles(page)).map((bubble) => bubble.role), ['user']);
    assert.deepEqual(await chatState(page), { error: null, retry: false, stop: false, feedback: 'Dihentikan. Kamu bisa melanjutkan kapan saja.' });
  }));

  test('a newer question drops the answer still coming for the older one', () => withPilvo(async (page) => {
    await streamed(page);
    await send(page, 'apa itu fotosintesis?');
    const first = await streams.next();
    first.write({ text: 'Fotosin' });
    await page.waitForSelector('#chatMessages [data-streaming]');
    await send(page, 'apa itu gravitasi?');
    const second = await streams.next();
    await first.closed;
    second.end(line({ text: 'Gaya tarik.' }) + line({ done: true }).trimEnd());
    await lastReply(page, 'Gaya tarik.');
    assert.deepEqual((await bubbles(page)).map((bubble) => bubble.text), ['apa itu fotosintesis?', 'apa itu gravitasi?', 'Gaya tarik.']);
  }));

  test('15 seconds in all, waiting or streaming, ends with the time-out text', () => withPilvo(async (page) => {
    const timeout = 'Jawaban terlalu lama. Coba kirim ulang; catatan lokalmu tetap aman.';
    // First no answer at all: the request itself is held.
    await page.route('**/api/chat', () => {});
    await send(page, 'berapa jarak bumi ke bulan?');
    await page.waitForFunction(() => !document.getElementById('stopAssistant').hidden);
    await page.clock.runFor(14_999);
    assert.deepEqual(await chatState(page), { error: null, retry: false, stop: true, feedback: 'Pilvo sedang menyiapkan jawaban…' });
    await page.clock.runFor(1);
    await waitForError(page);
    assert.deepEqual(await chatState(page), { error: timeout, retry: true, stop: false, feedback: '' });

    // Then an answer that starts but never finishes.
    await page.unroute('**/api/chat');
    await streamed(page);
    await send(page, 'jelaskan relativitas');
    const stream = await streams.next();
    stream.write({ text: 'Relativitas adalah' });
    await page.waitForSelector('#chatMessages [data-streaming]');
    assert.equal((await chatState(page)).error, null);
    await page.clock.runFor(15_000);
    await waitForError(page);
    assert.equal((await chatState(page)).error, timeout);
    assert.deepEqual((await bubbles(page)).at(-1), { role: 'assistant', label: 'Pilvo · Jawaban terputus', text: 'Relativitas adalah', streaming: false });
  }));

  test('every failure shows its own text, and "Coba lagi" asks again without a second bubble', () => withPilvo(async (page) => {
    const answers = [
      ['a stream without done', (route) => route.fulfill({ contentType: NDJSON, body: line({ text: 'Separuh' }) }), 'Jawaban terputus. Coba kirim ulang.', 'Pilvo · Jawaban terputus'],
      ['4001 characters', (route) => route.fulfill({ contentType: NDJSON, body: line({ text: 'a'.repeat(4000) }) + line({ text: 'b' }) + line({ done: true }) }), 'Jawaban terlalu panjang. Coba pertanyaan yang lebih ringkas.', 'Pilvo · Jawaban terputus'],
      ['an error in the stream', (route) => route.fulfill({ contentType: NDJSON, body: line({ error: 'Kuota model habis.' }) }), 'Kuota model habis.', null],
      ['a 404 without a body', (route) => route.fulfill({ status: 404, body: '' }), 'Pilvo belum dapat menjawab.', null],
      ['a failure with a message', (route) => route.fulfill({ status: 503, json: { message: 'Model sedang penuh.' } }), 'Model sedang penuh.', null],
      ['a success without text', (route) => route.fulfill({ json: { answer: 'salah tempat' } }), 'Jawaban belum tersedia. Coba lagi.', null],
      ['a network failure', (route) => route.abort('failed'), 'Sambungan ke layanan Pilvo gagal. Coba lagi; catatanmu tetap bisa digunakan.', null],
    ];
    let answer;
    await page.route('**/api/chat', (route) => answer(route));
    for (const [name, respond, message, label] of answers) {
      answer = respond;
      await send(page, `pertanyaan tentang ${name}?`);
      await page.waitForFunction((text) => document.getElementById('assistantError').textContent === text, message);
      const state = await chatState(page);
      assert.deepEqual([state.error, state.retry, state.stop], [message, true, false], name);
      const last = (await bubbles(page)).at(-1);
      if (label) assert.equal(last.label, label, name);
      else assert.equal(last.role, 'user', name);
    }

    answer = (route) => route.fulfill({ json: { text: 'Sekarang berhasil.' } });
    await page.click('#retryChat');
    await lastReply(page, 'Sekarang berhasil.');
    const all = await bubbles(page);
    assert.equal(all.filter((bubble) => bubble.text === 'pertanyaan tentang a network failure?').length, 1);
    assert.deepEqual(await chatState(page), { error: null, retry: false, stop: false, feedback: '' });
  }));
});

describe('the chat panel', () => {
  test('keeps 24 bubbles, stores the conversation, and brings it back from "Riwayat chat"', () => withPilvo(async (page) => {
    await page.click('#openChatHistory');
    assert.equal(await page.textContent('#chatHistory'), 'Belum ada riwayat chat.');
    assert.equal(await page.isVisible('#chatScroll'), false);
    await page.click('#clearConversation');

    for (let index = 1; index <= 13; index += 1) {
      await send(page, `halo${'!'.repeat(index)}`);
      await page.waitForFunction((text) => [...document.querySelectorAll('#chatMessages .chat-message p')].some((node) => node.textContent === text), `halo${'!'.repeat(index)}`);
      await lastReply(page, /^Halo!/);
    }
    let all = await bubbles(page);
    assert.equal(all.length, 24);
    assert.equal(all[0].text, 'halo!!');

    // Arrow keys move between the two views.
    await page.focus('#clearConversation');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.getAttribute('#openChatHistory', 'aria-selected'), 'true');
    const rows = await page.$$eval('#chatHistory .chat-history-item', (items) => items.map((item) => item.querySelector('.chat-history-title').textContent));
    assert.deepEqual(rows, ['halo!!']);
    const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('pilvo-chat-sessions:local')));
    assert.equal(stored.length, 1);
    assert.equal(stored[0].messages.length, 24);

    await page.keyboard.press('Home');
    assert.equal(await page.getAttribute('#clearConversation', 'aria-selected'), 'true');
    assert.deepEqual(await bubbles(page), []);
    assert.equal(await page.isVisible('#chatEmpty'), true);

    await page.click('#openChatHistory');
    await page.click('#chatHistory .chat-history-item');
    all = await bubbles(page);
    assert.equal(all.length, 24);
    assert.equal(all.at(-1).text, 'Halo! Aku siap membantu jadwal, catatan, keuangan, dan pertanyaanmu.');
    assert.equal(await page.isVisible('#chatEmpty'), false);

    // The reopened conversation's history goes with the next question.
    await streamed(page);
    await send(page, 'apa kabar dunia?');
    const stream = await streams.next();
    assert.equal(stream.body.history.length, 8);
    assert.deepEqual(stream.body.history.at(-2), { role: 'user', text: `halo${'!'.repeat(13)}` });
    stream.end(line({ text: 'Baik.' }) + line({ done: true }));
    await lastReply(page, 'Baik.');
    const [saved] = JSON.parse(await page.evaluate(() => localStorage.getItem('pilvo-chat-sessions:local')));
    assert.equal(saved.messages.at(-1).text, 'Baik.');
    assert.equal(saved.messages.length, 24);
  }));

  test('a question about today is answered on the device from the stored schedules', () => withPilvo(async (page) => {
    const asked = [];
    await page.route('**/api/chat', (route) => {
      asked.push(route.request().postDataJSON().message);
      return route.fulfill({ json: { text: 'dari awan' } });
    });
    for (const command of ['rapat tim jam 10', 'makan siang jam 12', 'olahraga jam 17']) {
      await send(page, command);
      await lastReply(page, /^Aku siapkan/);
      await page.click('#saveDraft');
      await lastReply(page, /^Sudah kusimpan/);
    }
    await send(page, 'apa jadwal hari ini?');
    assert.equal(
      await lastReply(page, /^Jadwal hari ini/),
      'Jadwal hari ini: rapat tim (Sel, 15 Des, 10.00); makan siang (Sel, 15 Des, 12.00); olahraga (Sel, 15 Des, 17.00).',
    );
    await send(page, 'alarm apa yang aktif?');
    await lastReply(page, 'Belum ada alarm aktif.');
    assert.deepEqual(asked, []);
  }));
});
