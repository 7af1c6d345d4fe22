// Speech input's rules: the wake phrase, the phrase setting, the messages of
// failures, the microphone list and the captured samples.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { blockLoudness, encodeSamples } from '../../interface/browser-audio.js';
import { microphoneOptions } from '../../interface/microphone-list.js';
import { dictationHelp, probeFailureText, recognitionFailure, SPEECH_TEXT } from '../../interface/speech-text.js';
import { checkWakePhrase, parseWakePhrase, readWakePhrase, WAKE_PHRASE_REFUSED } from '../../interface/wake-phrase.js';

describe('parseWakePhrase', () => {
  const cases = [
    ['halo pilvo', undefined, ''],
    ['Halo Pilvo, catat beli kopi 25 ribu', undefined, 'catat beli kopi 25 ribu'],
    ['  HALO PILVO — jadwal besok apa?', undefined, 'jadwal besok apa?'],
    ['Halo Pilvo, jadwal besok apa?', undefined, 'jadwal besok apa?'],
    ['Hello silvo jadwal besok', undefined, 'jadwal besok'],
    ['hallo pil vo... alarm 5 menit lagi', undefined, 'alarm 5 menit lagi'],
    ['halo, kilvo! apa kabar', undefined, 'apa kabar'],
    ['oke halo pilvo', undefined, null],
    ['halo pilvonya mana', undefined, null],
    ['halo', undefined, null],
    ['', undefined, null],
    ['Hai, robot: nyalakan alarm', 'hai robot', 'nyalakan alarm'],
    ['hai-robot', 'Hai   Robot!', ''],
    ['halo pilvo jadwal', 'hai robot', null],
    ['hai robotnya', 'hai robot', null],
    ['a.b? cari', 'a.b?', 'cari'],
    ['apa saja', '!!', null],
  ];
  for (const [text, phrase, command] of cases) {
    test(`${JSON.stringify(text)} with ${phrase ?? 'the default phrase'}`, () => {
      assert.deepEqual(parseWakePhrase(text, phrase), command === null ? null : { command });
    });
  }
});

describe('the wake phrase setting', () => {
  const cases = [
    ['  hai   robot ', { phrase: 'hai robot' }],
    ['ok', { phrase: 'ok' }],
    ['x', { error: WAKE_PHRASE_REFUSED }],
    ['   ', { error: WAKE_PHRASE_REFUSED }],
    ['a'.repeat(40), { phrase: 'a'.repeat(40) }],
    ['a'.repeat(41), { error: 'Gunakan 2–40 karakter.' }],
  ];
  for (const [value, expected] of cases) {
    test(JSON.stringify(value), () => assert.deepEqual(checkWakePhrase(value), expected));
  }

  test('a stored phrase that breaks the rule, or storage that fails, gives the default', () => {
    const storage = (value) => ({ getItem: () => value });
    assert.equal(readWakePhrase(storage('Hai Robot')), 'Hai Robot');
    assert.equal(readWakePhrase(storage('a'.repeat(41))), 'Halo Pilvo');
    assert.equal(readWakePhrase({ getItem: () => { throw new Error('blocked'); } }), 'Halo Pilvo');
  });
});

describe('failure messages', () => {
  test('a microphone that cannot be opened, by the platform error', () => {
    assert.match(probeFailureText('NotAllowedError'), /^Akses mikrofon diblokir/);
    assert.match(probeFailureText('NotFoundError'), /Remote Desktop/);
    assert.equal(probeFailureText('OverconstrainedError'), 'Mikrofon belum dapat diakses. Periksa perangkat dan pengaturan mikrofon, lalu coba lagi.');
    assert.equal(probeFailureText('constructor'), probeFailureText('OverconstrainedError'));
  });

  const cases = [
    ['not-allowed', { probed: true }, /^Mikrofon berhasil diakses, tetapi browser menolak/, true],
    ['service-not-allowed', { probed: false }, /^Browser menolak pengenalan suara\./, true],
    ['SecurityError', {}, /^Browser menolak pengenalan suara\./, true],
    ['network', { message: 'Ucapan terlalu lama diproses. Coba lagi.' }, /^Ucapan terlalu lama diproses\. Coba lagi\.$/, true],
    ['network', {}, /^Layanan pengenalan suara tidak dapat terhubung/, true],
    ['audio-capture', {}, /^Suara dari mikrofon tidak dapat dibaca/, true],
    ['no-speech', {}, /^Belum ada ucapan yang terdengar\. Dekatkan mikrofon/, false],
    ['aborted', {}, /^Sesi suara dihentikan\./, false],
    ['language-not-supported', {}, /Bahasa Indonesia belum tersedia/, true],
    ['InvalidStateError', { message: 'already started' }, /^Pengenalan suara belum dapat dimulai\./, true],
  ];
  for (const [code, options, text, offer] of cases) {
    test(`recognition error ${code} ${JSON.stringify(options)}`, () => {
      const failure = recognitionFailure(code, options);
      assert.match(failure.text, text);
      assert.equal(failure.offer, offer);
    });
  }

  test('keyboard dictation help follows the platform', () => {
    assert.equal(dictationHelp('Win32'), SPEECH_TEXT.dictationWindows);
    assert.equal(dictationHelp('Windows'), SPEECH_TEXT.dictationWindows);
    assert.equal(dictationHelp('Linux x86_64'), SPEECH_TEXT.dictationOther);
    assert.equal(dictationHelp(undefined), SPEECH_TEXT.dictationOther);
  });
});

test('the microphone list: the default, then every input by label or position', () => {
  const devices = [
    { kind: 'audiooutput', deviceId: 'speaker', label: 'Speaker' },
    { kind: 'audioinput', deviceId: 'a', label: 'Headset' },
    { kind: 'videoinput', deviceId: 'cam', label: 'Kamera' },
    { kind: 'audioinput', deviceId: 'b', label: '' },
    { kind: 'audioinput', deviceId: '', label: '' },
  ];
  assert.deepEqual(microphoneOptions(devices), [
    { value: '', label: 'Mikrofon default browser' },
    { value: 'a', label: 'Headset' },
    { value: 'b', label: 'Mikrofon 2' },
  ]);
  assert.deepEqual(microphoneOptions(null), [{ value: '', label: 'Mikrofon default browser' }]);
});

test('captured samples: loudness and their 16-bit little-endian base64', () => {
  assert.equal(blockLoudness(new Int16Array(1600)), 0);
  assert.ok(Math.abs(blockLoudness(new Int16Array(1600).fill(3277)) - 0.1) < 1e-4);
  const encoded = encodeSamples([Int16Array.of(1, -2), Int16Array.of(32767, -32768)]);
  assert.deepEqual([...Buffer.from(encoded, 'base64')], [1, 0, 0xfe, 0xff, 0xff, 0x7f, 0x00, 0x80]);
  const long = encodeSamples([new Int16Array(70_000).fill(-1)]);
  assert.equal(Buffer.from(long, 'base64').length, 140_000);
});
