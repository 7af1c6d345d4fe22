// The account PIN inside the hosts, against stand-ins that record every
// call: the desktop program checks the PIN natively whatever its platform
// name, the Android host's phone security opens the card with the fixed
// prompt, and its display bridge keeps one PIN session across its windows.
// The page has a saved session and that account's cached PIN row and no cloud
// settings, so the card opens offline with the cached row.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pbkdf2Sync } from 'node:crypto';

import { enterLockCard, lockCardShows, unlocked } from '../helpers/lock-page.mjs';
import { at, usePilvo } from '../helpers/pilvo-page.mjs';

const harness = usePilvo();
const NOW = at('2026-12-15 09:00');
const USER = '2b7e1516-28ae-4d2a-a6ab-f7158809cf4f';
const PIN = '582046';
const SALT = Buffer.alloc(16, 9);
const ROW = {
  payload: { version: 2, salt: SALT.toString('base64'), hash: pbkdf2Sync(PIN, SALT, 310000, 32, 'sha256').toString('base64'), iterations: 310000 },
  revision: 4,
};
const STORAGE = {
  'pilvo-cloud-session': JSON.stringify({ access_token: 'token', refresh_token: 'refresh', expires_at: 4102444800, user: { id: USER, email: 'sari@contoh.id' } }),
  [`pilvo-account-pin:${USER}`]: JSON.stringify(ROW),
};

// Stand-ins for the hosts, set up before the page's own scripts. `shell`:
// { platform, verify ('match', 'mismatch' or a rejection text), phone
// (status answer), authenticate (answer) }; `display`: { active }. Every call lands in window.hostCalls.
function installHosts({ shell, display }) {
  const calls = [];
  window.hostCalls = calls;
  if (shell) {
    window.__PILVO_SHELL__ = Object.freeze({
      invoke(command, args) {
        // The companion relay publishes on its own; the locks are what is looked at here.
        if (command === 'native_companion_update') return Promise.resolve(null);
        calls.push(args === undefined ? [command] : [command, args]);
        if (command === 'native_platform') return Promise.resolve(shell.platform);
        if (command === 'native_verify_pin') {
          if (shell.verify === 'match') return Promise.resolve(true);
          if (shell.verify === 'mismatch') return Promise.resolve(false);
          return Promise.reject(shell.verify);
        }
        if (command === 'device_auth_status') return Promise.resolve(shell.phone);
        if (command === 'device_auth_authenticate') return Promise.resolve(shell.authenticate);
        return Promise.resolve(null);
      },
      listen: () => Promise.resolve(() => {}),
    });
  }
  if (display) {
    window.PilvoNativeDisplay = {
      pinUnlocked: (id) => calls.push(['pinUnlocked', id]),
      pinSessionActive: (id) => {
        calls.push(['pinSessionActive', id]);
        return display.active;
      },
      pinSessionClear: () => calls.push(['pinSessionClear']),
    };
  }
}

function open(hosts, storage = {}) {
  return harness.open({ now: NOW, storage: { ...STORAGE, ...storage }, initScript: `(${installHosts})(${JSON.stringify(hosts)})` });
}

const hostCalls = (page) => page.evaluate(() => window.hostCalls.filter(([name]) => name !== 'native_platform'));
const CARD = 'accountPinScreen';
const pinCardShows = (page) => lockCardShows(page, CARD, 'Buka Pilvo');
const enter = (page, pin) => enterLockCard(page, CARD, { current: pin });

test('inside the desktop program, whatever its platform name, the PIN is checked by native_verify_pin', async () => {
  const cases = [
    { platform: 'windows', verify: 'match', message: null, unlocked: true },
    { platform: 'linux', verify: 'match', message: null, unlocked: true },
    { platform: 'linux', verify: 'mismatch', message: 'PIN belum tepat.', unlocked: false },
    { platform: 'linux', verify: 'Data PIN tidak valid', message: 'Data PIN tidak valid', unlocked: false },
  ];
  for (const c of cases) {
    const name = `${c.platform}, ${c.verify}`;
    const { context, page, errors } = await open({ shell: { platform: c.platform, verify: c.verify } });
    try {
      await pinCardShows(page);
      const shown = await enter(page, '111111');
      assert.deepEqual([shown.message, shown.lock], [c.message, c.unlocked ? null : 'active'], name);
      const { salt, hash, iterations } = ROW.payload;
      assert.deepEqual(await hostCalls(page), [['native_verify_pin', { pin: '111111', salt, hash, iterations }]], name);
      assert.deepEqual(errors.map(String), [], name);
    } finally {
      await context.close();
    }
  }
});

test('in the Android host, phone security opens the card at once with the fixed prompt; the PIN is derived in the page', async () => {
  const prompt = {
    reason: 'Buka Pilvo', title: 'Buka Pilvo', subtitle: 'Verifikasi dengan keamanan ponsel', allowDeviceCredential: true, confirmationRequired: false,
  };
  const chosen = { [`pilvo-account-pin-device:${USER}`]: '1' };
  const shell = { platform: 'android', phone: { isAvailable: true } };

  // Chosen on this device and available: asked at once; success opens the interface and tells the host.
  let { context, page } = await open({ shell: { ...shell, authenticate: true }, display: { active: false } }, chosen);
  try {
    await unlocked(page);
    assert.deepEqual(await hostCalls(page), [
      ['pinSessionActive', USER], ['device_auth_status'], ['device_auth_authenticate', prompt], ['pinUnlocked', USER],
    ]);
  } finally {
    await context.close();
  }

  // Refused: the card says so and offers the button; the PIN still opens, checked in the page.
  ({ context, page } = await open({ shell: { ...shell, authenticate: false }, display: { active: false } }, chosen));
  try {
    await page.waitForFunction(() => document.querySelector('#accountPinScreen .lock-message')?.textContent === 'Verifikasi perangkat gagal. Masukkan PIN akun.');
    assert.deepEqual(await page.$$eval('#accountPinScreen .lock-links button:not([hidden])', (buttons) => buttons.map((b) => b.textContent)),
      ['Lupa PIN?', 'Gunakan keamanan ponsel']);
    assert.equal((await enter(page, '000000')).message, 'PIN belum tepat.');
    await enter(page, PIN);
    await unlocked(page);
    assert.ok(!(await hostCalls(page)).some(([name]) => name === 'native_verify_pin'));
  } finally {
    await context.close();
  }

  // Not chosen on this device: no button, nothing asked of the phone.
  ({ context, page } = await open({ shell: { ...shell, authenticate: true } }));
  try {
    await pinCardShows(page);
    assert.deepEqual(await page.$$eval('#accountPinScreen .lock-links button:not([hidden])', (buttons) => buttons.map((b) => b.textContent)), ['Lupa PIN?']);
    assert.ok(!(await hostCalls(page)).some(([name]) => name === 'device_auth_authenticate'));
  } finally {
    await context.close();
  }
});

test('a PIN session the Android host still holds opens without the card; "Kunci sekarang" ends it there too', async () => {
  const { context, page } = await open({ display: { active: true } });
  try {
    assert.equal(await page.getAttribute('html', 'data-app-lock'), null);
    assert.equal(await page.evaluate((id) => sessionStorage.getItem(`pilvo-account-pin-unlocked:${id}`), USER), '1');
    await page.click('#openSettings');
    await page.click('#settings-tab-account');
    await page.click('[data-account-pin="lock"]');
    await pinCardShows(page);
    assert.deepEqual(await hostCalls(page), [['pinSessionActive', USER], ['pinSessionClear']]);
    await enter(page, PIN);
    await unlocked(page);
    assert.deepEqual((await hostCalls(page)).at(-1), ['pinUnlocked', USER]);
  } finally {
    await context.close();
  }
});
