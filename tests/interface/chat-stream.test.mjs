import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { readChatResponse } from '../../interface/chat-stream.js';

const NDJSON = { 'content-type': 'application/x-ndjson; charset=utf-8' };
const encoder = new TextEncoder();

// A streamed response delivering `chunks` (text or bytes) one read at a time.
// `open` keeps the stream open after the last chunk, as a lingering server would.
function streamed(chunks, { open = false, status = 200, headers = NDJSON } = {}) {
  const state = { cancelled: false };
  let index = 0;
  const body = new ReadableStream({
    pull(controller) {
      if (index < chunks.length) {
        const chunk = chunks[index++];
        controller.enqueue(typeof chunk === 'string' ? encoder.encode(chunk) : chunk);
      } else if (!open) {
        controller.close();
      } else {
        return new Promise(() => {});
      }
      return undefined;
    },
    cancel() {
      state.cancelled = true;
    },
  });
  return { response: new Response(body, { status, headers }), state };
}

const line = (value) => `${JSON.stringify(value)}\n`;

async function read(chunks, options) {
  const { response, state } = streamed(chunks, options);
  const seen = [];
  try {
    const answer = await readChatResponse(response, (soFar) => seen.push(soFar));
    return { answer, seen, state, locked: response.body.locked };
  } catch (error) {
    return { error: error.message, seen, state, locked: response.body.locked };
  }
}

describe('readChatResponse on a stream', () => {
  const answers = [
    ['pieces and done', [line({ text: 'Halo' }), line({ text: ', apa kabar?' }), line({ done: true })], 'Halo, apa kabar?', ['Halo', 'Halo, apa kabar?']],
    ['blank lines between objects', ['\n', line({ text: 'A' }), '  \n\n', line({ text: 'B' }), line({ done: true })], 'AB', ['A', 'AB']],
    ['objects split across reads', ['{"te', 'xt":"Ha', 'lo"}\n{"do', 'ne":true}\n'], 'Halo', ['Halo']],
    ['several objects in one read', [line({ text: 'x' }) + line({ text: 'y' }) + line({ done: true })], 'xy', ['x', 'y'].map((_, i) => 'xy'.slice(0, i + 1))],
    ['a last line without its newline', [line({ text: 'Selesai' }), '{"done":true}'], 'Selesai', ['Selesai']],
    ['a character split between reads', [encoder.encode('{"text":"kopi ☕').slice(0, -1), encoder.encode('☕"}\n').slice(2), line({ done: true })], 'kopi ☕', ['kopi ☕']],
    ['an answer of exactly 4000 characters', [line({ text: 'a'.repeat(2000) }), line({ text: 'b'.repeat(2000) }), line({ done: true })], 'a'.repeat(2000) + 'b'.repeat(2000), ['a'.repeat(2000), 'a'.repeat(2000) + 'b'.repeat(2000)]],
    ['empty text pieces are allowed', [line({ text: '' }), line({ text: 'ok' }), line({ done: true })], 'ok', ['ok']],
  ];
  for (const [name, chunks, answer, seen] of answers) {
    test(name, async () => {
      const result = await read(chunks);
      assert.equal(result.error, undefined);
      assert.equal(result.answer, answer);
      assert.deepEqual(result.seen, seen);
      assert.equal(result.locked, false, 'the reader is released at the end');
    });
  }

  // Each failing stream has more to send, so stopping early must cancel it.
  const failures = [
    ['4001 characters', [line({ text: 'a'.repeat(4000) }), line({ text: 'b' }), line({ done: true })], 'Jawaban terlalu panjang. Coba pertanyaan yang lebih ringkas.'],
    ['an error object', [line({ text: 'Sebent' }), line({ error: 'Layanan sedang sibuk.' }), line({ done: true })], 'Layanan sedang sibuk.'],
    ['text after done', [line({ text: 'a' }) + line({ done: true }) + line({ text: 'b' })], 'Jawaban belum dapat dibaca. Coba lagi.'],
    ['an object without text', [line({ text: 'a' }), line({ kind: 'meta' }), line({ done: true })], 'Jawaban belum dapat dibaca. Coba lagi.'],
    ['a text that is not a string', [line({ text: 5 }), line({ done: true })], 'Jawaban belum dapat dibaca. Coba lagi.'],
    ['a line that is not JSON', ['halo\n', line({ done: true })], 'Jawaban belum dapat dibaca. Coba lagi.'],
    ['a JSON value that is not an object', ['"halo"\n', line({ done: true })], 'Jawaban belum dapat dibaca. Coba lagi.'],
    ['over 32 000 characters waiting for a newline', ['{"text":"', 'a'.repeat(32_000), '"}\n'], 'Jawaban belum dapat dibaca.'],
    ['done without any text', [line({ done: true }), '\n'], 'Jawaban belum tersedia. Coba lagi.'],
    ['done after blank text only', [line({ text: '   ' }), line({ done: true })], 'Jawaban belum tersedia. Coba lagi.'],
  ];
  for (const [name, chunks, message] of failures) {
    test(`fails on ${name}`, async () => {
      const result = await read(chunks, { open: true });
      assert.equal(result.error, message);
      assert.equal(result.state.cancelled, true, 'the reader is cancelled after a failure too');
      assert.equal(result.locked, false);
    });
  }

  const endedEarly = [
    ['no done before the end', [line({ text: 'Jawaban setengah' })], 'Jawaban terputus. Coba kirim ulang.'],
    ['an empty stream', [], 'Jawaban terputus. Coba kirim ulang.'],
    ['a last line cut in the middle', [line({ text: 'a' }), '{"done":tr'], 'Jawaban belum dapat dibaca. Coba lagi.'],
  ];
  for (const [name, chunks, message] of endedEarly) {
    test(`fails on ${name}`, async () => {
      const result = await read(chunks);
      assert.equal(result.error, message);
      assert.equal(result.locked, false);
    });
  }

  test('the pieces shown before a failure are the answer so far', async () => {
    const result = await read([line({ text: 'a'.repeat(3000) }), line({ text: 'b'.repeat(1001) }), line({ done: true })]);
    assert.equal(result.error, 'Jawaban terlalu panjang. Coba pertanyaan yang lebih ringkas.');
    assert.deepEqual(result.seen, ['a'.repeat(3000)]);
  });

  test('a server that keeps the stream open after done is not waited for', async () => {
    const result = await read([line({ text: 'Sudah' }), line({ done: true })], { open: true });
    assert.equal(result.answer, 'Sudah');
    assert.equal(result.state.cancelled, true);
  });

  test('a stream that exactly fills the waiting limit is still read', async () => {
    const text = 'a'.repeat(3000);
    const result = await read([`{"text":"${text}"}`.padEnd(31_999, ' '), '\n', line({ done: true })]);
    assert.equal(result.answer, text);
  });

  test('an abort while reading ends with the abort', async () => {
    const controller = new AbortController();
    const { response } = streamed([line({ text: 'a' })], { open: true });
    const reading = readChatResponse(new Response(response.body.pipeThrough(new TransformStream(), { signal: controller.signal }), { headers: NDJSON }));
    controller.abort();
    await assert.rejects(reading, (error) => error.name === 'AbortError');
  });
});

describe('readChatResponse on one JSON object', () => {
  const json = (value, status = 200, headers = { 'content-type': 'application/json' }) => new Response(
    value === undefined ? '' : JSON.stringify(value), { status, headers },
  );
  const cases = [
    ['an answer', json({ text: 'Halo!' }), 'Halo!'],
    ['a failure with a message', json({ message: 'Kuota habis.' }, 429), { message: 'Kuota habis.', status: 429 }],
    ['a failure without a body', json(undefined, 404), { message: 'Pilvo belum dapat menjawab.', status: 404 }],
    ['a failure with an empty message', json({ message: '' }, 500), { message: 'Pilvo belum dapat menjawab.', status: 500 }],
    ['a failed stream, read as JSON', json({ message: 'Tidak boleh.' }, 403, NDJSON), { message: 'Tidak boleh.', status: 403 }],
    ['an answer without text', json({ answer: 'Halo' }), { message: 'Jawaban belum tersedia. Coba lagi.' }],
    ['a blank answer', json({ text: ' ' }), { message: 'Jawaban belum tersedia. Coba lagi.' }],
    ['a body that is not JSON', new Response('<html>', { status: 200, headers: { 'content-type': 'text/html' } }), { message: 'Jawaban belum tersedia. Coba lagi.' }],
  ];
  for (const [name, response, expected] of cases) {
    test(name, async () => {
      if (typeof expected === 'string') {
        assert.equal(await readChatResponse(response), expected);
        return;
      }
      await assert.rejects(readChatResponse(response), (error) => {
        assert.equal(error.message, expected.message);
        if (expected.status) assert.equal(error.status, expected.status);
        return true;
      });
    });
  }

  test('a failure keeps the server problem object', async () => {
    await assert.rejects(readChatResponse(json({ message: 'Kuota habis.', code: 'quota' }, 429)), (error) => {
      assert.deepEqual(error.problem, { message: 'Kuota habis.', code: 'quota' });
      return true;
    });
  });
});
