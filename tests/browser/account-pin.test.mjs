// The account PIN in Chromium against `pilvo cloud-dev`: setup on a new
// account, unlock in another browsing session, change, recovery with the
// account password, the lock-out on a controlled clock, offline with and
// without the cached row, two devices creating the first PIN at once, and the
// two rules every lock keeps: the device lock is asked when a session ends,
// and nothing is processed or answered behind a lock.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import {
  ACCOUNT_PASSWORD as PASSWORD, PIN_CARD, accountMaker, callPage, cloudStage, createPin, devicesOn, pinCard, pinCardSettled, pinCardState,
  shownItems, submitPinCard, unlockPin, unlocked,
} from '../helpers/cloud-page.mjs';
import { enterLockCard, submitLockCard } from '../helpers/lock-page.mjs';

const PIN_ID = '00000000-0000-4000-8000-000000000001';
const stage = cloudStage();
const newAccount = accountMaker(stage);

async function serverPin(email) {
  const token = (await stage.api.signIn(email, PASSWORD)).json.access_token;
  return (await stage.api.readPin(token)).json[0] ?? null;
}

const withDevices = devicesOn(stage);

const signIn = (page, account) => callPage(page, 'cloud', 'signIn', account.email, PASSWORD);

const addItem = (page, fields) => page.evaluate(async ([f]) => {
  const db = await import(`/db.js${new URL(document.querySelector('script[type="module"]').src).search}`);
  return (await db.saveItem(db.createItem({ type: 'todo', ...f }))).id;
}, [fields]);

// Submits the card and answers what it shows then.
const enter = (page, values) => enterLockCard(page, PIN_CARD, values);

const workspaceShown = (page) => page.isVisible('#workspace');

async function openAccountTab(page) {
  await page.click('#openSettings');
  await page.click('#settings-tab-account');
}

// A new browsing session on the same device: the saved session and the cached row stay, the unlocked flag goes.
async function newBrowsingSession(page) {
  await page.evaluate(() => sessionStorage.clear());
  await page.reload();
}

describe('the account PIN card', () => {
  test('a new account makes its PIN before anything shows; the cloud keeps only the hash record; another session asks for it', () => withDevices(2, async (first, second) => {
    const account = await newAccount();
    const bodies = [];
    first.page.on('request', (request) => bodies.push(request.postData() ?? ''));
    await signIn(first.page, account);
    await pinCard(first.page, 'Buat PIN akun');
    assert.deepEqual(await pinCardState(first.page), {
      open: true, title: 'Buat PIN akun', description: 'PIN ini akan dipakai pada semua perangkat yang masuk ke akunmu.', message: null,
      submit: 'Simpan PIN', submitEnabled: true, fields: ['next', 'repeat'], cancel: false, actions: [], lock: 'active',
    });
    assert.equal(await workspaceShown(first.page), false);
    // Escape and the cancel gesture do nothing while the account is locked.
    await first.page.keyboard.press('Escape');
    assert.equal((await pinCardState(first.page)).open, true);

    await first.page.fill('#accountPinScreen-next', '12345');
    await first.page.click('#accountPinScreen-submit');
    assert.equal((await pinCardState(first.page)).message, 'Gunakan enam angka untuk PIN.');
    assert.equal((await enter(first.page, { next: '482913', repeat: '482931' })).message, 'Konfirmasi PIN belum sama.');
    await submitPinCard(first.page, { next: '482913', repeat: '482913' });
    await unlocked(first.page);
    assert.equal(await workspaceShown(first.page), true);

    const row = await serverPin(account.email);
    assert.equal(row.revision, 1);
    assert.deepEqual(Object.keys(row.payload).sort(), ['hash', 'iterations', 'salt', 'version']);
    assert.equal(row.payload.version, 2);
    assert.equal(row.payload.iterations, 310000);
    assert.equal(Buffer.from(row.payload.salt, 'base64').length, 16);
    assert.equal(Buffer.from(row.payload.hash, 'base64').length, 32);
    assert.ok(bodies.every((body) => !body.includes('482913')), 'the PIN never leaves the page');
    const stored = await first.page.evaluate((id) => ({
      flag: sessionStorage.getItem(`pilvo-account-pin-unlocked:${id}`),
      cache: JSON.parse(localStorage.getItem(`pilvo-account-pin:${id}`)),
      device: localStorage.getItem(`pilvo-account-pin-device:${id}`),
    }), account.id);
    assert.deepEqual(stored, { flag: '1', cache: { payload: row.payload, revision: 1 }, device: '0' });

    // A reload in the same browsing session does not ask again.
    await first.page.reload();
    await first.page.waitForFunction(() => window.__PILVO_APP_READY === true);
    assert.equal(await first.page.getAttribute('html', 'data-app-lock'), null);

    // Another device asks for the PIN of the account; a wrong one is told and the card stays.
    const mine = await addItem(first.page, { title: 'catatan akun' });
    assert.equal(await callPage(first.page, 'cloud', 'syncNow'), true);
    await signIn(second.page, account);
    await pinCard(second.page, 'Buka Pilvo');
    assert.deepEqual((await pinCardState(second.page)).actions, ['Lupa PIN?']);
    // The card shows that it works before the slow derivation starts: it waits for a painted frame.
    await second.page.evaluate(() => {
      const derive = crypto.subtle.deriveBits.bind(crypto.subtle);
      window.derivations = 0;
      crypto.subtle.deriveBits = (...args) => {
        window.derivations += 1;
        return derive(...args);
      };
    });
    await second.page.fill('#accountPinScreen-current', '000000');
    await second.page.click('#accountPinScreen-submit');
    assert.deepEqual(await second.page.evaluate(() => ({
      progress: !document.querySelector('#accountPinScreen .lock-progress').hidden,
      submit: document.getElementById('accountPinScreen-submit').textContent,
      disabled: document.getElementById('accountPinScreen-submit').disabled,
      derivations: window.derivations,
    })), { progress: true, submit: 'Memeriksa PIN…', disabled: true, derivations: 0 });
    await second.page.clock.runFor(50);
    await pinCardSettled(second.page);
    assert.equal((await pinCardState(second.page)).message, 'PIN belum tepat.');
    assert.equal(await second.page.evaluate(() => window.derivations), 1);
    assert.equal(await workspaceShown(second.page), false);
    await submitPinCard(second.page, { current: '482913' });
    await unlocked(second.page);
    assert.deepEqual(Object.keys(await shownItems(second.page)), [mine]);
  }));

  test('changing the PIN from the settings, "Kunci sekarang", and a new PIN after the account password', () => withDevices(1, async ({ page }) => {
    const account = await newAccount();
    await signIn(page, account);
    await createPin(page, '111111');
    await openAccountTab(page);
    assert.equal(await page.isVisible('#appLockSettings'), false, 'the account PIN takes the device lock\'s place');
    await page.click('[data-account-pin="change"]');
    await pinCard(page, 'Ubah PIN akun');
    // Backing out of a change returns to the PIN, which is asked before the interface shows again.
    await page.keyboard.press('Escape');
    await pinCard(page, 'Buka Pilvo');
    assert.equal(await workspaceShown(page), false);
    await unlockPin(page, '111111');
    await page.click('[data-account-pin="change"]');
    await pinCard(page, 'Ubah PIN akun');
    assert.equal((await enter(page, { old: '999999', next: '222222', repeat: '222222' })).message, 'PIN lama belum tepat.');
    await submitPinCard(page, { old: '111111', next: '222222', repeat: '222222' });
    await unlocked(page);
    assert.equal((await serverPin(account.email)).revision, 2);

    await page.click('[data-account-pin="lock"]');
    await pinCard(page, 'Buka Pilvo');
    assert.equal(await page.evaluate((id) => sessionStorage.getItem(`pilvo-account-pin-unlocked:${id}`), account.id), null);
    await page.click('#accountPinScreen [data-lock-action="forgot"]');
    assert.deepEqual((await pinCardState(page)).fields, ['password', 'next', 'repeat']);
    // Backing out of recovery returns to the PIN, which is still asked.
    await page.keyboard.press('Escape');
    assert.equal((await pinCardState(page)).title, 'Buka Pilvo');
    await page.click('#accountPinScreen [data-lock-action="forgot"]');
    assert.equal((await enter(page, { password: 'bukan-sandinya', next: '333333', repeat: '333333' })).message, 'Kata sandi akun belum benar.');
    await submitPinCard(page, { password: PASSWORD, next: '333333', repeat: '333333' });
    await unlocked(page);
    assert.equal((await serverPin(account.email)).revision, 3);
    await page.click('[data-account-pin="lock"]');
    await unlockPin(page, '333333');
  }));

  test('five wrong entries lock the card for 30 seconds; the account password\'s check is not counted', () => withDevices(1, async ({ page }) => {
    const account = await newAccount();
    await signIn(page, account);
    await createPin(page, '246810');
    await newBrowsingSession(page);
    await pinCard(page, 'Buka Pilvo');
    for (let attempt = 1; attempt <= 4; attempt += 1) {
      assert.equal((await enter(page, { current: '000000' })).message, 'PIN belum tepat.', `attempt ${attempt}`);
    }
    // Wrong account passwords in recovery do not bring the lock-out closer.
    await page.click('#accountPinScreen [data-lock-action="forgot"]');
    for (let attempt = 1; attempt <= 3; attempt += 1) {
      assert.equal((await enter(page, { password: 'bukan-sandinya', next: '135790', repeat: '135790' })).message, 'Kata sandi akun belum benar.');
    }
    await page.click('#accountPinScreen [data-lock-action="cancel"]');
    let card = await enter(page, { current: '000000' });
    assert.deepEqual([card.message, card.submitEnabled], ['Terlalu banyak percobaan. Tunggu 30 detik.', false]);
    await page.clock.runFor(29_000);
    assert.equal((await pinCardState(page)).submitEnabled, false);
    await page.clock.runFor(1_000);
    card = await pinCardState(page);
    assert.deepEqual([card.message, card.submitEnabled], [null, true]);
    // The count starts again: four more wrong entries are only wrong.
    for (let attempt = 1; attempt <= 4; attempt += 1) {
      assert.equal((await enter(page, { current: '000000' })).message, 'PIN belum tepat.', `attempt ${attempt} after the wait`);
    }
    await submitPinCard(page, { current: '246810' });
    await unlocked(page);
  }));

  test('offline, the cached row opens with the PIN it holds; without a cached row the card waits for the cloud', () => withDevices(2, async (first, second) => {
    const account = await newAccount();
    await signIn(first.page, account);
    await createPin(first.page, '975310');
    const saved = await first.page.evaluate(() => localStorage.getItem('pilvo-cloud-session'));

    first.net.offline = true;
    await newBrowsingSession(first.page);
    await pinCard(first.page, 'Buka Pilvo');
    assert.equal((await pinCardState(first.page)).message, 'Offline: PIN yang terakhir tersimpan di perangkat ini dapat digunakan.');
    assert.equal((await enter(first.page, { current: '123456' })).message, 'PIN belum tepat.');
    await submitPinCard(first.page, { current: '975310' });
    await unlocked(first.page);

    // A device that never read the PIN row stays in loading, offering to try again.
    second.net.offline = true;
    await second.page.evaluate((session) => localStorage.setItem('pilvo-cloud-session', session), saved);
    await second.page.reload();
    await second.page.waitForFunction(() => document.querySelector('#accountPinScreen .lock-message:not([hidden])'));
    assert.deepEqual(await pinCardState(second.page), {
      open: true, title: 'Memeriksa PIN akun', description: 'Mengambil pengaturan kunci akun…',
      message: 'PIN akun belum dapat diperiksa. Sambungkan internet, lalu coba lagi.', submit: 'Coba lagi', submitEnabled: true, fields: [],
      cancel: false, actions: [], lock: 'active',
    });
    assert.equal(await workspaceShown(second.page), false);
    second.net.offline = false;
    await second.page.click('#accountPinScreen-submit');
    await unlockPin(second.page, '975310');
  }));

  test('two devices creating the first PIN at once: the second is refused and its card stays open', () => withDevices(2, async (first, second) => {
    const account = await newAccount();
    await signIn(first.page, account);
    await signIn(second.page, account);
    await pinCard(first.page, 'Buat PIN akun');
    await pinCard(second.page, 'Buat PIN akun');
    await createPin(first.page, '101010');
    const refused = await enter(second.page, { next: '202020', repeat: '202020' });
    assert.equal(refused.open, true);
    assert.equal(refused.message, 'PIN akun baru saja dibuat atau diubah di perangkat lain. Gunakan PIN tersebut.');
    assert.ok(second.net.requests.some((r) => r.method === 'POST' && r.path === '/rest/v1/rpc/apply_record_change'));
    // The card now asks for the PIN the first device made.
    await pinCard(second.page, 'Buka Pilvo');
    assert.equal((await enter(second.page, { current: '202020' })).message, 'PIN belum tepat.');
    await submitPinCard(second.page, { current: '101010' });
    await unlocked(second.page);
    const row = await serverPin(account.email);
    assert.equal(row.revision, 1);
    assert.equal(await first.page.evaluate((id) => JSON.parse(localStorage.getItem(`pilvo-account-pin:${id}`)).payload.hash, account.id), row.payload.hash);
  }));
});

describe('every lock keeps its data and its commands', () => {
  const DEVICE_PASSWORD = 'kunci-perangkat';

  // Sets the device lock up through its card in the settings.
  async function setUpDeviceLock(page) {
    await openAccountTab(page);
    await page.click('[data-app-lock-mode="setup"]');
    await submitLockCard(page, 'appLockScreen', { next: DEVICE_PASSWORD, repeat: DEVICE_PASSWORD });
    await unlocked(page);
    await page.keyboard.press('Escape');
  }

  test('a session that ends brings up the device lock before the device\'s own records show', () => withDevices(1, async ({ page, net }) => {
    const account = await newAccount();
    const own = await addItem(page, { title: 'catatan perangkat' });
    await setUpDeviceLock(page);
    // The account's session arrives saved, as from an earlier start: the device's records are not claimed.
    const session = (await stage.api.signIn(account.email, PASSWORD)).json;
    await page.evaluate((value) => localStorage.setItem('pilvo-cloud-session', JSON.stringify(value)), session);
    await page.reload();
    // Signed in at start: no device lock card; the account PIN decides.
    await createPin(page, '314159');
    assert.equal(await page.evaluate(() => document.getElementById('appLockScreen').open), false);
    assert.deepEqual(await shownItems(page), {});

    // The account is deleted elsewhere: its refresh token is refused at the next request.
    await page.evaluate(() => {
      const saved = JSON.parse(localStorage.getItem('pilvo-cloud-session'));
      localStorage.setItem('pilvo-cloud-session', JSON.stringify({ ...saved, expires_at: 1 }));
    });
    await page.reload();
    await page.waitForFunction(() => window.__PILVO_APP_READY === true);
    await unlocked(page);
    // Every state of the lock from here on, as the page sets it.
    await page.evaluate(() => {
      window.lockStates = [];
      new MutationObserver(() => window.lockStates.push(document.documentElement.getAttribute('data-app-lock')))
        .observe(document.documentElement, { attributes: true, attributeFilter: ['data-app-lock'] });
    });
    net.fail(400, (request, url) => url.search.includes('grant_type=refresh_token'));
    await callPage(page, 'cloud', 'syncNow');
    await page.waitForFunction(() => document.getElementById('appLockScreen').open);
    assert.equal(await page.evaluate(() => document.getElementById('accountPinScreen').open), false);
    assert.deepEqual(await page.evaluate(() => window.lockStates), ['active'], 'the interface never showed in between');
    assert.equal(await workspaceShown(page), false);
    assert.deepEqual(Object.keys(await shownItems(page)), [own]);

    await submitLockCard(page, 'appLockScreen', { current: DEVICE_PASSWORD });
    await unlocked(page);
    assert.equal(await workspaceShown(page), true);
  }));

  test('nothing is processed, stored or answered while a lock is shown; the sentence waits in the field', () => withDevices(1, async ({ page }) => {
    const account = await newAccount();
    await signIn(page, account);
    await createPin(page, '271828');
    await page.click('#openSettings');
    await page.click('#settings-tab-account');
    await page.click('[data-account-pin="lock"]');
    await pinCard(page, 'Buka Pilvo');
    // A relay (the companion, the host's popup) fills the command line and submits it.
    await page.evaluate(() => {
      const input = document.getElementById('commandInput');
      input.value = 'beli kopi 25 ribu';
      document.getElementById('commandForm').requestSubmit();
    });
    await page.clock.runFor(1_000);
    const behind = await page.evaluate(() => ({
      field: document.getElementById('commandInput').value,
      bubbles: document.querySelectorAll('#chatMessages .chat-message').length,
      draft: !document.getElementById('draftSection').hidden,
    }));
    assert.deepEqual(behind, { field: 'beli kopi 25 ribu', bubbles: 0, draft: false });
    assert.deepEqual(await shownItems(page), {});

    await unlockPin(page, '271828');
    await page.keyboard.press('Escape');
    await page.press('#commandInput', 'Enter');
    await page.waitForFunction(() => !document.getElementById('draftSection').hidden);
    assert.equal(await page.textContent('#draftType'), 'Pengeluaran');
  }));
});

test('the PIN row is read once per lock step and never with the records', () => withDevices(1, async ({ page, net }) => {
  const account = await newAccount();
  await signIn(page, account);
  await createPin(page);
  assert.equal(await callPage(page, 'cloud', 'syncNow'), true);
  const pinReads = net.requests.filter((r) => r.path.startsWith(`/rest/v1/user_records?id=eq.${PIN_ID}`));
  assert.equal(pinReads.length, 1);
  assert.ok(net.requests.filter((r) => r.path.startsWith('/rest/v1/user_records?select=')).every((r) => r.path.includes('kind=neq.app_pin')));
}));
