// Spoken replies: how a reply is split into parts, the rules of a streamed
// PCM answer, and the mouth level.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { voiceLevel } from '../../interface/pcm-player.js';
import { createPcmStreamReader, PCM_TEXT } from '../../interface/pcm-stream.js';
import { speechParts } from '../../interface/speech-parts.js';

describe('speechParts', () => {
  const x = (n) => 'x'.repeat(n);
  const cases = [
    ['nothing to say', '  \n ', []],
    ['whitespace of any kind joins words with one space', 'Halo,\n\tapa   kabar?', ['Halo, apa kabar?']],
    ['a sentence shorter than 40 characters does not close a part', 'Halo. Apa kabar? Baik!', ['Halo. Apa kabar? Baik!']],
    ['a sentence end closes a part once it has 40 characters', 'Jadwal rapat tim besok pukul sepuluh pagi. Jangan lupa.',
      ['Jadwal rapat tim besok pukul sepuluh pagi.', 'Jangan lupa.']],
    ['"!", "?" and "。" end sentences too', 'Wah, pengeluaran minggu ini sudah banyak sekali! Apa kamu mau cek rinciannya sekarang? Baik。 Oke',
      ['Wah, pengeluaran minggu ini sudah banyak sekali!', 'Apa kamu mau cek rinciannya sekarang? Baik。', 'Oke']],
    ['the word "Rp." is not a sentence end', 'Pengeluaran bulan ini untuk kopi totalnya Rp. 25.000 saja.',
      ['Pengeluaran bulan ini untuk kopi totalnya Rp. 25.000 saja.']],
    ['the first part closes before its length plus the next word passes 140, the joining space not counted',
      `${x(129)} ${x(11)} z`, [`${x(129)} ${x(11)}`, 'z']],
    ['later parts close before 280', `${x(140)} ${x(270)} ${x(10)} ${x(1)}`, [x(140), `${x(270)} ${x(10)}`, x(1)]],
    ['a word longer than the limit is a part of its own', `ab ${x(300)} cd`, ['ab', x(300), 'cd']],
  ];
  for (const [name, text, parts] of cases) {
    test(name, () => assert.deepEqual(speechParts(text), parts));
  }

  test('a 600-character answer of short sentences is spoken in several parts, none too long', () => {
    const sentences = Array.from({ length: 24 }, (_, index) => `Catatan ${index + 1} aman.`);
    const text = sentences.join(' ');
    assert.ok(text.length >= 300);
    const long = `${text} ${text}`;
    const parts = speechParts(long);
    assert.ok(parts.length > 2);
    assert.equal(parts.join(' '), long);
    assert.ok(parts[0].length <= 141);
    for (const part of parts.slice(1)) assert.ok(part.length <= 281, part);
    // Every part but the last ends a sentence: these sentences are short enough to close parts first.
    for (const part of parts.slice(0, -1)) assert.match(part, /aman\.$/);
  });
});

describe('the streamed answer', () => {
  const base64 = (values) => Buffer.from(Int16Array.from(values).buffer).toString('base64');
  const chunk = (values, extra = {}) => JSON.stringify({ audio: base64(values), rate: 24000, channels: 1, ...extra });
  const done = JSON.stringify({ done: true });

  // Feeds `pieces` and finishes; answers the chunks or the error's message.
  function read(pieces) {
    const reader = createPcmStreamReader();
    const chunks = [];
    try {
      for (const piece of pieces) chunks.push(...reader.push(piece));
      chunks.push(...reader.finish());
      return { chunks };
    } catch (error) {
      return { error: error.message };
    }
  }

  test('samples are read as signed 16-bit little-endian values at the given rate', () => {
    const { chunks } = read([`${chunk([0, 16384, -32768, 32767])}\n${chunk([-1], { rate: 48000 })}\n${done}\n`]);
    assert.deepEqual(chunks.map(({ rate, samples }) => ({ rate, samples: Array.from(samples) })), [
      { rate: 24000, samples: [0, 0.5, -1, 32767 / 32768] },
      { rate: 48000, samples: [-1 / 32768] },
    ]);
  });

  test('lines split anywhere between pieces, blank lines and a last line without newline are read', () => {
    const text = `\n${chunk([1, 2, 3])}\n\n${chunk([4])}\n${done}`;
    const pieces = [text.slice(0, 7), text.slice(7, 30), text.slice(30, 31), text.slice(31)];
    assert.deepEqual(read(pieces).chunks.map(({ samples }) => samples.length), [3, 1]);
  });

  const invalid = { error: PCM_TEXT.invalid };
  const cutOff = { error: PCM_TEXT.cutOff };
  const failures = [
    ['a rate that is not offered', [`${chunk([1], { rate: 8000 })}\n${done}\n`], invalid],
    ['two channels', [`${chunk([1, 2], { channels: 2 })}\n${done}\n`], invalid],
    ['no channel count', [`${JSON.stringify({ audio: base64([1]), rate: 24000 })}\n${done}\n`], invalid],
    ['an odd number of bytes', [`${JSON.stringify({ audio: Buffer.from([1, 2, 3]).toString('base64'), rate: 24000, channels: 1 })}\n${done}\n`], invalid],
    ['text that is not base64', [`${JSON.stringify({ audio: '!!!!', rate: 24000, channels: 1 })}\n${done}\n`], invalid],
    ['a line that is not JSON', [`${chunk([1])}\nnot json\n${done}\n`], invalid],
    ['an object without audio', [`${chunk([1])}\n{"text":"halo"}\n${done}\n`], invalid],
    ['audio longer than 1 000 000 characters', [`${JSON.stringify({ audio: 'AAAA'.repeat(250_001), rate: 24000, channels: 1 })}\n${done}\n`], invalid],
    ['a chunk after done', [`${chunk([1])}\n${done}\n${chunk([2])}\n`], invalid],
    ['an error line', [`${chunk([1])}\n${JSON.stringify({ error: 'Layanan suara penuh.' })}\n`], { error: 'Layanan suara penuh.' }],
    ['a stream that ends without done', [`${chunk([1])}\n`], cutOff],
    ['done without any audio', [`${chunk([])}\n${done}\n`], cutOff],
    ['over 2 000 000 characters waiting for a newline', ['{"audio":"', 'A'.repeat(1_999_990)], invalid],
  ];
  for (const [name, pieces, expected] of failures) {
    test(`fails on ${name}`, () => assert.deepEqual(read(pieces), expected));
  }

  test('fails once more than 18 000 000 bytes of samples arrived', () => {
    // 1 000 000 base64 characters carry 750 000 bytes: 24 such lines reach the bound, the 25th passes it.
    const line = `${JSON.stringify({ audio: 'AAAA'.repeat(250_000), rate: 24000, channels: 1 })}\n`;
    const reader = createPcmStreamReader();
    for (let index = 0; index < 24; index += 1) reader.push(line);
    assert.throws(() => reader.push(line), { message: PCM_TEXT.invalid });
  });
});

describe('voiceLevel', () => {
  const cases = [
    ['silence', new Float32Array(512), 0, 0],
    ['a steady tenth of full scale', new Float32Array(512).fill(0.1), 0, 0.5],
    ['full scale is capped at 1', new Float32Array(512).fill(-1), 100, 1],
    ['the 256 samples from the position count', Float32Array.from({ length: 512 }, (_, index) => (index < 256 ? 0 : 0.1)), 256, 0.5],
    ['past the end', new Float32Array(16).fill(1), 16, 0],
  ];
  for (const [name, samples, position, level] of cases) {
    test(name, () => assert.ok(Math.abs(voiceLevel(samples, position) - level) < 1e-6));
  }
});
