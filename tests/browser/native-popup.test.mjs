// The Android host's popup view in the real page in Chromium, with a stand-in
// display bridge that records its calls: the bar, the popup events and the
// height reported for each mode of the quick panel.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { at, usePilvo } from '../helpers/pilvo-page.mjs';

const harness = usePilvo();
const NOW = at('2026-12-15 09:00');

// `withReady` false: a host without popupReady, which gets popupHeight instead.
function installDisplay(withReady) {
  window.displayCalls = [];
  window.heard = [];
  for (const name of ['pilvo:quick-voice', 'pilvo:assistant-stop', 'pilvo:exit-fullscreen']) {
    addEventListener(name, () => window.heard.push(name));
  }
  const record = (name) => (...args) => { window.displayCalls.push([name, ...args]); };
  window.PilvoNativeDisplay = {
    closePopup: record('closePopup'),
    popupHeight: record('popupHeight'),
    ...(withReady ? { popupReady: record('popupReady') } : {}),
  };
}

async function open(withReady = true) {
  return harness.open({ now: NOW, initScript: { content: `(${installDisplay})(${withReady})` } });
}

const taken = (page, name) => page.evaluate((key) => window[key].splice(0), name);
const popup = (page, detail) => page.evaluate((value) => dispatchEvent(new CustomEvent('pilvo:popup', { detail: value })), detail);
const frames = (page) => page.clock.runFor(50);

test('the popup bar speaks and closes, and the popup events mark the page and stop the assistant', async () => {
  const { context, page, errors } = await open();
  assert.equal(await page.evaluate(() => document.body.firstElementChild.className), 'native-popup-bar');
  assert.equal(await page.isVisible('.native-popup-bar'), false, 'outside the popup view');

  await page.evaluate(() => document.documentElement.setAttribute('data-robot-fullscreen', ''));
  await popup(page, { active: true, generation: 7 });
  assert.deepEqual(await page.evaluate(() => [document.documentElement.hasAttribute('data-native-popup'), document.documentElement.dataset.popupGeneration]), [true, '7']);
  assert.deepEqual(await taken(page, 'heard'), ['pilvo:exit-fullscreen'], 'robot full screen is left first');
  await page.evaluate(() => document.documentElement.removeAttribute('data-robot-fullscreen'));
  assert.equal(await page.isVisible('.native-popup-bar'), true);

  await page.click('.native-popup-voice');
  await page.click('[aria-label="Tutup jendela Pilvo"]');
  await page.evaluate(() => dispatchEvent(new CustomEvent('pilvo:popup-close')));
  assert.deepEqual(await taken(page, 'heard'), ['pilvo:quick-voice', 'pilvo:assistant-stop']);
  assert.deepEqual((await taken(page, 'displayCalls')).filter(([name]) => name === 'closePopup'), [['closePopup']]);

  await popup(page, { active: false, generation: 7 });
  assert.equal(await page.evaluate(() => document.documentElement.hasAttribute('data-native-popup')), false);
  await frames(page);
  assert.deepEqual(await taken(page, 'displayCalls'), [], 'a closed popup reports nothing');
  assert.deepEqual(errors, []);
  await context.close();
});

test('the height follows the quick panel mode, two frames after a change', async () => {
  const { context, page, errors } = await open();
  await popup(page, { active: true, generation: 3 });
  assert.deepEqual(await taken(page, 'displayCalls'), [], 'not before the frames');
  await frames(page);
  const [[name, generation, mode, height]] = await taken(page, 'displayCalls');
  const content = await page.evaluate(() => document.body.scrollHeight);
  assert.deepEqual([name, generation, mode], ['popupReady', 3, 'result']);
  assert.equal(height, Math.min(420, Math.max(180, Math.ceil(content + 96))));

  const cases = [
    [{ mode: 'voice' }, 64],
    [{ mode: 'photo' }, 288],
    [{ mode: 'photo', form: true }, 420],
  ];
  for (const [{ mode, form = false }, expected] of cases) {
    await page.evaluate(([wanted, withForm]) => {
      document.getElementById('quickPanel')?.remove();
      if (withForm) document.body.insertAdjacentHTML('beforeend', '<section id="quickPanel"><form data-quick-editor></form></section>');
      document.documentElement.dataset.popupMode = wanted;
      dispatchEvent(new CustomEvent('pilvo:popup-resize'));
    }, [mode, form]);
    await frames(page);
    assert.deepEqual(await taken(page, 'displayCalls'), [['popupReady', 3, mode, expected]], `${mode} ${form}`);
  }
  assert.deepEqual(errors, []);
  await context.close();

  const older = await open(false);
  await popup(older.page, { active: true, generation: 4 });
  await older.page.evaluate(() => { document.documentElement.dataset.popupMode = 'voice'; });
  await frames(older.page);
  assert.deepEqual(await taken(older.page, 'displayCalls'), [['popupHeight', 64]], 'a host without popupReady');
  assert.deepEqual(older.errors, []);
  await older.context.close();
});
