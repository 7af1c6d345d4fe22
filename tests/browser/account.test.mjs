// The account screen in Chromium against `pilvo cloud-dev`: its four modes,
// the password recovery from the request to the new password, the welcome
// dialog that borrows the form, the signed-in card and its status line, and
// the return from a confirmation mail.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pbkdf2Sync, randomBytes, randomUUID } from 'node:crypto';

import {
  ACCOUNT_PASSWORD as PASSWORD, accountMaker, callPage, cloudStage, cloudStateOf, createPin, mailLink, openCloudPilvo, unlockPin, unlocked,
  waitForCloudState,
} from '../helpers/cloud-page.mjs';
import { failListReads, toast } from '../helpers/pilvo-page.mjs';

const stage = cloudStage();
const newAccount = accountMaker(stage);

// The account's PIN row as a device would have made it.
async function givePin(account, pin) {
  const salt = randomBytes(16);
  const payload = {
    version: 2, salt: salt.toString('base64'), hash: pbkdf2Sync(pin, salt, 310000, 32, 'sha256').toString('base64'), iterations: 310000,
  };
  const token = (await stage.api.signIn(account.email, PASSWORD)).json.access_token;
  const answer = await stage.api.apply(token, { id: '00000000-0000-4000-8000-000000000001', operationId: randomUUID(), kind: 'app_pin', payload });
  assert.equal(answer.status, 200, answer.text);
}

async function withPage(run, options = {}) {
  const device = await openCloudPilvo(stage.browser, stage.server, stage.dev, options);
  try {
    await run(device);
    assert.deepEqual(device.errors.map(String), []);
  } finally {
    await device.context.close();
  }
}

async function openAccountTab(page) {
  if (!(await page.evaluate(() => document.getElementById('settingsDialog').open))) await page.click('#openSettings');
  await page.click('#settings-tab-account');
}

// What the account screen shows where the form is.
function screen(page) {
  return page.evaluate(() => {
    const entry = document.getElementById('accountEntry');
    const form = entry.querySelector('form');
    const status = document.getElementById('accountStatus');
    return {
      switcher: [...entry.querySelectorAll('.account-modes button')].map((button) => `${button.textContent}${button.getAttribute('aria-pressed') === 'true' ? '*' : ''}`),
      fields: form ? [...form.querySelectorAll('input')].map((input) => `${input.name}:${input.closest('label').querySelector('.field-label').textContent}`
        + `${input.type === 'password' ? `:${input.autocomplete}` : ''}`) : [],
      links: form ? [...form.querySelectorAll('.text-button')].map((button) => button.textContent) : [],
      submit: form?.querySelector('[type="submit"]').textContent ?? null,
      status: status.textContent,
      card: !document.getElementById('accountCard').hidden,
    };
  });
}

const statusIs = (page, text) => page.waitForFunction((wanted) => document.getElementById('accountStatus').textContent === wanted, text);

const recoveryLink = (email) => mailLink(stage, email, { purpose: 'recovery' });

describe('the account screen', () => {
  test('its modes: fields, labels, the switch and the status on entering', () => withPage(async ({ page }) => {
    await openAccountTab(page);
    assert.deepEqual(await screen(page), {
      switcher: ['Masuk*', 'Daftar'], fields: ['email:Email', 'password:Kata sandi:current-password'], links: ['Lupa kata sandi?'],
      submit: 'Masuk Pilvo', status: '', card: false,
    });
    await page.click('#accountEntry [data-mode="signup"]');
    assert.deepEqual(await screen(page), {
      switcher: ['Masuk', 'Daftar*'], fields: ['name:Nama', 'email:Email', 'password:Kata sandi:new-password'], links: [],
      submit: 'Daftar Pilvo', status: '', card: false,
    });
    assert.equal(await page.getAttribute('#accountName', 'maxlength'), '80');
    await page.fill('#accountEmailInput', 'baru@contoh.id');
    await page.fill('#accountPassword', 'pendek');
    await page.click('#accountSubmit');
    assert.equal((await screen(page)).status, 'Minimal 8 karakter.');

    await page.click('#accountEntry [data-mode="signin"]');
    await page.click('#accountEntry [data-mode="reset-request"]');
    assert.deepEqual(await screen(page), {
      switcher: [], fields: ['email:Email'], links: ['Kembali ke halaman masuk'], submit: 'Kirim tautan pemulihan',
      status: 'Masukkan email yang digunakan untuk akun Pilvo.', card: false,
    });
    const account = await newAccount();
    await page.fill('#accountEmailInput', `  ${account.email} `);
    await page.click('#accountSubmit');
    await statusIs(page, 'Tautan pemulihan sudah dikirim. Periksa kotak masuk dan folder spam.');
    assert.ok((await stage.api.hook('GET', 'mail')).json.some((mail) => mail.to === account.email && mail.purpose === 'recovery'));
    await page.click('#accountEntry [data-mode="signin"]');
    assert.equal((await screen(page)).submit, 'Masuk Pilvo');

    await page.fill('#accountEmailInput', account.email);
    await page.fill('#accountPassword', 'salah-sekali');
    await page.click('#accountSubmit');
    await statusIs(page, 'Email atau kata sandi belum benar.');
    assert.equal(await page.isEnabled('#accountSubmit'), true);
  }));

  test('a recovery link opens the new-password form even with a session; the signed-in card waits until it is saved', () => withPage(async ({ page, net }) => {
    const account = await newAccount();
    await givePin(account, '864209');
    await openAccountTab(page);
    await page.click('#accountEntry [data-mode="reset-request"]');
    await page.fill('#accountEmailInput', account.email);
    await page.click('#accountSubmit');
    await statusIs(page, 'Tautan pemulihan sudah dikirim. Periksa kotak masuk dan folder spam.');

    // The records read is held, so that no sync state takes the status line meanwhile.
    net.fail('hang', (request, url) => url.search.startsWith('?select='), 10);
    await page.goto(await recoveryLink(account.email));
    await unlockPin(page, '864209');
    await page.waitForFunction(() => document.getElementById('settingsDialog').open);
    assert.deepEqual(await screen(page), {
      switcher: [], fields: ['password:Kata sandi baru:new-password'], links: ['Kembali ke halaman masuk'], submit: 'Simpan kata sandi baru',
      status: 'Buat kata sandi baru untuk akun Pilvo.', card: false,
    });
    assert.equal(await page.evaluate(() => location.search), '');
    await page.fill('#accountPassword', 'sandi-baru-123');
    await page.click('#accountSubmit');
    await page.waitForFunction(() => !document.getElementById('accountCard').hidden);
    assert.equal((await screen(page)).status, 'Kata sandi berhasil diperbarui.');
    assert.equal(await page.textContent('#accountEmail'), account.email);
    assert.equal((await stage.api.signIn(account.email, 'sandi-baru-123')).status, 200);
  }));

  test('the signed-in card follows the sync state; "Keluar" signs out', () => withPage(async ({ page, net }) => {
    const account = await newAccount();
    await callPage(page, 'cloud', 'signIn', account.email, PASSWORD);
    await createPin(page);
    await waitForCloudState(page, 'synced');
    await openAccountTab(page);
    const card = () => page.evaluate(() => ({
      email: document.getElementById('accountEmail').textContent,
      badge: document.getElementById('accountBadge').textContent,
      description: document.getElementById('accountDescription').textContent,
      status: document.getElementById('accountStatus').textContent,
    }));
    assert.deepEqual(await card(page), {
      email: account.email, badge: 'Sinkron aktif', description: 'Catatan akun diperbarui otomatis di perangkat lain.',
      status: 'Pembaruan otomatis aktif di semua perangkat.',
    });
    net.fail('drop', (request, url) => url.pathname.startsWith('/rest/v1/'));
    assert.equal(await callPage(page, 'cloud', 'syncNow'), false);
    const failed = await card(page);
    assert.equal(failed.badge, 'Sinkron tertunda');
    assert.match(failed.description, /^Catatan di perangkat ini tetap tersimpan\. Sinkronisasi akan dicoba lagi otomatis\. Kendala: .+/);
    assert.equal(failed.status, 'Pembaruan akun gagal. Layanan akun tidak dapat dihubungi. Periksa jaringan dan coba lagi.');
    // The browser's own words for the lost connection stay out of the warning.
    assert.equal(await toast(page), 'Data akun belum tersinkron. Catatan di perangkat ini tetap aman.');

    await page.click('#accountSignOut');
    await page.waitForFunction(() => document.getElementById('accountCard').hidden);
    // The card hides as the session ends; the toast follows once the list is re-read.
    await page.waitForFunction((text) => document.getElementById('toast').textContent === text, 'Kamu sudah keluar dari akun');
    assert.equal((await cloudStateOf(page)).user, null);
    assert.equal((await screen(page)).submit, 'Masuk Pilvo');
  }));

  test('a sign-out after which the list cannot be re-read is signed out and says so', () => withPage(async ({ page }) => {
    const account = await newAccount();
    await callPage(page, 'cloud', 'signIn', account.email, PASSWORD);
    await createPin(page);
    await waitForCloudState(page, 'synced');
    await openAccountTab(page);
    await failListReads(page);
    await page.click('#accountSignOut');
    // The card hides as the session ends; the status follows the failed re-read.
    await page.waitForFunction((text) => document.getElementById('accountCard').hidden
      && document.getElementById('accountStatus').textContent === text,
    'Kamu sudah keluar dari akun, tetapi catatan di perangkat ini belum dapat dimuat. Coba buka ulang.');
    assert.equal((await cloudStateOf(page)).user, null);
    assert.equal((await screen(page)).submit, 'Masuk Pilvo');
  }));

  test('back from a confirmation mail: the message and the account tab, and the address loses its mark', () => withPage(async ({ page }) => {
    await page.waitForFunction(() => document.getElementById('settingsDialog').open);
    assert.equal((await screen(page)).status, 'Email berhasil dikonfirmasi. Silakan masuk ke Pilvo.');
    assert.equal(await page.evaluate(() => document.getElementById('settings-tab-account').getAttribute('aria-selected')), 'true');
    assert.equal(await page.evaluate(() => location.search), '');
  }, { url: '/?auth=confirmed' }));
});

describe('the welcome dialog', () => {
  test('it opens at start without an account, borrows the form, and stays closed for the browsing session once closed', () => withPage(async ({ page }) => {
    await page.waitForFunction(() => document.getElementById('welcomeDialog').open);
    const inside = () => page.evaluate(() => ({
      title: document.getElementById('welcomeTitle').textContent,
      form: Boolean(document.querySelector('#welcomeDialog #accountForm')),
      status: Boolean(document.querySelector('#welcomeDialog #accountStatus')),
      inTab: Boolean(document.querySelector('#settings-panel-account #accountForm')),
    }));
    assert.deepEqual(await inside(), { title: 'Masuk atau buat akun', form: true, status: true, inTab: false });
    await page.click('#welcomeSkip');
    assert.deepEqual(await inside(), { title: 'Masuk atau buat akun', form: false, status: false, inTab: true });
    assert.equal(await page.evaluate(() => sessionStorage.getItem('pilvo-welcome-dismissed')), '1');
    await page.reload();
    await page.waitForFunction(() => window.__PILVO_APP_READY === true);
    assert.equal(await page.evaluate(() => document.getElementById('welcomeDialog').open), false);
    // Signed out, the header status opens the welcome dialog again.
    await page.evaluate(() => document.getElementById('statusButton').click());
    await page.waitForFunction(() => document.getElementById('welcomeDialog').open);
  }, { welcome: true }));

  test('signing in from it closes it; the new account makes its PIN', () => withPage(async ({ page }) => {
    const account = await newAccount();
    await page.waitForFunction(() => document.getElementById('welcomeDialog').open);
    await page.fill('#welcomeDialog #accountEmailInput', account.email);
    await page.fill('#welcomeDialog #accountPassword', PASSWORD);
    await page.click('#welcomeDialog #accountSubmit');
    await createPin(page);
    await unlocked(page);
    assert.equal(await page.evaluate(() => document.getElementById('welcomeDialog').open), false);
    assert.equal(await toast(page), 'Akun tersambung. Pembaruan otomatis aktif');
    assert.equal(await page.textContent('#connectionText'), 'Pilvo aktif');
  }, { welcome: true }));
});
