// Module native-shell in Chromium, against a stand-in for the desktop
// program's script interface that records every command: platform
// detection, the title bar's buttons, drag region and full-screen keys, and
// the settings rows. The real window is driven in tests/shell.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

import { REPOSITORY, launchBrowser, newPage, startServer } from '../helpers/browser.mjs';

const FIXTURE = await readFile(path.join(REPOSITORY, 'tests/fixtures/native-shell-page/index.html'), 'utf8');

let browser;
let server;
before(async () => {
  browser = await launchBrowser();
  server = await startServer({ root: 'interface' });
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

// A stand-in shell: answers native_platform with `platform` (or rejects when
// it is null), keeps a full-screen state, and rejects the window commands
// when `rejectWindowCommands` is set.
function installShell({ platform, rejectWindowCommands = false }) {
  let fullscreen = false;
  const calls = [];
  window.shellCalls = calls;
  window.__PILVO_SHELL__ = Object.freeze({
    invoke(command, args) {
      calls.push(command);
      if (command === 'native_platform') return platform === null ? Promise.reject('gagal') : Promise.resolve(platform);
      if (rejectWindowCommands) return Promise.reject('Jendela sedang sibuk');
      if (command === 'native_toggle_fullscreen') {
        fullscreen = !fullscreen;
        return Promise.resolve(fullscreen);
      }
      return Promise.resolve(null);
    },
    listen: () => Promise.resolve(() => {}),
  });
}

async function openFixture({ shell, companion = true } = {}) {
  const { context, page } = await newPage(browser);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  if (shell) await page.addInitScript(installShell, shell);
  await page.route('**/native-shell-uji.html', (route) => route.fulfill({ contentType: 'text/html', body: FIXTURE }));
  if (companion) {
    await page.route('**/desktop-bridge.js*', (route) => route.fulfill({
      contentType: 'text/javascript',
      body: 'export function initializeDesktopCompanion() { window.companionStarted = true; }',
    }));
  }
  await page.goto(new URL('/native-shell-uji.html', server.url).href);
  await page.waitForFunction(() => document.querySelector('.settings-utility'));
  return { context, page, errors };
}

const calls = (page) => page.evaluate(() => window.shellCalls.splice(0));
const rootState = (page) => page.evaluate(() => ({
  platform: document.documentElement.dataset.nativePlatform ?? null,
  desktop: document.documentElement.hasAttribute('data-native-desktop'),
  mobile: document.documentElement.hasAttribute('data-native-mobile'),
  titlebarHidden: document.getElementById('nativeTitlebar').hidden,
  companionStarted: window.companionStarted === true,
}));

test('the platform answer decides between the desktop title bar, a mobile host and a plain browser', async () => {
  const cases = [
    { shell: { platform: 'windows' }, expected: { platform: 'windows', desktop: true, mobile: false, titlebarHidden: false, companionStarted: true } },
    { shell: { platform: 'linux' }, expected: { platform: 'linux', desktop: true, mobile: false, titlebarHidden: false, companionStarted: true } },
    { shell: { platform: 'android' }, expected: { platform: 'android', desktop: false, mobile: true, titlebarHidden: true, companionStarted: false } },
    { shell: { platform: 'ios' }, expected: { platform: 'ios', desktop: false, mobile: true, titlebarHidden: true, companionStarted: false } },
    { shell: { platform: null }, expected: { platform: null, desktop: false, mobile: false, titlebarHidden: true, companionStarted: false } },
    { shell: undefined, expected: { platform: null, desktop: false, mobile: false, titlebarHidden: true, companionStarted: false } },
  ];
  for (const { shell, expected } of cases) {
    const { context, page, errors } = await openFixture({ shell });
    try {
      if (shell) await page.waitForFunction(() => window.shellCalls.length > 0);
      // The answer is handled in the microtasks after the call; one frame later it has been.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
      assert.deepEqual(await rootState(page), expected, JSON.stringify(shell));
      if (shell) assert.deepEqual(await calls(page), ['native_platform']);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
});

test('a missing companion module does not stop the title bar', async () => {
  const { context, page, errors } = await openFixture({ shell: { platform: 'windows' }, companion: false });
  try {
    await page.waitForFunction(() => document.documentElement.hasAttribute('data-native-desktop'));
    await page.click('[data-native-window="minimize"]');
    await page.waitForFunction(() => window.shellCalls.includes('native_minimize'));
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('window buttons, the drag region and its double click invoke their commands', async () => {
  const { context, page } = await openFixture({ shell: { platform: 'windows' } });
  try {
    await page.waitForFunction(() => !document.getElementById('nativeTitlebar').hidden);
    await calls(page);
    const steps = [
      [() => page.click('[data-native-window="minimize"]'), ['native_minimize']],
      [() => page.click('[data-native-window="maximize"]'), ['native_toggle_maximize']],
      [() => page.click('[data-native-window="close"]'), ['native_close']],
      [() => page.click('[data-native-window="fullscreen"]'), ['native_toggle_fullscreen']],
      [() => page.click('#nativeFullscreenExit'), ['native_toggle_fullscreen']],
      // A primary press on either drag region starts a move; its click does nothing more.
      [() => page.click('.native-titlebar-drag'), ['native_start_dragging']],
      [() => page.click('#brandWord'), ['native_start_dragging']],
      [() => page.click('.native-titlebar-drag', { button: 'right' }), []],
      [() => page.click('.native-titlebar-drag', { button: 'middle' }), []],
      [() => page.dblclick('.native-titlebar-drag'), ['native_start_dragging', 'native_start_dragging', 'native_toggle_maximize']],
    ];
    for (const [act, expected] of steps) {
      await act().catch(() => {});
      // A round trip through the page settles the clicks' invocations.
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
      assert.deepEqual(await calls(page), expected, String(act));
    }
  } finally {
    await context.close();
  }
});

test('F11 toggles full screen at any time and Escape only while full screen', async () => {
  const { context, page } = await openFixture({ shell: { platform: 'windows' } });
  const fullscreen = () => page.evaluate(() => [
    document.documentElement.hasAttribute('data-native-fullscreen'),
    !document.getElementById('nativeFullscreenExit').hidden,
  ]);
  try {
    await page.waitForFunction(() => !document.getElementById('nativeTitlebar').hidden);
    await calls(page);
    await page.keyboard.press('Escape');
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    assert.deepEqual(await calls(page), [], 'Escape outside full screen does nothing');

    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.documentElement.hasAttribute('data-native-fullscreen'));
    assert.deepEqual(await fullscreen(), [true, true]);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.documentElement.hasAttribute('data-native-fullscreen'));
    assert.deepEqual(await fullscreen(), [false, false]);

    // A held F11 repeats its key event; it toggles once.
    await page.keyboard.down('F11');
    await page.keyboard.down('F11');
    await page.keyboard.up('F11');
    await page.waitForFunction(() => document.documentElement.hasAttribute('data-native-fullscreen'));
    assert.deepEqual(await calls(page), ['native_toggle_fullscreen', 'native_toggle_fullscreen', 'native_toggle_fullscreen']);
    const prevented = await page.evaluate(() => {
      const event = new KeyboardEvent('keydown', { key: 'F11', cancelable: true, bubbles: true });
      document.body.dispatchEvent(event);
      return event.defaultPrevented;
    });
    assert.equal(prevented, true, 'the key\'s own action is suppressed');
  } finally {
    await context.close();
  }
});

test('rejected window commands are ignored without an error on the page', async () => {
  const { context, page, errors } = await openFixture({ shell: { platform: 'windows', rejectWindowCommands: true } });
  try {
    await page.waitForFunction(() => !document.getElementById('nativeTitlebar').hidden);
    for (const action of ['fullscreen', 'minimize', 'maximize', 'close']) await page.click(`[data-native-window="${action}"]`);
    await page.keyboard.press('F11');
    await page.dblclick('.native-titlebar-drag');
    await page.waitForFunction(() => window.shellCalls.filter((call) => call === 'native_toggle_maximize').length === 2);
    assert.equal(await page.evaluate(() => document.documentElement.hasAttribute('data-native-fullscreen')), false);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the settings rows hold the status and download buttons, in every host', async () => {
  for (const shell of [undefined, { platform: 'windows' }]) {
    const { context, page } = await openFixture({ shell });
    try {
      const rows = await page.evaluate(() => [...document.querySelectorAll('.settings-utility')].map((row) => ({
        panel: row.parentElement.id,
        afterHeading: row.previousElementSibling?.tagName,
        className: row.className,
        text: [...row.querySelector('.setting-copy').children].map((element) => element.textContent),
        control: row.querySelector('button').id,
      })));
      assert.deepEqual(rows, [
        { panel: 'settings-panel-account', afterHeading: 'H3', className: 'setting-row settings-utility', text: ['Status akun', 'Koneksi dan sinkronisasi Pilvo.'], control: 'statusButton' },
        { panel: 'settings-panel-appearance', afterHeading: 'H3', className: 'setting-row settings-utility', text: ['Unduh aplikasi', 'APK Android dan EXE Windows terbaru.'], control: 'openDownloads' },
      ]);

      await page.evaluate(() => document.getElementById('settingsDialog').showModal());
      await page.click('#openDownloads');
      assert.equal(await page.evaluate(() => window.settingsOpenAtHandler), false, 'settings close before the download dialog opens');
      await page.click('#closeDownloads');
      await page.waitForFunction(() => document.activeElement?.id === 'openSettings');
    } finally {
      await context.close();
    }
  }
});
