// The Android host's settings block in the real page in Chromium, with a
// stand-in display bridge: the floating companion's status texts, the
// permission retries on the page clock, the calls each control makes, the
// theme handed to the host, and an older host without the floating companion.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { at, usePilvo } from '../helpers/pilvo-page.mjs';

const harness = usePilvo();
const NOW = at('2026-12-15 09:00');

const CONTROLS = ['floatingToggle', 'floatingStyle', 'floatingAutoHide', 'floatingHideDelay', 'showFloatingPilvo', 'hideFloatingPilvo', 'chargingSettings'];

// `floating`: whether the host offers the floating companion; `voice`: whether
// it injects the voice bridge too. The status the host answers is
// `window.floatingAnswer` ('throw' makes it fail); `window.floatingFails`
// makes `floating` throw.
function installHost({ floating, voice }) {
  window.displayCalls = [];
  window.statusReads = 0;
  window.floatingAnswer = '';
  const record = (name) => (...args) => { window.displayCalls.push([name, ...args]); };
  window.PilvoNativeDisplay = {
    companionAvailable: () => floating,
    floatingStatus: () => {
      window.statusReads += 1;
      if (window.floatingAnswer === 'throw') throw new Error('host');
      return window.floatingAnswer;
    },
    floating: (on) => {
      if (window.floatingFails) throw new Error('host');
      window.displayCalls.push(['floating', on]);
    },
    floatingOptions: record('floatingOptions'),
    floatingDelay: record('floatingDelay'),
    backgroundSettings: record('backgroundSettings'),
    notificationSettings: record('notificationSettings'),
    chargingSettings: record('chargingSettings'),
    theme: record('theme'),
    setPopupTheme: record('setPopupTheme'),
  };
  if (voice) window.PilvoNativeVoice = { start() {}, stop() {}, abort() {} };
}

async function open(host) {
  const opened = await harness.open({ now: NOW, initScript: host ? { content: `(${installHost})(${JSON.stringify(host)})` } : null });
  if (host) await opened.page.waitForFunction(() => document.getElementById('androidCompanionStatus').textContent !== '');
  return opened;
}

const taken = (page) => page.evaluate(() => window.displayCalls.splice(0));
const statusText = (page) => page.textContent('#androidCompanionStatus');

// Sets the host's status answer and refreshes as the window's focus does.
async function answer(page, value) {
  await page.evaluate((text) => { window.floatingAnswer = text; dispatchEvent(new Event('focus')); }, value);
}

const controlsShown = (page) => page.evaluate(() => {
  const byId = (id) => document.getElementById(id);
  const notification = [...document.querySelectorAll('#floatingPilvoSettings button')].find((button) => button.textContent === 'Izin notifikasi Android');
  return {
    toggle: byId('floatingToggle').getAttribute('aria-checked'),
    style: byId('floatingStyle').value,
    autoHide: byId('floatingAutoHide').getAttribute('aria-checked'),
    delay: byId('floatingHideDelay').value,
    delayDisabled: byId('floatingHideDelay').disabled,
    notificationButton: !notification.hidden,
  };
});

test('the status the host answers sets the controls and the status line', async () => {
  const { context, page, errors } = await open({ floating: true, voice: true });
  assert.deepEqual(await page.evaluate(() => {
    const panel = document.getElementById('settings-panel-appearance');
    const block = document.getElementById('floatingPilvoSettings');
    return [
      panel.querySelector('.settings-heading').nextElementSibling === block,
      block.contains(document.getElementById('androidCompanionStatus')),
      [...block.querySelectorAll('button')].map((button) => button.textContent).filter((text) => text.includes('Android')),
    ];
  }), [true, true, ['Pengaturan baterai Android', 'Izin notifikasi Android']], 'the floating block heads the panel');
  assert.equal(await statusText(page), 'Aktifkan izin tampil di atas aplikasi lain pada Pengaturan Android.', 'no status at start');
  assert.deepEqual(await page.evaluate((ids) => ids.filter((id) => document.getElementById(id).disabled), CONTROLS),
    ['floatingHideDelay'], 'the delay waits for auto-hide');

  const cases = [
    ['{"active":true,"style":"face","autoHide":true,"hideDelay":10}', 'Pilvo mengambang aktif.',
      { toggle: 'true', style: 'face', autoHide: 'true', delay: '10', delayDisabled: false, notificationButton: false }],
    ['{"active":true,"notification":false,"autoHide":false,"hideDelay":30}', 'Pilvo mengambang aktif. Izinkan notifikasi Android agar status layanan terlihat.',
      { toggle: 'true', style: 'face', autoHide: 'false', delay: '30', delayDisabled: true, notificationButton: true }],
    ['{"enabled":true,"active":false,"style":"bubble","notification":true}', 'Izin tampil di atas aplikasi lain diperlukan.',
      { toggle: 'true', style: 'bubble', autoHide: 'false', delay: '30', delayDisabled: true, notificationButton: false }],
    ['{"enabled":false,"active":false,"style":"unknown","autoHide":"yes"}', 'Pendamping nonaktif.',
      { toggle: 'false', style: 'bubble', autoHide: 'false', delay: '30', delayDisabled: true, notificationButton: false }],
    ['null', 'Aktifkan izin tampil di atas aplikasi lain pada Pengaturan Android.', null],
    ['{"active":', 'Tombol mengambang belum dapat dibuka. Coba lagi.', null],
    ['[true]', 'Tombol mengambang belum dapat dibuka. Coba lagi.', null],
    ['throw', 'Tombol mengambang belum dapat dibuka. Coba lagi.', null],
  ];
  for (const [status, text, controls] of cases) {
    await answer(page, status);
    assert.equal(await statusText(page), text, status);
    if (controls) assert.deepEqual(await controlsShown(page), controls, status);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('a granted permission is read again every 250 ms until the button shows, twelve times at most', async () => {
  const { context, page, errors } = await open({ floating: true, voice: true });
  const reads = () => page.evaluate(() => window.statusReads);
  const waiting = '{"enabled":true,"active":false,"permission":true}';

  await answer(page, waiting);
  const first = await reads();
  assert.equal(await statusText(page), 'Membuka Pilvo mengambang…');
  await page.clock.runFor(249);
  assert.equal(await reads(), first, 'not before 250 ms');
  await page.clock.runFor(250 * 12);
  assert.equal(await reads(), first + 12);
  assert.equal(await statusText(page), 'Tombol belum muncul. Matikan lalu aktifkan kembali.');
  await page.clock.runFor(1000);
  assert.equal(await reads(), first + 12, 'no read after giving up');

  // Opening again starts a new round, which ends as soon as the button shows.
  await page.evaluate(() => document.getElementById('showFloatingPilvo').click());
  assert.equal(await statusText(page), 'Membuka Pilvo mengambang…');
  await page.clock.runFor(250 * 2);
  await page.evaluate(() => { window.floatingAnswer = '{"active":true}'; });
  await page.clock.runFor(250);
  assert.equal(await statusText(page), 'Pilvo mengambang aktif.');
  const settled = await reads();
  await page.clock.runFor(1000);
  assert.equal(await reads(), settled);

  // A hidden page drops its pending read; coming back reads at once.
  await answer(page, waiting);
  const visibility = (state) => page.evaluate((value) => {
    Object.defineProperty(document, 'visibilityState', { value, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, state);
  await visibility('hidden');
  const hidden = await reads();
  await page.clock.runFor(1000);
  assert.equal(await reads(), hidden, 'no read while hidden');
  await visibility('visible');
  assert.equal(await reads(), hidden + 1);
  assert.deepEqual(errors, []);
  await context.close();
});

test('each control calls the host with its arguments', async () => {
  const { context, page, errors } = await open({ floating: true, voice: true });
  await answer(page, '{"active":false,"enabled":false,"style":"robot","autoHide":false,"hideDelay":5}');
  await page.evaluate(() => document.getElementById('settingsDialog').showModal());
  await taken(page);
  const chooseStyle = () => page.selectOption('#floatingStyle', 'bubble');

  const cases = [
    ['the switch, off', () => page.click('#floatingToggle'), [['floating', true]], 'Pendamping nonaktif.'],
    ['the switch, on', async () => {
      await answer(page, '{"active":true}');
      await page.click('#floatingToggle');
    }, [['floating', false]], 'Pilvo mengambang ditutup.'],
    ['show', () => page.click('#showFloatingPilvo'), [['floating', true]], 'Pilvo mengambang aktif.'],
    ['hide', () => page.click('#hideFloatingPilvo'), [['floating', false]], 'Pilvo mengambang ditutup.'],
    ['a style', chooseStyle, [['floatingOptions', 'bubble', false], ['floatingDelay', 5]], null],
    ['the auto-hide switch', () => page.click('#floatingAutoHide'), [['floatingOptions', 'bubble', true], ['floatingDelay', 5]], null],
    ['a delay', () => page.selectOption('#floatingHideDelay', '30'), [['floatingOptions', 'bubble', true], ['floatingDelay', 30]], null],
    ['charging', () => page.click('#chargingSettings'), [['chargingSettings']], null],
    ['battery', () => page.click('text=Pengaturan baterai Android'), [['backgroundSettings']], null],
  ];
  for (const [name, act, calls, text] of cases) {
    await act();
    assert.deepEqual((await taken(page)).filter(([call]) => !['theme', 'setPopupTheme'].includes(call)), calls, name);
    if (text) assert.equal(await statusText(page), text, name);
  }
  assert.equal(await page.getAttribute('#floatingToggle', 'aria-checked'), 'false', 'closing turns the switch off');

  await answer(page, '{"active":true,"notification":false}');
  await page.click('text=Izin notifikasi Android');
  assert.deepEqual(await taken(page), [['notificationSettings']]);

  await page.evaluate(() => { window.floatingFails = true; });
  await page.click('#showFloatingPilvo');
  assert.equal(await statusText(page), 'Tombol mengambang belum dapat dibuka. Coba lagi.', 'the host could not open it');
  assert.deepEqual(errors, []);
  await context.close();
});

test('the brand colour and dark themes reach the host', async () => {
  const { context, page, errors } = await open({ floating: true, voice: false });
  const brand = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--brand').trim());
  assert.deepEqual((await taken(page)).filter(([call]) => call === 'theme' || call === 'setPopupTheme'),
    [['theme', brand], ['setPopupTheme', false]], 'at start');

  const cases = [
    [{ theme: 'graphite' }, [['theme', brand], ['setPopupTheme', true]]],
    [{ theme: 'studio', style: '--brand: #12ab9F' }, [['theme', '#12ab9F'], ['setPopupTheme', true]]],
    [{ theme: 'daylight', style: '--brand: rgb(1, 2, 3)' }, [['setPopupTheme', false]]],
    [{ theme: 'cosmic', style: '--brand: #abc' }, [['setPopupTheme', true]]],
  ];
  for (const [{ theme, style = '' }, calls] of cases) {
    await page.evaluate(([name, css]) => {
      document.documentElement.setAttribute('style', css);
      document.documentElement.dataset.theme = name;
    }, [theme, style]);
    const heard = await taken(page);
    assert.deepEqual(heard.slice(-calls.length), calls, `${theme} ${style}`);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('a host without the floating companion explains why and keeps the controls off', async () => {
  const cases = [
    [{ floating: false, voice: true }, 'APK ini belum mendukung mode meja dan tombol mengambang. Pasang APK yang diperbarui.'],
    [{ floating: false, voice: false }, 'Pratinjau tersedia di sini. Pengaktifan saat dicas dan tombol mengambang memerlukan APK Android terbaru.'],
  ];
  for (const [host, text] of cases) {
    const { context, page, errors } = await open(host);
    assert.deepEqual(await page.evaluate((ids) => ({
      status: document.getElementById('androidCompanionStatus').textContent,
      blockShown: !document.getElementById('androidCompanionSettings').hidden,
      floatingShown: !document.getElementById('floatingPilvoSettings').hidden,
      chargingShown: !document.getElementById('androidChargingSettings').hidden,
      enabled: ids.filter((id) => !document.getElementById(id).disabled),
      calls: window.displayCalls,
      reads: window.statusReads,
    }), CONTROLS), { status: text, blockShown: true, floatingShown: false, chargingShown: false, enabled: [], calls: [], reads: 0 }, JSON.stringify(host));
    assert.deepEqual(errors, []);
    await context.close();
  }

  const browser = await open(null);
  assert.deepEqual(await browser.page.evaluate((ids) => [
    document.getElementById('androidCompanionSettings').hidden,
    ids.filter((id) => !document.getElementById(id).disabled),
  ], CONTROLS), [true, []], 'a plain browser shows nothing of it');
  await browser.context.close();
});

test('a display error from the host is written to the status line', async () => {
  for (const host of [{ floating: true, voice: true }, { floating: false, voice: true }]) {
    const { context, page, errors } = await open(host);
    await page.evaluate(() => {
      const status = document.getElementById('androidCompanionStatus');
      status.hidden = true;
      dispatchEvent(new CustomEvent('pilvo:display-error', { detail: { message: 'Layanan mengambang berhenti.' } }));
    });
    assert.deepEqual(await page.evaluate(() => {
      const status = document.getElementById('androidCompanionStatus');
      return [status.textContent, status.hidden];
    }), ['Layanan mengambang berhenti.', false], JSON.stringify(host));
    assert.deepEqual(errors, []);
    await context.close();
  }
});
