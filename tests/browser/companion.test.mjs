// The companion page (companion.html, module companion) in Chromium against a
// stand-in for the desktop program's script interface: what it mirrors from
// the main window's updates, what it asks the program for, how it sizes its
// window, and that it owns no data. The real window is driven in tests/shell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

import { REPOSITORY, newPage } from '../helpers/browser.mjs';
import { usePilvo } from '../helpers/pilvo-page.mjs';

const OUTPUT = path.join(REPOSITORY, 'tests/output');
const NOW = new Date('2026-03-10T10:00:00+07:00');

// Chromium and a server of interface/; the companion page is opened directly.
const harness = usePilvo();

// Records every command; `reject` names commands that fail with the
// program's text. `window.sendUpdate(payload)` plays the program's event.
function installShell({ reject = [] }) {
  window.shellCalls = [];
  window.indexedDbOpens = 0;
  const open = indexedDB.open.bind(indexedDB);
  indexedDB.open = (...args) => {
    window.indexedDbOpens += 1;
    return open(...args);
  };
  const listeners = new Map();
  window.sendUpdate = (payload) => listeners.get('pilvo:companion-update')?.({ event: 'pilvo:companion-update', payload });
  window.__PILVO_SHELL__ = Object.freeze({
    invoke(command, args = {}) {
      window.shellCalls.push({ command, args });
      return reject.includes(command) ? Promise.reject('Jendela tidak dapat diubah') : Promise.resolve(null);
    },
    listen(event, handler) {
      listeners.set(event, handler);
      return Promise.resolve(() => listeners.delete(event));
    },
  });
}

// With `paused`, the page's time moves only by runFor once it is ready.
async function openCompanion({ reject = [], storage = {}, viewport = { width: 160, height: 160 }, paused = false } = {}) {
  const { context, page } = await newPage(harness.browser, { now: NOW, viewport });
  const errors = [];
  const requests = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('request', (request) => requests.push(request.url()));
  await page.addInitScript(installShell, { reject });
  await page.addInitScript((entries) => {
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, storage);
  await page.goto(new URL('/companion.html', harness.server.url).href);
  await page.waitForFunction(() => document.documentElement.dataset.companionReady === 'true');
  if (paused) await page.clock.pauseAt(new Date(NOW.getTime() + 60_000));
  return { context, page, errors, requests };
}

const calls = (page) => page.evaluate(() => window.shellCalls.splice(0));
const sendUpdate = (page, payload) => page.evaluate((update) => window.sendUpdate(update), payload);
const view = (page) => page.evaluate(() => {
  const orb = document.getElementById('desktopOrb');
  return {
    state: orb.dataset.state,
    character: orb.dataset.character,
    level: orb.style.getPropertyValue('--orb-level'),
    status: document.getElementById('companionStatus').textContent,
    label: orb.getAttribute('aria-label'),
    bubble: document.getElementById('companionMessage').hidden ? null : document.querySelector('.companion-bubble-text').textContent,
    card: !document.getElementById('companionMenu').hidden,
  };
});

test('the page shows itself, mirrors each update and owns no data', async () => {
  const { context, page, errors, requests } = await openCompanion();
  assert.deepEqual(await calls(page), [{ command: 'native_companion_ready', args: {} }]);
  assert.deepEqual(await view(page), {
    state: 'idle', character: 'pilvo', level: '0', status: 'Siap menemanimu', label: 'Bicara dengan Pilvo', bubble: null, card: false,
  });

  const cases = [
    [{ state: 'listening', level: 0.5, message: null, character: 'pilvo' }, { state: 'listening', status: 'Mendengarkan', label: 'Hentikan rekaman', level: '0.5' }],
    [{ state: 'thinking', level: 2, message: null, character: 'orb' }, { state: 'thinking', status: 'Memproses', label: 'Bicara dengan Pilvo', level: '1' }],
    [{ state: 'preparing', level: -1, character: 'human' }, { state: 'preparing', status: 'Menyiapkan suara', label: 'Bicara dengan Pilvo', level: '0', character: 'human' }],
    [{ state: 'speaking', level: 'keras', character: 'pilvo' }, { state: 'speaking', status: 'Berbicara', label: 'Bicara dengan Pilvo', level: '0' }],
    [{ state: 'error', level: 0, character: 'pilvo' }, { state: 'error', status: 'Ada yang perlu diperiksa', label: 'Bicara dengan Pilvo', level: '0' }],
    [{ state: 'waiting', level: 0, character: 'pilvo' }, { state: 'idle', status: 'Siap menemanimu', label: 'Bicara dengan Pilvo', level: '0' }],
  ];
  for (const [payload, expected] of cases) {
    await sendUpdate(page, payload);
    const shown = await view(page);
    assert.deepEqual({ ...shown, bubble: undefined, card: undefined }, {
      character: 'pilvo', ...expected, bubble: undefined, card: undefined,
    }, JSON.stringify(payload));
  }
  // Presentation only: no resize without a message.
  assert.deepEqual(await calls(page), []);

  assert.equal(await page.evaluate(() => window.indexedDbOpens), 0, 'the companion never opens the store');
  const own = requests.filter((url) => new URL(url).origin === harness.server.origin);
  assert.deepEqual(requests.filter((url) => !own.includes(url)), [], 'no request leaves the program');
  assert.deepEqual(own.filter((url) => new URL(url).pathname.startsWith('/api/')), [], 'no cloud or assistant call');
  const modules = own.map((url) => new URL(url).pathname).filter((name) => name.endsWith('.js')).sort();
  for (const name of modules) {
    assert.doesNotMatch(name, /\/(db|cloud|cloud-.*|account.*|speech.*|voice.*|browser-audio|pcm-.*|app|assistant|lock-.*)\.js$/, `${name} is not the companion's`);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('a reply shows in the bubble for ten seconds, growing the window and shrinking it after', async () => {
  const { context, page, errors } = await openCompanion({ paused: true });
  await calls(page);
  const long = 'Jadwal berikutnya rapat tim jam 10.00 di ruang utama. '.repeat(5);
  await sendUpdate(page, { state: 'speaking', level: 0.3, message: long, character: 'pilvo' });
  assert.equal((await view(page)).bubble, long.slice(0, 180));
  await sendUpdate(page, { state: 'idle', level: 0, message: '   ', character: 'pilvo' });
  assert.equal((await view(page)).bubble, long.slice(0, 180), 'a blank message leaves the bubble as it is');
  assert.deepEqual(await calls(page), [{ command: 'native_companion_resize', args: { expanded: true, chat: false } }]);

  await page.clock.runFor(9_999);
  assert.notEqual((await view(page)).bubble, null);
  await page.clock.runFor(1);
  assert.equal((await view(page)).bubble, null);
  assert.deepEqual(await calls(page), [{ command: 'native_companion_resize', args: { expanded: false, chat: false } }]);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a click asks for voice, a drag moves the window instead, and a refused action shows the error line', async () => {
  const { context, page, errors } = await openCompanion({ viewport: { width: 300, height: 380 } });
  await calls(page);
  const box = await page.locator('#desktopOrb').boundingBox();
  const centre = { x: box.x + box.width / 2, y: box.y + box.height / 2 };

  await page.mouse.click(centre.x, centre.y);
  assert.deepEqual(await calls(page), [{ command: 'native_companion_action', args: { action: 'voice' } }]);

  await page.mouse.move(centre.x, centre.y);
  await page.mouse.down();
  await page.mouse.move(centre.x + 4, centre.y + 4);
  assert.deepEqual(await calls(page), [], 'under 7 px is still a click');
  await page.mouse.move(centre.x + 8, centre.y + 3);
  assert.equal(await page.evaluate(() => document.getElementById('desktopOrb').classList.contains('is-dragging')), true);
  await page.mouse.up();
  assert.deepEqual(await calls(page), [{ command: 'native_start_dragging', args: {} }], 'the drag starts no voice input');

  await page.mouse.move(centre.x + 40, centre.y);
  const look = await page.evaluate(() => getComputedStyle(document.getElementById('desktopOrb')).getPropertyValue('--pet-look-x'));
  assert.equal(look.trim(), '2px', 'the eyes follow by 2 px at most');
  await context.close();

  const refused = await openCompanion({ reject: ['native_companion_action'] });
  await refused.page.click('#desktopOrb');
  await refused.page.waitForFunction(() => document.getElementById('desktopOrb').dataset.state === 'error');
  assert.equal((await view(refused.page)).status, 'Pilvo belum dapat dibuka. Coba lagi.');
  assert.deepEqual([...errors, ...refused.errors], []);
  await refused.context.close();
});

test('the chat card grows the window first, sends a trimmed message and shrinks it after closing', async () => {
  const { context, page, errors } = await openCompanion({ viewport: { width: 300, height: 380 }, paused: true });
  await calls(page);
  await page.click('#companionOptions');
  await page.clock.runFor(20);
  await page.waitForFunction(() => document.activeElement?.id === 'companionChatInput');
  assert.deepEqual(await calls(page), [{ command: 'native_companion_resize', args: { expanded: true, chat: true } }]);
  assert.equal((await view(page)).card, true);

  await page.click('.companion-send');
  assert.deepEqual(await calls(page), [], 'an empty message only takes the focus');
  await page.fill('#companionChatInput', '  catat beli kopi 25 ribu  ');
  await page.press('#companionChatInput', 'Enter');
  await page.waitForFunction(() => document.getElementById('companionChatInput').value === '');
  assert.deepEqual(await calls(page), [{ command: 'native_companion_action', args: { action: 'chat', message: 'catat beli kopi 25 ribu' } }]);
  await page.clock.runFor(239);
  assert.equal((await view(page)).card, true, 'the card fades out first');
  await page.clock.runFor(1);
  assert.equal((await view(page)).card, false);
  assert.deepEqual(await calls(page), [{ command: 'native_companion_resize', args: { expanded: false, chat: false } }]);

  // Closed and opened again within the fade: it stays open and the window keeps its size.
  await page.click('#desktopOrb', { button: 'right' });
  await page.waitForFunction(() => !document.getElementById('companionMenu').hidden);
  await page.click('[data-action="close"]');
  await page.click('#companionOptions');
  await page.clock.runFor(500);
  assert.equal((await view(page)).card, true);
  assert.deepEqual(await calls(page), [{ command: 'native_companion_resize', args: { expanded: true, chat: true } }]);

  await page.click('[data-action="open"]');
  await page.keyboard.press('Escape');
  await page.clock.runFor(240);
  assert.deepEqual(await calls(page), [
    { command: 'native_companion_action', args: { action: 'open' } },
    { command: 'native_companion_resize', args: { expanded: false, chat: false } },
  ]);
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'desktopOrb');

  await page.click('#companionOptions');
  await page.waitForFunction(() => !document.getElementById('companionMenu').hidden);
  await page.click('[data-action="exit"]');
  assert.deepEqual((await calls(page)).map((call) => call.args.action ?? call.command),
    ['native_companion_resize', 'exit']);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the stored look and motion preference apply from the start; the three sizes look right', async () => {
  const human = await openCompanion({ storage: { 'pilvo-character-preset': 'human', 'pilvo-ui-motion': 'off' } });
  assert.equal((await view(human.page)).character, 'human');
  assert.equal(await human.page.evaluate(() => document.documentElement.dataset.uiMotion), 'off');
  await human.page.waitForFunction(() => [...document.querySelectorAll('.robot-human-picture')].every((picture) => picture.complete));
  await human.page.screenshot({ path: path.join(OUTPUT, 'companion-human.png'), omitBackground: true });
  assert.deepEqual(human.errors, []);
  await human.context.close();

  const sizes = [
    ['companion-small.png', { width: 160, height: 160 }, async () => {}],
    ['companion-message.png', { width: 300, height: 250 }, (page) => sendUpdate(page, {
      state: 'speaking', level: 0.6, character: 'pilvo',
      message: 'Hari ini ada 2 jadwal: rapat tim jam 10.00 dan makan siang bersama Rina jam 12.30. Pengeluaran hari ini Rp 85.000.',
    })],
    ['companion-chat.png', { width: 300, height: 380 }, async (page) => {
      await page.click('#companionOptions');
      await page.waitForFunction(() => document.activeElement?.id === 'companionChatInput');
      await page.clock.runFor(300);
    }],
  ];
  for (const [file, viewport, prepare] of sizes) {
    const { context, page, errors } = await openCompanion({ viewport });
    await prepare(page);
    await page.clock.runFor(400);
    await page.screenshot({ path: path.join(OUTPUT, file), omitBackground: true });
    assert.deepEqual(errors, []);
    await context.close();
  }
});
