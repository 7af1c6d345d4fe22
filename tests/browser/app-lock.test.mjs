// The device lock in Chromium on a page without an account: set up from the
// settings, asked at the next start before anything shows, changed, locked
// again, disabled; the lock-out on a controlled clock; stored records that do
// not count as a lock or never open; and the card keeping the keyboard.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { enterLockCard, lockCardShows, lockCardState, unlocked } from '../helpers/lock-page.mjs';
import { at, storedItems, usePilvo } from '../helpers/pilvo-page.mjs';

const harness = usePilvo();
const NOW = at('2026-12-15 09:00');
const PASSWORD = 'kunci-rahasia';

const open = (options = {}) => harness.open({ now: NOW, ...options });

const CARD = 'appLockScreen';
const card = (page) => lockCardState(page, CARD);
const cardOpen = (page, title) => lockCardShows(page, CARD, title);
// Fills the card by field name, submits and answers what it shows then.
const submit = (page, values) => enterLockCard(page, CARD, values);
const record = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('pilvo-app-lock-v1')));
const settingsStatus = (page) => page.textContent('#appLockStatus');

async function settingsMode(page, mode) {
  if (!(await page.evaluate(() => document.getElementById('settingsDialog').open))) {
    await page.click('#openSettings');
    await page.click('#settings-tab-account');
  }
  await page.click(`[data-app-lock-mode="${mode}"]`);
}

// A reload with the lock set: start-up waits for the card.
async function reloadLocked(page) {
  await page.reload();
  await cardOpen(page, 'Buka Pilvo');
}

test('the device lock is set up, asked before anything shows at the next start, changed, locked again and disabled', async () => {
  const { context, page, errors } = await open();
  try {
    await page.evaluate(async () => {
      const db = await import('/db.js');
      await db.saveItem(db.createItem({ type: 'todo', title: 'catatan rahasia' }));
    });
    await page.click('#openSettings');
    await page.click('#settings-tab-account');
    assert.equal(await settingsStatus(page), 'Belum aktif di perangkat ini.');
    await settingsMode(page, 'setup');
    assert.deepEqual(await card(page), {
      open: true, title: 'Buat kunci aplikasi', description: 'Kunci ini berlaku pada perangkat ini. Data lokal tidak dihapus.',
      fields: ['next', 'repeat'], cancel: true, actions: [], submit: 'Aktifkan kunci', submitEnabled: true, message: null, lock: 'active',
    });
    assert.equal((await submit(page, { next: 'pendek', repeat: 'pendek' })).message, 'Gunakan minimal 8 karakter.');
    assert.equal((await submit(page, { next: PASSWORD, repeat: `${PASSWORD}!` })).message, 'Konfirmasi kata sandi belum sama.');
    await submit(page, { next: PASSWORD, repeat: PASSWORD });
    await unlocked(page);
    const made = await record(page);
    assert.deepEqual(Object.keys(made).sort(), ['device', 'hash', 'iterations', 'salt', 'version']);
    assert.deepEqual([made.version, made.iterations, made.device, made.salt.length, made.hash.length], [1, 310000, false, 24, 44]);
    assert.equal(JSON.stringify(made).includes(PASSWORD), false);
    assert.equal(await settingsStatus(page), 'Aktif di perangkat ini.');

    await reloadLocked(page);
    const first = await card(page);
    assert.deepEqual([first.lock, first.cancel, first.fields, first.description], ['active', false, ['current'], 'Masukkan kata sandi aplikasi untuk melanjutkan.']);
    // Start-up waits for the lock; nothing of the interface shows or was read.
    assert.equal(await page.evaluate(() => window.__PILVO_APP_READY ?? null), null);
    assert.equal(await page.isVisible('#workspace'), false);
    await page.keyboard.press('Escape');
    assert.equal((await card(page)).open, true);
    assert.equal((await submit(page, { current: 'salah-sekali' })).message, 'Kata sandi belum tepat.');
    await page.evaluate(() => document.addEventListener('pilvo:unlocked', () => { window.unlockedAtStart = true; }));
    await submit(page, { current: PASSWORD });
    await page.waitForFunction(() => window.__PILVO_APP_READY === true);
    assert.equal(await page.evaluate(() => window.unlockedAtStart), true);
    assert.equal(await page.isVisible('#workspace'), true);
    assert.deepEqual((await storedItems(page)).map((item) => item.title), ['catatan rahasia']);

    await settingsMode(page, 'change');
    assert.deepEqual((await card(page)).fields, ['current', 'next', 'repeat']);
    assert.equal((await submit(page, { current: 'salah-sekali', next: 'kunci-baru-1', repeat: 'kunci-baru-1' })).message, 'Kata sandi belum tepat.');
    await submit(page, { current: PASSWORD, next: 'kunci-baru-1', repeat: 'kunci-baru-1' });
    await unlocked(page);
    assert.notEqual((await record(page)).salt, made.salt);

    await settingsMode(page, 'unlock');
    await cardOpen(page, 'Buka Pilvo');
    await page.keyboard.press('Escape');
    assert.equal((await card(page)).open, true);
    assert.equal((await submit(page, { current: PASSWORD })).message, 'Kata sandi belum tepat.');
    await submit(page, { current: 'kunci-baru-1' });
    await unlocked(page);

    await settingsMode(page, 'disable');
    await cardOpen(page, 'Matikan kunci');
    // Escape backs out of every mode but unlock.
    await page.keyboard.press('Escape');
    await unlocked(page);
    assert.notEqual(await record(page), null);
    await settingsMode(page, 'disable');
    await submit(page, { current: 'kunci-baru-1' });
    await unlocked(page);
    assert.equal(await record(page), null);
    assert.equal(await settingsStatus(page), 'Belum aktif di perangkat ini.');
    await page.reload();
    await page.waitForFunction(() => window.__PILVO_APP_READY === true);
    assert.equal(await page.getAttribute('html', 'data-app-lock'), null);
    assert.deepEqual(errors.map(String), []);
  } finally {
    await context.close();
  }
});

test('five wrong passwords disable the card for 30 seconds; then the count starts again', async () => {
  const { context, page } = await open();
  try {
    await settingsMode(page, 'setup');
    await submit(page, { next: PASSWORD, repeat: PASSWORD });
    await reloadLocked(page);
    for (let attempt = 1; attempt <= 4; attempt += 1) {
      assert.equal((await submit(page, { current: 'bukan-ini' })).message, 'Kata sandi belum tepat.', `attempt ${attempt}`);
    }
    let shown = await submit(page, { current: 'bukan-ini' });
    assert.deepEqual([shown.message, shown.submitEnabled], ['Terlalu banyak percobaan. Tunggu 30 detik.', false]);
    // Enter in the field does nothing while the card is locked out.
    await page.fill('#appLockScreen-current', PASSWORD);
    await page.press('#appLockScreen-current', 'Enter');
    await page.clock.runFor(29_000);
    assert.equal((await card(page)).open, true);
    assert.equal((await card(page)).submitEnabled, false);
    await page.clock.runFor(1_000);
    shown = await card(page);
    assert.deepEqual([shown.message, shown.submitEnabled], [null, true]);
    for (let attempt = 1; attempt <= 4; attempt += 1) {
      assert.equal((await submit(page, { current: 'bukan-ini' })).message, 'Kata sandi belum tepat.', `attempt ${attempt} after the wait`);
    }
    await submit(page, { current: PASSWORD });
    await page.waitForFunction(() => window.__PILVO_APP_READY === true);
  } finally {
    await context.close();
  }
});

test('stored records that are not a lock leave the page open; a hash of another length never opens', async () => {
  const hash = (bytes) => Buffer.alloc(bytes, 3).toString('base64');
  const salt = Buffer.alloc(16, 5).toString('base64');
  const cases = [
    { name: 'version 2', lock: { version: 2, salt, hash: hash(32), iterations: 310000 }, locked: false },
    { name: 'no salt', lock: { version: 1, hash: hash(32), iterations: 310000 }, locked: false },
    { name: 'not JSON', text: '{"version":1', locked: false },
    { name: 'a hash of 31 bytes', lock: { version: 1, salt, hash: hash(31), iterations: 310000 }, locked: true },
  ];
  for (const c of cases) {
    const text = c.text ?? JSON.stringify(c.lock);
    const { context, page } = await open(c.locked ? {} : { storage: { 'pilvo-app-lock-v1': text } });
    try {
      if (c.locked) {
        await page.evaluate((value) => localStorage.setItem('pilvo-app-lock-v1', value), text);
        await reloadLocked(page);
        assert.equal((await submit(page, { current: PASSWORD })).message, 'Kata sandi belum tepat.', c.name);
      } else {
        assert.equal(await page.getAttribute('html', 'data-app-lock'), null, c.name);
      }
    } finally {
      await context.close();
    }
  }
});

test('a session that ends while start-up still waits for the host does not skip the device lock', async () => {
  const { context, page } = await open();
  try {
    await settingsMode(page, 'setup');
    await submit(page, { next: PASSWORD, repeat: PASSWORD });
    await unlocked(page);
    await page.evaluate(async () => {
      const db = await import('/db.js');
      await db.saveItem(db.createItem({ type: 'todo', title: 'catatan perangkat' }));
    });
    // At the next start an account is signed in, and the host takes its time to name its platform.
    await context.addInitScript(() => {
      let answer;
      const platform = new Promise((resolve) => {
        answer = resolve;
      });
      window.answerPlatform = () => answer(null);
      window.__PILVO_SHELL__ = Object.freeze({
        invoke: (command) => (command === 'native_platform' ? platform : Promise.resolve(null)),
        listen: () => Promise.resolve(() => {}),
      });
    });
    await page.evaluate(() => localStorage.setItem('pilvo-cloud-session', JSON.stringify({
      access_token: 'token', refresh_token: 'refresh', expires_at: 4102444800, user: { id: '5d1c2b7e-8f0a-4c3e-9b6d-2a4f6e8c0b1d', email: 'sari@contoh.id' },
    })));
    await page.reload();
    // The account PIN has taken over, so the device lock is waiting for the host too.
    await page.waitForFunction(() => document.getElementById('accountPinScreen').open);
    // The page's own cloud module, as the page imports it.
    await page.evaluate(async () => (await import(`/cloud.js${new URL(document.querySelector('script[type="module"]').src).search}`)).signOut());
    await page.evaluate(() => window.answerPlatform());
    // Start-up either finishes or waits for the lock; only the second is right.
    await page.waitForFunction(() => window.__PILVO_APP_READY === true || document.getElementById('appLockScreen').open);
    assert.equal(await page.evaluate(() => window.__PILVO_APP_READY ?? null), null);
    assert.equal((await card(page)).title, 'Buka Pilvo');
    assert.equal(await page.evaluate(() => document.getElementById('accountPinScreen').open), false);
    assert.equal(await page.isVisible('#workspace'), false);
    await submit(page, { current: PASSWORD });
    await page.waitForFunction(() => window.__PILVO_APP_READY === true);
    assert.deepEqual((await storedItems(page)).map((item) => item.title), ['catatan perangkat']);
  } finally {
    await context.close();
  }
});

test('Tab and Shift+Tab stay among the card\'s controls', async () => {
  const { context, page } = await open();
  try {
    await settingsMode(page, 'setup');
    await submit(page, { next: PASSWORD, repeat: PASSWORD });
    await unlocked(page);
    await settingsMode(page, 'change');
    await page.waitForFunction(() => document.activeElement?.id === 'appLockScreen-current');
    const order = [];
    for (let step = 0; step < 6; step += 1) {
      await page.keyboard.press('Tab');
      order.push(await page.evaluate(() => document.activeElement.id || document.activeElement.dataset.lockAction || document.activeElement.className));
    }
    assert.deepEqual(order, ['appLockScreen-next', 'appLockScreen-repeat', 'cancel', 'appLockScreen-submit', 'appLockScreen-current', 'appLockScreen-next']);
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'appLockScreen-submit');
  } finally {
    await context.close();
  }
});
