// The character on the real page: the assistant drives its states, the page
// keeps the conversation and the command line in view, a broken Android
// bridge never stops start-up, and review screenshots of every look.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

import { REPOSITORY } from '../helpers/browser.mjs';
import { at, lastReply, send, usePilvo } from '../helpers/pilvo-page.mjs';

const pilvo = usePilvo();

const NOW = at('2026-12-15 09:00');
const QUIET = { 'pilvo-ui-motion': 'off' };
const PHONE = { width: 390, height: 844 };
const DESKTOP = { width: 1280, height: 820 };

const robotState = (page) => page.evaluate(() => {
  const label = document.getElementById('robotState');
  return [document.getElementById('robotStage').dataset.state, label.hidden ? null : label.textContent];
});

test('the assistant shows thinking while it waits for the cloud, idle after the answer, error on a failure', async () => {
  const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
  try {
    // The question waits at the route until the test answers it.
    let hold;
    const asked = new Promise((resolve) => {
      hold = resolve;
    });
    await page.route('**/api/chat', (route) => hold(route));
    await send(page, 'bagaimana cara menabung?');
    const route = await asked;
    assert.deepEqual(await robotState(page), ['thinking', 'Memproses…']);
    await route.fulfill({ json: { text: 'Sisihkan sedikit setiap hari.' } });
    await lastReply(page, 'Sisihkan sedikit setiap hari.');
    assert.deepEqual(await robotState(page), ['idle', null]);

    await page.unroute('**/api/chat');
    await page.route('**/api/chat', (route) => route.fulfill({ status: 503, json: { message: 'Model sedang penuh.' } }));
    await send(page, 'kenapa langit biru?');
    await page.waitForFunction(() => document.getElementById('robotStage').dataset.state === 'error');
    assert.deepEqual(await robotState(page), ['error', 'Ada yang perlu diperiksa']);
    assert.equal(await page.textContent('#fullscreenSpeechStatus'), 'Model sedang penuh.');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the conversation and the command line stay in view beside the character on a phone and a desktop', async () => {
  for (const [name, viewport] of [['phone', PHONE], ['desktop', DESKTOP]]) {
    const { context, page } = await pilvo.open({ now: NOW, storage: QUIET, viewport });
    try {
      const boxes = await page.evaluate(() => Object.fromEntries(['robotCompanion', 'robotStage', 'conversation', 'commandForm', 'heroTitle']
        .map((id) => {
          const box = document.getElementById(id).getBoundingClientRect();
          return [id, { left: box.left, right: box.right, top: box.top, bottom: box.bottom }];
        })));
      for (const id of Object.keys(boxes)) {
        const box = boxes[id];
        assert.ok(box.top >= 0 && box.bottom <= viewport.height && box.left >= 0 && box.right <= viewport.width, `${name}: ${id} in view ${JSON.stringify(box)}`);
      }
      const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      assert.ok(!overlap(boxes.robotCompanion, boxes.conversation), `${name}: character clear of the conversation`);
      assert.ok(!overlap(boxes.robotCompanion, boxes.heroTitle), `${name}: character clear of the greeting`);
      if (name === 'desktop') {
        assert.ok(boxes.robotCompanion.right <= boxes.conversation.left, 'beside each other');
      } else {
        assert.ok(boxes.robotCompanion.bottom <= boxes.conversation.top, 'above the conversation');
        assert.ok(boxes.conversation.bottom - boxes.conversation.top >= 480, 'the conversation keeps most of the screen');
      }
    } finally {
      await context.close();
    }
  }
});

test('host objects that throw on every call never break start-up, the character or the command line', async () => {
  const initScript = () => {
    const broken = new Proxy({}, { get() { throw new Error('bridge down'); } });
    for (const name of ['PilvoNativeDisplay', 'PilvoNativeVoice', 'PilvoNativeAudio', 'PilvoNativeSpeech']) window[name] = broken;
    window.__PILVO_NATIVE_SHARE = broken;
  };
  const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET, initScript });
  try {
    await send(page, 'halo');
    await lastReply(page, 'Halo! Aku siap membantu jadwal, catatan, keuangan, dan pertanyaanmu.');
    await page.click('#fullscreenRobot');
    assert.equal(await page.evaluate(() => document.documentElement.hasAttribute('data-robot-fullscreen')), true);
    await page.keyboard.press('Escape');
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('pilvo:popup', { detail: { active: false } })));
    await send(page, 'beli kopi 25 ribu');
    await page.waitForSelector('#draftSection:not([hidden])');
    assert.equal(await page.evaluate(() => document.documentElement.hasAttribute('data-robot-fullscreen')), false);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('review screenshots of the three presets and the three styles on a phone and a desktop', async () => {
  const looks = [
    ['pilvo', { 'pilvo-character-preset': 'pilvo' }],
    ['orb', { 'pilvo-character-preset': 'orb' }],
    ['human', { 'pilvo-character-preset': 'human' }],
    ['style-face', { 'pilvo-robot-style': 'face', 'pilvo-monitor-default-v1': 'applied' }],
    ['style-monitor', { 'pilvo-robot-style': 'monitor', 'pilvo-monitor-default-v1': 'applied' }],
    ['style-monitor-hands', { 'pilvo-robot-style': 'monitor-hands', 'pilvo-monitor-default-v1': 'applied' }],
  ];
  for (const [device, viewport] of [['phone', PHONE], ['desktop', DESKTOP]]) {
    for (const [name, storage] of looks) {
      const { context, page, errors } = await pilvo.open({ now: NOW, storage: { ...QUIET, ...storage }, viewport });
      try {
        await page.waitForFunction(() => [...document.querySelectorAll('#robotStage img[src]')].every((image) => image.complete));
        await page.screenshot({ path: path.join(REPOSITORY, 'tests/output', `robot-${device}-${name}.png`) });
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    }
  }
});
