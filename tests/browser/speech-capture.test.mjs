// The page's own microphone capture in Chromium: the browser's fake
// microphone plays a recording (silence, two seconds of a tone, silence);
// the capture worklet takes it to 16 kHz, the utterance ends after the
// silence that follows the voice, and the cloud recogniser sends it to
// /api/transcribe, answered here.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { wavFile } from '../helpers/audio.mjs';
import { at, lastReply, usePilvo } from '../helpers/pilvo-page.mjs';

// A mono 16-bit WAV at 48 kHz: `parts` are [seconds, amplitude] of a 440 Hz tone (0 for silence).
function recording(parts) {
  const rate = 48_000;
  const samples = [];
  for (const [seconds, amplitude] of parts) {
    for (let index = 0; index < seconds * rate; index += 1) samples.push(Math.round(amplitude * 32767 * Math.sin((2 * Math.PI * 440 * index) / rate)));
  }
  return wavFile(samples, rate);
}

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'pilvo-capture-'));
const file = path.join(folder, 'utterance.wav');
// The tone lasts long enough to be heard however late a loaded machine starts the capture.
fs.writeFileSync(file, recording([[0.4, 0], [2, 0.3], [3, 0]]));
after(() => fs.rmSync(folder, { recursive: true, force: true }));

const harness = usePilvo({
  browser: {
    extraArgs: [
      '--use-fake-device-for-media-stream',
      '--use-fake-ui-for-media-stream',
      `--use-file-for-fake-audio-capture=${file}%noloop`,
      '--autoplay-policy=no-user-gesture-required',
    ],
  },
});

test('tapping the face records one utterance, ends it after the silence and has it transcribed', async () => {
  const { context, page, errors } = await harness.open({ now: at('2026-12-15 09:00') });
  try {
    const bodies = [];
    await page.route('**/api/transcribe', (route) => {
      bodies.push(route.request().postDataJSON());
      return route.fulfill({ json: { text: 'beli kopi 25 ribu' } });
    });
    await page.click('#robotFace');
    await page.waitForFunction(() => document.getElementById('robotStage').dataset.state === 'listening');
    await lastReply(page, /^Aku siapkan pengeluaran/);

    assert.equal(bodies.length, 1);
    const [{ data, mime, sampleRate }] = bodies;
    assert.deepEqual([mime, sampleRate], ['audio/pcm', 16000]);
    const bytes = Buffer.from(data, 'base64');
    const samples = Array.from({ length: bytes.length / 2 }, (_, index) => bytes.readInt16LE(index * 2));
    // The tone (however much of it played before the capture began) and then
    // the quiet that ends the utterance: 750 ms, 12 000 samples at 16 kHz,
    // counted in blocks of 1 600 samples from the end of the last loud block.
    assert.ok(samples.length < 12 * 16_000, `${samples.length} samples`);
    // The browser's noise suppression fades a steady tone the longer it plays,
    // so how loud it arrives depends on how late the capture began: at least
    // a block of it must be heard.
    const loud = samples.filter((sample) => Math.abs(sample) >= 200).length;
    assert.ok(loud >= 1600, `${loud} loud samples`);
    const lastLoud = samples.findLastIndex((sample) => Math.abs(sample) >= 200);
    const quiet = samples.length - 1 - lastLoud;
    assert.ok(quiet >= 12_000 && quiet <= 12_000 + 2 * 1600, `${quiet} quiet samples at the end`);
    assert.deepEqual(errors.map(String), []);
  } finally {
    await context.close();
  }
});
