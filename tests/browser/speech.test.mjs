// Speech input in Chromium with a recogniser the test drives: hold to talk,
// a refused microphone, the wake phrase conversation (listening pauses while
// Pilvo speaks), no recogniser at all, and the cloud recogniser over the
// Android host's audio capture with /api/transcribe answered here.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { enterLockCard, unlocked } from '../helpers/lock-page.mjs';
import { at, bubbles, draft, lastReply, send, usePilvo } from '../helpers/pilvo-page.mjs';

const NOW = at('2026-12-15 09:00');
const WAKE_REPLY = 'Ya, ada yang bisa dibantu?';
const harness = usePilvo();

// The web view's recogniser replaced by one the test drives; the microphone
// opens (or refuses with `refuse`); the page's own audio capture is hidden so
// this recogniser is the one chosen. Speech synthesis is a fake whose
// utterances the test starts and ends.
function fakeSpeech({ refuse = false, recognizer = true } = {}) {
  window.__speech = { recognitions: [], calls: [], spoken: [] };
  const record = window.__speech;
  delete window.AudioWorkletNode;
  delete window.webkitSpeechRecognition;
  delete window.SpeechRecognition;
  if (recognizer) {
    window.SpeechRecognition = class FakeRecognition {
      constructor() {
        record.recognitions.push(this);
      }

      start() {
        record.calls.push({ call: 'start', mode: this.mode, continuous: this.continuous, lang: this.lang, interim: this.interimResults, deviceId: this.deviceId });
      }

      stop() {
        record.calls.push({ call: 'stop' });
      }

      abort() {
        record.calls.push({ call: 'abort' });
      }
    };
  }
  navigator.mediaDevices.getUserMedia = async (constraints) => {
    record.calls.push({ call: 'microphone', constraints });
    if (refuse) throw new DOMException('Ditolak', 'NotAllowedError');
    return { getTracks: () => [{ stop() {} }] };
  };
  navigator.mediaDevices.enumerateDevices = async () => [{ kind: 'audioinput', deviceId: 'mic-a', label: 'Headset uji' }];
  class Utterance {
    constructor(text) {
      this.text = text;
    }
  }
  Object.defineProperty(window, 'speechSynthesis', {
    value: { getVoices: () => [{ lang: 'id_ID', name: 'Uji' }], speak: (utterance) => record.spoken.push(utterance), cancel() {}, addEventListener() {}, removeEventListener() {} },
    configurable: true,
  });
  window.SpeechSynthesisUtterance = Utterance;
}

async function withSpeech(options, run) {
  const { fake = {}, ...rest } = options;
  const { context, page, errors } = await harness.open({ now: NOW, beforeGoto: (context) => context.addInitScript(fakeSpeech, fake), ...rest });
  try {
    await run(page);
    assert.deepEqual(errors.map(String), []);
  } finally {
    await context.close();
  }
}

// What the test does as the recogniser.
const recogniser = {
  started: (page) => page.evaluate(() => window.__speech.recognitions[0].onstart()),
  heard: (page, text, isFinal = true) => page.evaluate(([spoken, final]) => {
    const result = [{ transcript: spoken }];
    result.isFinal = final;
    window.__speech.recognitions[0].onresult({ resultIndex: 0, results: [result] });
  }, [text, isFinal]),
  ended: (page) => page.evaluate(() => window.__speech.recognitions[0].onend()),
  failed: (page, error) => page.evaluate((code) => window.__speech.recognitions[0].onerror({ error: code }), error),
};
const calls = (page) => page.evaluate(() => window.__speech.calls.map(({ call, mode, continuous }) => (call === 'start' ? `start ${mode}${continuous ? ' continuous' : ''}` : call)));
const starts = async (page) => (await calls(page)).filter((call) => call.startsWith('start'));

function speechState(page) {
  return page.evaluate(() => {
    const mic = document.getElementById('micButton');
    const shown = (id) => !document.getElementById(id).hidden;
    return {
      robot: document.getElementById('robotStage').dataset.state,
      label: document.getElementById('micLabel').textContent,
      name: mic.getAttribute('aria-label'),
      pressed: mic.getAttribute('aria-pressed'),
      message: shown('speechNotice') ? document.getElementById('speechStatus').textContent : null,
      offer: shown('speechFallback') && shown('speechHelp'),
      input: document.getElementById('commandInput').value,
    };
  });
}

function wakeState(page) {
  return page.evaluate(() => {
    const badge = document.getElementById('wakeBadge');
    return {
      on: document.getElementById('wakeToggle').getAttribute('aria-checked'),
      badge: badge.textContent,
      active: badge.dataset.active,
      status: document.getElementById('wakeStatus').textContent,
      stored: localStorage.getItem('pilvo-wake-enabled'),
    };
  });
}

async function holdMicrophone(page) {
  const box = await page.locator('#micButton').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.waitForFunction(() => window.__speech.calls.some(({ call }) => call === 'start'));
}

describe('hold to talk', () => {
  test('what is said while the button is held is shown live and sent when it is let go', () => withSpeech({}, async (page) => {
    assert.equal(await page.evaluate(() => window.__PILVO_SPEECH_READY), true);
    assert.deepEqual(await speechState(page), { robot: 'idle', label: 'Tahan untuk bicara', name: 'Tahan untuk bicara', pressed: 'false', message: null, offer: false, input: '' });
    await holdMicrophone(page);
    const [probe, start] = await page.evaluate(() => window.__speech.calls);
    assert.deepEqual(probe, { call: 'microphone', constraints: { audio: true } });
    assert.deepEqual(start, { call: 'start', mode: 'command', continuous: true, lang: 'id-ID', interim: true, deviceId: '' });
    await recogniser.started(page);
    assert.deepEqual(await speechState(page), {
      robot: 'listening', label: 'Pilvo mendengarkan…', name: 'Hentikan rekaman', pressed: 'true',
      message: 'Mikrofon aktif. Silakan bicara, lalu tunggu hasilnya.', offer: false, input: '',
    });
    await recogniser.heard(page, 'rapat tim', false);
    assert.equal((await speechState(page)).input, 'rapat tim');
    await recogniser.heard(page, 'rapat tim besok jam 10');
    assert.equal((await speechState(page)).message, 'Ucapan tertangkap. Tetap tahan untuk melanjutkan, lalu lepas untuk mengirim.');
    assert.deepEqual(await bubbles(page), []);

    await page.clock.runFor(400);
    await page.mouse.up();
    assert.equal((await speechState(page)).label, 'Memproses ucapan…');
    assert.deepEqual((await calls(page)).at(-1), 'stop');
    await recogniser.ended(page);
    await lastReply(page, /^Aku siapkan jadwal/);
    assert.deepEqual((await bubbles(page)).map((bubble) => bubble.text).slice(0, 1), ['rapat tim besok jam 10']);
    assert.equal((await draft(page)).title, 'rapat tim');
    assert.deepEqual(await speechState(page), {
      robot: 'idle', label: 'Tahan untuk bicara', name: 'Tahan untuk bicara', pressed: 'false', message: 'Ucapan sudah dikirim ke Pilvo.', offer: false, input: '',
    });
  }));

  test('a hold of 200 ms sends nothing, and a cancelled touch drops what was heard', () => withSpeech({}, async (page) => {
    await holdMicrophone(page);
    await recogniser.started(page);
    await recogniser.heard(page, 'beli', false);
    await page.clock.runFor(200);
    await page.mouse.up();
    assert.equal((await calls(page)).at(-1), 'abort');
    await recogniser.ended(page);
    assert.deepEqual(await speechState(page), {
      robot: 'idle', label: 'Tahan untuk bicara', name: 'Tahan untuk bicara', pressed: 'false',
      message: 'Tahan mikrofon sambil bicara, lalu lepas untuk mengirim.', offer: false, input: 'beli',
    });
    assert.deepEqual(await bubbles(page), []);

    await page.evaluate(() => {
      const mic = document.getElementById('micButton');
      mic.dispatchEvent(new PointerEvent('pointerdown', { pointerId: 7, isPrimary: true, button: 0, bubbles: true }));
    });
    await page.evaluate(() => window.dispatchEvent(new PointerEvent('pointercancel', { pointerId: 7, bubbles: true })));
    assert.equal((await speechState(page)).message, 'Sentuhan mikrofon terhenti. Tahan lagi sambil bicara.');
    await page.clock.runFor(1000);
    assert.deepEqual(await bubbles(page), []);
  }));

  test('a refused microphone explains itself, offers dictation and leaves typing usable', () => withSpeech({ fake: { refuse: true } }, async (page) => {
    const pressRefused = async () => {
      await page.hover('#micButton');
      await page.mouse.down();
      await page.waitForFunction(() => document.getElementById('robotStage').dataset.state === 'error');
      await page.mouse.up();
    };
    await pressRefused();
    const state = await speechState(page);
    assert.deepEqual(state, {
      robot: 'error', label: 'Tahan untuk bicara', name: 'Tahan untuk bicara', pressed: 'false',
      message: 'Akses mikrofon diblokir oleh browser atau pengaturan privasi perangkat. Periksa izin untuk halaman ini dan aplikasi browser.',
      offer: true, input: '',
    });
    assert.equal(await page.textContent('#speechSummary'), 'Mikrofon perlu diperiksa.');
    assert.deepEqual(await starts(page), []);

    await page.click('#speechFallback');
    assert.equal((await speechState(page)).message, 'Gunakan fitur dikte atau tombol mikrofon pada keyboard perangkat, lalu tekan Proses perintah setelah teks muncul.');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'commandInput');
    await send(page, 'halo');
    await lastReply(page, 'Halo! Aku siap membantu jadwal, catatan, keuangan, dan pertanyaanmu.');

    await pressRefused();
    await page.click('#speechHelp');
    assert.deepEqual(await page.evaluate(() => [document.getElementById('settingsDialog').open, document.activeElement.id]), [true, 'microphoneHeading']);
  }));
});

describe('the wake phrase', () => {
  const DEVICE_VOICE = { 'pilvo-voice-engine': 'device' };
  const spoken = (page) => page.evaluate(() => window.__speech.spoken.map((utterance) => utterance.text));
  const speakLast = (page, event) => page.evaluate((name) => window.__speech.spoken.at(-1)[name](), event);

  async function switchOn(page) {
    await page.click('#openSettings');
    await page.click('#settings-tab-voice');
    await page.click('#wakeToggle');
    await page.waitForFunction(() => window.__speech.calls.some(({ call }) => call === 'start'));
    await page.keyboard.press('Escape');
  }

  test('waits for the phrase, pauses while Pilvo answers aloud, listens for one command and waits again', () => withSpeech({ storage: DEVICE_VOICE }, async (page) => {
    await switchOn(page);
    assert.deepEqual(await starts(page), ['start wake continuous']);
    assert.equal((await wakeState(page)).badge, 'Menyiapkan');
    await recogniser.started(page);
    assert.deepEqual(await wakeState(page), { on: 'true', badge: 'Aktif', active: 'true', status: 'Mikrofon aktif. Ucapkan “Halo Pilvo” untuk memanggil.', stored: 'true' });
    const waiting = await speechState(page);
    assert.deepEqual([waiting.robot, waiting.label], ['waiting', 'Tahan untuk bicara']);

    // Said in the middle of a sentence it is no call.
    await recogniser.heard(page, 'oke halo pilvo');
    assert.deepEqual(await spoken(page), []);
    await recogniser.heard(page, 'Halo Pilvo');
    assert.equal((await calls(page)).at(-1), 'abort');
    await recogniser.ended(page);
    await lastReply(page, WAKE_REPLY);
    assert.deepEqual(await spoken(page), [WAKE_REPLY]);
    assert.equal((await wakeState(page)).badge, 'Menjawab');
    await speakLast(page, 'onstart');
    await page.clock.runFor(5000);
    assert.deepEqual(await starts(page), ['start wake continuous'], 'nothing listens while Pilvo speaks');
    await speakLast(page, 'onend');
    await page.clock.runFor(649);
    assert.equal((await starts(page)).length, 1);
    await page.clock.runFor(1);
    assert.deepEqual(await starts(page), ['start wake continuous', 'start command']);

    await recogniser.started(page);
    assert.equal((await speechState(page)).robot, 'listening');
    assert.deepEqual(await wakeState(page), { on: 'true', badge: 'Mendengarkan', active: 'false', status: 'Aku mendengarkan pertanyaanmu.', stored: 'true' });
    await recogniser.heard(page, 'catat beli kopi 25 ribu');
    await lastReply(page, /^Aku siapkan pengeluaran/);
    assert.equal((await draft(page)).shown, true);
    await recogniser.ended(page);
    await page.clock.runFor(350);
    assert.deepEqual(await starts(page), ['start wake continuous', 'start command', 'start wake continuous']);
  }));

  test('words after the phrase are the command; without a command the session ends after 12 s', () => withSpeech({ storage: DEVICE_VOICE }, async (page) => {
    await switchOn(page);
    await recogniser.started(page);
    await recogniser.heard(page, 'Halo Pilvo, catat beli kopi 25 ribu');
    await recogniser.ended(page);
    await lastReply(page, WAKE_REPLY);
    await speakLast(page, 'onstart');
    await speakLast(page, 'onend');
    await page.clock.runFor(650);
    await lastReply(page, /^Aku siapkan pengeluaran/);
    assert.deepEqual((await bubbles(page)).map((bubble) => bubble.text).slice(-2, -1), ['catat beli kopi 25 ribu']);
    assert.deepEqual(await starts(page), ['start wake continuous'], 'the command was not listened for again');

    await page.clock.runFor(650);
    assert.deepEqual(await starts(page), ['start wake continuous', 'start wake continuous']);
    await recogniser.started(page);
    await recogniser.heard(page, 'halo pilvo');
    await recogniser.ended(page);
    await speakLast(page, 'onstart');
    await speakLast(page, 'onend');
    await page.clock.runFor(650);
    await recogniser.started(page);
    assert.equal((await speechState(page)).robot, 'listening');
    await page.clock.runFor(12_000);
    assert.equal((await calls(page)).at(-1), 'stop');
    await recogniser.ended(page);
    assert.equal((await speechState(page)).message, 'Sesi suara selesai. Kamu bisa mencoba lagi atau mengetik perintah.');
    await page.clock.runFor(350);
    assert.equal((await starts(page)).at(-1), 'start wake continuous');
  }));

  test('a quick-voice event takes over from the wake session for a long capture, which the next one ends and sends', () => withSpeech({}, async (page) => {
    const quickVoice = () => page.evaluate(() => window.dispatchEvent(new Event('pilvo:quick-voice')));
    await switchOn(page);
    await recogniser.started(page);
    await quickVoice();
    assert.equal((await calls(page)).at(-1), 'abort');
    await recogniser.ended(page);
    await page.clock.runFor(350);
    assert.deepEqual(await starts(page), ['start wake continuous', 'start command continuous']);
    await recogniser.started(page);
    await recogniser.heard(page, 'catat beli kopi 25 ribu');
    assert.equal((await speechState(page)).message, 'Ucapan tertangkap. Tetap tahan untuk melanjutkan, lalu lepas untuk mengirim.');
    assert.deepEqual(await bubbles(page), []);

    await quickVoice();
    assert.deepEqual([(await speechState(page)).robot, (await speechState(page)).message, (await calls(page)).at(-1)],
      ['thinking', 'Mengubah ucapan menjadi teks…', 'stop']);
    await recogniser.ended(page);
    await lastReply(page, /^Aku siapkan pengeluaran/);
    await page.clock.runFor(350);
    assert.equal((await starts(page)).at(-1), 'start wake continuous');
  }));

  test('a failure switches the wake mode off; silence while waiting is no failure; the phrase setting', () => withSpeech({}, async (page) => {
    await switchOn(page);
    await recogniser.started(page);
    await recogniser.failed(page, 'no-speech');
    assert.equal((await wakeState(page)).on, 'true');
    await recogniser.failed(page, 'audio-capture');
    assert.deepEqual(await wakeState(page), {
      on: 'false', badge: 'Perlu diperiksa', active: 'false',
      status: 'Suara dari mikrofon tidak dapat dibaca. Periksa perangkat mikrofon dan aplikasi lain yang sedang memakainya.', stored: 'false',
    });
    assert.deepEqual([(await speechState(page)).robot, (await speechState(page)).offer], ['error', true]);

    await page.click('#openSettings');
    await page.click('#settings-tab-voice');
    // The field holds 40 characters; a longer value (set by a script or an input method) is refused.
    await page.$eval('#wakePhrase', (field) => { field.value = 'a'.repeat(41); });
    await page.click('#saveWakePhrase');
    assert.equal(await page.textContent('#wakePhraseError'), 'Gunakan 2–40 karakter.');
    await page.fill('#wakePhrase', '  hai   robot ');
    await page.click('#saveWakePhrase');
    assert.deepEqual(await page.evaluate(() => [
      document.getElementById('wakePhraseError').hidden, document.getElementById('wakeLabel').textContent, localStorage.getItem('pilvo-wake-phrase'),
    ]), [true, 'Panggil “hai robot”', 'hai robot']);
    assert.deepEqual(await wakeState(page), { on: 'false', badge: 'Mati', active: 'false', status: 'Frasa panggilan disimpan: “hai robot”.', stored: 'false' });
    assert.equal(await page.inputValue('#microphoneDevice'), '');
    assert.deepEqual(await page.$$eval('#microphoneDevice option', (nodes) => nodes.map((node) => node.textContent)), ['Mikrofon default browser', 'Headset uji']);
    await page.selectOption('#microphoneDevice', 'mic-a');
    assert.equal(await page.evaluate(() => localStorage.getItem('pilvo-microphone-device')), 'mic-a');
  }));

  test('a lock stops listening at once and nothing starts behind it; listening resumes once it is opened', () => withSpeech({}, async (page) => {
    const PASSWORD = 'kunci-rahasia';
    await page.click('#openSettings');
    await page.click('#settings-tab-account');
    await page.click('[data-app-lock-mode="setup"]');
    await enterLockCard(page, 'appLockScreen', { next: PASSWORD, repeat: PASSWORD });
    await unlocked(page);
    await page.click('#settings-tab-voice');
    await page.click('#wakeToggle');
    await page.waitForFunction(() => window.__speech.calls.some(({ call }) => call === 'start'));
    await recogniser.started(page);

    await page.click('#settings-tab-account');
    await page.click('[data-app-lock-mode="unlock"]');
    assert.equal((await calls(page)).at(-1), 'abort');
    await recogniser.ended(page);
    await page.clock.runFor(5000);
    assert.deepEqual(await starts(page), ['start wake continuous']);
    await enterLockCard(page, 'appLockScreen', { current: PASSWORD });
    await unlocked(page);
    await page.clock.runFor(650);
    assert.deepEqual(await starts(page), ['start wake continuous', 'start wake continuous']);
  }));

  test('a stored "on" waits for a tap', () => withSpeech({ storage: { 'pilvo-wake-enabled': 'true' } }, async (page) => {
    assert.deepEqual(await wakeState(page), {
      on: 'false', badge: 'Siap diaktifkan', active: 'false', status: 'Pengaturan tersimpan. Ketuk sakelar untuk mengaktifkan panggilan kembali.', stored: 'true',
    });
    await page.clock.runFor(5000);
    assert.deepEqual(await calls(page), []);
  }));
});

test('without any recogniser the microphone and the face offer keyboard dictation', () => withSpeech({ fake: { recognizer: false } }, async (page) => {
  assert.equal(await page.evaluate(() => window.__PILVO_SPEECH_READY), undefined);
  assert.deepEqual(await speechState(page), {
    robot: 'idle', label: 'Gunakan dikte keyboard', name: 'Gunakan dikte keyboard', pressed: null,
    message: 'Browser ini belum menyediakan pengenalan suara. Kamu tetap bisa memakai dikte keyboard atau mengetik.', offer: true, input: '',
  });
  await page.click('#robotFace');
  assert.equal((await speechState(page)).message, 'Gunakan fitur dikte atau tombol mikrofon pada keyboard perangkat, lalu tekan Proses perintah setelah teks muncul.');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'commandInput');
  await page.click('#openSettings');
  await page.click('#settings-tab-voice');
  await page.click('#wakeToggle', { force: true });
  assert.deepEqual(await page.evaluate(() => [
    document.getElementById('wakeToggle').getAttribute('aria-disabled'), document.getElementById('wakeBadge').textContent, document.activeElement.id,
  ]), ['true', 'Tidak tersedia', 'wakeStatus']);
  assert.match(await page.textContent('#wakeStatus'), /^Browser ini tidak menyediakan pengenalan suara untuk “Halo Pilvo”/);
}));

describe('the Android host\'s recogniser', () => {
  function voiceHost() {
    window.__host = [];
    window.PilvoNativeVoice = {
      start: (lang) => window.__host.push(`start ${lang}`),
      stop: () => window.__host.push('stop'),
      abort: () => window.__host.push('abort'),
    };
  }
  const host = (page, kind, detail = {}) => page.evaluate(([type, data]) => {
    window.dispatchEvent(new CustomEvent(`pilvo:native-voice-${type}`, { detail: data }));
  }, [kind, detail]);
  const hostCalls = (page) => page.evaluate(() => [...window.__host]);

  test('a hold is heard live and sent on release without a microphone check of the page; a refusal is reported', () => withSpeech({ initScript: voiceHost, fake: { recognizer: false } }, async (page) => {
    await page.hover('#micButton');
    await page.mouse.down();
    await page.waitForFunction(() => window.__host.length === 1);
    assert.deepEqual([await hostCalls(page), await calls(page)], [['start id-ID'], []]);
    await host(page, 'start');
    assert.equal((await speechState(page)).robot, 'listening');
    await host(page, 'result', { text: 'beli kopi', final: false });
    assert.equal((await speechState(page)).input, 'beli kopi');
    await page.clock.runFor(400);
    await page.mouse.up();
    assert.equal((await hostCalls(page)).at(-1), 'stop');
    await host(page, 'result', { text: 'beli kopi 25 ribu', final: true });
    await host(page, 'end');
    await lastReply(page, /^Aku siapkan pengeluaran/);
    assert.equal((await speechState(page)).message, 'Ucapan sudah dikirim ke Pilvo.');
    // A late result after the end is not taken.
    await host(page, 'result', { text: 'rapat besok', final: true });
    assert.equal((await speechState(page)).input, '');

    await page.click('#robotFace');
    await page.waitForFunction(() => window.__host.filter((call) => call.startsWith('start')).length === 2);
    await host(page, 'start');
    await host(page, 'error', { error: 'not-allowed' });
    const refused = await speechState(page);
    assert.deepEqual([refused.robot, refused.offer, refused.message],
      ['error', true, 'Mikrofon berhasil diakses, tetapi browser menolak layanan pengenalan suara. Coba browser utama atau gunakan dikte keyboard.']);
    assert.equal((await hostCalls(page)).at(-1), 'abort');
  }));
});

describe('the cloud recogniser over the Android host\'s audio capture', () => {
  // A host that captures audio and reports through the page's audio events.
  function audioHost() {
    window.__host = [];
    window.PilvoNativeAudio = {
      start: (id, wake, hold) => window.__host.push({ call: 'start', id, wake, hold }),
      stop: () => window.__host.push({ call: 'stop' }),
      abort: () => window.__host.push({ call: 'abort' }),
    };
  }
  const capture = (page, kind, detail) => page.evaluate(([type, data]) => {
    const id = data.id ?? window.__host.findLast(({ call }) => call === 'start').id;
    window.dispatchEvent(new CustomEvent(`pilvo:audio-${type}`, { detail: { ...data, id } }));
  }, [kind, detail]);
  const hostCalls = (page) => page.evaluate(() => window.__host.map(({ call, wake, hold }) => (call === 'start' ? { call, wake, hold } : { call })));

  test('a held utterance is transcribed, shown and sent; a failed transcription offers dictation', () => withSpeech({ initScript: audioHost, fake: { recognizer: false } }, async (page) => {
    const bodies = [];
    let answer = { json: { text: 'beli kopi 25 ribu' } };
    await page.route('**/api/transcribe', (route) => {
      bodies.push(route.request().postDataJSON());
      return route.fulfill(answer);
    });
    await page.hover('#micButton');
    await page.mouse.down();
    await page.waitForFunction(() => window.__host.length === 1);
    assert.deepEqual(await hostCalls(page), [{ call: 'start', wake: false, hold: true }]);
    await capture(page, 'start', {});
    assert.equal((await speechState(page)).robot, 'listening');
    // Events of another capture change nothing.
    await capture(page, 'segment', { id: 'other', data: 'AAAA' });
    await capture(page, 'segment', { data: 'AQACAA==' });
    await page.waitForFunction(() => document.getElementById('commandInput').value === 'beli kopi 25 ribu');
    assert.deepEqual([(await speechState(page)).robot, (await speechState(page)).message],
      ['listening', 'Ucapan tertangkap. Tetap tahan untuk melanjutkan, lalu lepas untuk mengirim.']);
    assert.deepEqual(bodies, [{ data: 'AQACAA==', mime: 'audio/pcm', sampleRate: 16000 }]);
    await page.clock.runFor(400);
    await page.mouse.up();
    assert.deepEqual((await hostCalls(page)).at(-1), { call: 'stop' });
    await capture(page, 'end', {});
    await lastReply(page, /^Aku siapkan pengeluaran/);
    assert.equal((await speechState(page)).message, 'Ucapan sudah dikirim ke Pilvo.');

    answer = { status: 503, json: { message: 'Transkripsi lokal belum dihubungkan. Jalankan pilvo serve dengan --transcribe-url.' } };
    await page.click('#robotFace');
    await page.waitForFunction(() => window.__host.filter(({ call }) => call === 'start').length === 2);
    assert.deepEqual((await hostCalls(page)).at(-1), { call: 'start', wake: false, hold: false });
    await capture(page, 'start', {});
    await capture(page, 'segment', { data: 'AQACAA==' });
    await page.waitForFunction(() => document.getElementById('robotStage').dataset.state === 'error');
    assert.deepEqual(await speechState(page), {
      robot: 'error', label: 'Tahan untuk bicara', name: 'Tahan untuk bicara', pressed: 'false',
      message: 'Transkripsi lokal belum dihubungkan. Jalankan pilvo serve dengan --transcribe-url.', offer: true, input: '',
    });
    assert.deepEqual((await hostCalls(page)).at(-1), { call: 'abort' });
  }));
});
