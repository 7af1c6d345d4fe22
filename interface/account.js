// Module account: the account screen in the settings' account tab (sign in,
// sign up, password recovery by mail link, sign out) with its status line,
// the welcome dialog that invites a new user to sign in, the confirmation of
// an account arriving from a mail link this device did not expect, and the
// review of changes made to one item on two devices.
import {
  acceptRedirectSession, cloudState, dismissRedirectSession, listConflicts, onCloudChange, requestPasswordReset,
  resolveConflict, signIn, signOut, signUp, updatePassword,
} from './cloud.js';
import { readStored, sessionStore, writeStored } from './local-storage.js';
import { fieldLabel, fieldValue } from './record-fields.js';
import { DIALOG_CLOSE_EVENT, createDialog, escapeHtml } from './ui.js';
import { isNetworkFailure } from './user-error.js';

export const WELCOME_DISMISSED_KEY = 'pilvo-welcome-dismissed';
const MIN_PASSWORD_LENGTH = 8;
const SYNCED_STATES = new Set(['synced', 'live', 'updated']);

const TEXT = Object.freeze({
  signIn: 'Masuk',
  signUp: 'Daftar',
  name: 'Nama',
  email: 'Email',
  password: 'Kata sandi',
  newPassword: 'Kata sandi baru',
  forgot: 'Lupa kata sandi?',
  back: 'Kembali ke halaman masuk',
  shortPassword: 'Minimal 8 karakter.',
  wrongLogin: 'Email atau kata sandi belum benar.',
  registered: 'Email ini sudah terdaftar. Silakan masuk.',
  connected: 'Akun tersambung. Pembaruan otomatis aktif',
  connectedPending: 'Akun masuk, tetapi sinkronisasi data masih tertunda.',
  passwordSaved: 'Kata sandi Pilvo berhasil diperbarui',
  signedOut: 'Kamu sudah keluar dari akun',
  signOutFailed: 'Belum berhasil keluar dari akun. Coba lagi.',
  signedOutUnread: 'Kamu sudah keluar dari akun, tetapi catatan di perangkat ini belum dapat dimuat. Coba buka ulang.',
  signOut: 'Keluar',
  notConfigured: 'Sambungan akun belum dikonfigurasi.',
  confirmedActive: 'Email berhasil dikonfirmasi. Akun Pilvo sudah aktif.',
  confirmedSignIn: 'Email berhasil dikonfirmasi. Silakan masuk ke Pilvo.',
  checkingCard: 'Memeriksa sinkronisasi akun…',
  pendingAsk: (email) => `Tautan dari email membuka akun ${email}. Masuk dengan akun ini di perangkat ini?`,
  pendingYes: 'Ya, masuk',
  pendingNo: 'Abaikan',
  conflictsTitle: 'Perubahan di dua perangkat',
  conflictLead: (fields) => `Bagian yang berbeda: ${fields}.`,
  deletedField: 'dihapus',
  keepMine: 'Pakai versi perangkat ini',
  keepTheirs: 'Pakai versi perangkat lain',
  deletedVersion: 'Dihapus',
});

// Status line texts by cloud state; states not listed leave the line as it is.
const STATE_STATUS = {
  syncing: 'Akun aktif. Memperbarui catatan…',
  synced: 'Pembaruan otomatis aktif di semua perangkat.',
  live: 'Pembaruan otomatis aktif di semua perangkat.',
  updated: 'Perubahan terbaru dari perangkat lain sudah diterapkan.',
  'confirmation-sent': 'Email konfirmasi Pilvo sudah dikirim. Buka tautannya untuk mengaktifkan akun.',
  'recovery-sent': 'Tautan pemulihan sudah dikirim. Periksa kotak masuk dan folder spam.',
  'password-updated': 'Kata sandi berhasil diperbarui.',
};
const SYNC_FAILED = 'Pembaruan akun gagal. ';
const SYNC_UNREACHABLE = 'Layanan akun tidak dapat dihubungi. Periksa jaringan dan coba lagi.';
const SYNC_RETRY = 'Coba lagi setelah koneksi pulih.';

const CARD = {
  synced: { badge: 'Sinkron aktif', text: 'Catatan akun diperbarui otomatis di perangkat lain.' },
  failed: { badge: 'Sinkron tertunda', text: 'Catatan di perangkat ini tetap tersimpan. Sinkronisasi akan dicoba lagi otomatis.' },
  checking: { badge: 'Memeriksa sinkronisasi', text: 'Memeriksa sambungan data akun.' },
};

const MODES = {
  signin: { fields: ['email', 'password'], submit: 'Masuk Pilvo', busy: 'Masuk ke Pilvo…', status: '', passwordHint: 'current-password' },
  signup: { fields: ['name', 'email', 'password'], submit: 'Daftar Pilvo', busy: 'Membuat akun Pilvo…', status: '', passwordHint: 'new-password' },
  'reset-request': {
    fields: ['email'], submit: 'Kirim tautan pemulihan', busy: 'Mengirim tautan pemulihan…',
    status: 'Masukkan email yang digunakan untuk akun Pilvo.',
  },
  'reset-password': {
    fields: ['password'], submit: 'Simpan kata sandi baru', busy: 'Menyimpan kata sandi baru…',
    status: 'Buat kata sandi baru untuk akun Pilvo.', passwordHint: 'new-password',
  },
};
const RESET_MODES = new Set(['reset-request', 'reset-password']);

export function statusForState(state, error = '') {
  if (state === 'sync-error') {
    if (isNetworkFailure(error)) return SYNC_FAILED + SYNC_UNREACHABLE;
    return SYNC_FAILED + (String(error?.message ?? error ?? '') || SYNC_RETRY);
  }
  return STATE_STATUS[state] ?? null;
}

function cardFor(state) {
  if (SYNCED_STATES.has(state)) return CARD.synced;
  return state === 'sync-error' ? CARD.failed : CARD.checking;
}

function loginFailure(error) {
  const message = String(error?.message ?? '');
  if (/invalid login credentials/i.test(message)) return TEXT.wrongLogin;
  if (/user already registered/i.test(message)) return TEXT.registered;
  return message;
}

// The record's own name first (a transaction has a description, a file a name) unless
// the name is itself in dispute, then each differing field with its value.
function describeVersion(version, fields, kind) {
  if (version.deleted) return TEXT.deletedVersion;
  const payload = version.payload ?? {};
  const nameField = ['title', 'description', 'name', 'text'].find((field) => typeof payload[field] === 'string' && payload[field].trim());
  const name = nameField && !fields.includes(nameField) ? fieldValue(nameField, payload[nameField]) : '';
  const shown = fields.filter((field) => field !== 'deleted').map((field) => `${fieldLabel(field, kind)}: ${fieldValue(field, payload[field])}`);
  return [name, ...shown].filter(Boolean).join(' · ');
}

// Two fields may share a name (account and accountId are both the account).
const differingParts = (conflict) => [...new Set(conflict.fields.map((field) => (field === 'deleted' ? TEXT.deletedField : fieldLabel(field, conflict.kind))))].join(', ');

function fieldMarkup(name, mode) {
  if (name === 'name') {
    return `<label class="field"><span class="field-label">${TEXT.name}</span><input id="accountName" name="name" maxlength="80" autocomplete="name"></label>`;
  }
  if (name === 'email') {
    return `<label class="field"><span class="field-label">${TEXT.email}</span><input id="accountEmailInput" name="email" type="email" required autocomplete="email"></label>`;
  }
  const label = mode === 'reset-password' ? TEXT.newPassword : TEXT.password;
  return `<label class="field"><span class="field-label">${label}</span><input id="accountPassword" name="password" type="password" required`
    + ` minlength="${MIN_PASSWORD_LENGTH}" autocomplete="${MODES[mode].passwordHint}"></label>`;
}

// `settings` is the settings dialog's handle (`openTab`), `button` the header status button.
export function initializeAccount({ settings, refresh = async () => {}, notify = () => {}, button = null, doc = document }) {
  const screen = doc.getElementById('accountScreen');
  const welcomeDialog = doc.getElementById('welcomeDialog');
  const welcomeBody = doc.getElementById('welcomeBody');
  const welcome = welcomeDialog ? createDialog(welcomeDialog) : null;
  const session = sessionStore();
  screen.innerHTML = `<div id="accountRedirect" class="account-redirect" hidden></div>
    <p id="accountUnconfigured" class="account-note" hidden>${TEXT.notConfigured}</p>
    <div id="accountCard" class="account-card" hidden></div>
    <div id="accountEntry" class="account-entry" hidden></div>
    <p id="accountStatus" class="account-status" role="status"></p>`;
  const redirectBox = screen.querySelector('#accountRedirect');
  const unconfigured = screen.querySelector('#accountUnconfigured');
  const card = screen.querySelector('#accountCard');
  const entry = screen.querySelector('#accountEntry');
  const statusLine = screen.querySelector('#accountStatus');
  let mode = 'signin';
  let shownMode = null;

  const signedIn = () => Boolean(cloudState.session?.user?.id);

  function setStatus(text) {
    statusLine.textContent = text ?? '';
  }

  function setMode(next) {
    mode = next;
    setStatus(MODES[next].status);
    render();
  }

  function renderEntry() {
    if (shownMode === mode) return;
    shownMode = mode;
    const reset = RESET_MODES.has(mode);
    const switcher = reset ? '' : `<div class="filter-group account-modes" role="group" aria-label="${TEXT.signIn} atau ${TEXT.signUp}">
        <button type="button" data-action="mode" data-mode="signin" aria-pressed="${mode === 'signin'}">${TEXT.signIn}</button>
        <button type="button" data-action="mode" data-mode="signup" aria-pressed="${mode === 'signup'}">${TEXT.signUp}</button>
      </div>`;
    const link = mode === 'signin' ? `<button type="button" class="text-button" data-action="mode" data-mode="reset-request">${TEXT.forgot}</button>`
      : reset ? `<button type="button" class="text-button" data-action="mode" data-mode="signin">${TEXT.back}</button>` : '';
    entry.innerHTML = `${switcher}<form id="accountForm" class="account-form" data-mode="${mode}" novalidate>
        ${MODES[mode].fields.map((name) => fieldMarkup(name, mode)).join('')}
        ${link}
        <button id="accountSubmit" class="primary-button" type="submit">${MODES[mode].submit}</button>
      </form>`;
  }

  function renderCard() {
    const state = cloudState.state;
    const shown = cardFor(state);
    const error = state === 'sync-error' && cloudState.error ? ` Kendala: ${cloudState.error}` : '';
    card.innerHTML = `<p id="accountEmail" class="account-email">${escapeHtml(cloudState.session.user.email ?? '')}</p>
      <p id="accountBadge" class="account-badge" data-state="${SYNCED_STATES.has(state) ? 'ok' : state === 'sync-error' ? 'error' : 'checking'}">${shown.badge}</p>
      <p id="accountDescription" class="account-description">${escapeHtml(shown.text + error)}</p>
      <div id="accountConflicts" class="account-conflicts" hidden></div>
      <button type="button" id="accountSignOut" class="ghost-button" data-action="sign-out">${TEXT.signOut}</button>`;
    if (!statusLine.textContent) setStatus(SYNCED_STATES.has(state) ? STATE_STATUS.synced : TEXT.checkingCard);
    renderConflicts().catch(() => {});
  }

  function renderRedirect() {
    const pending = cloudState.pendingRedirect;
    redirectBox.hidden = !pending;
    redirectBox.innerHTML = pending ? `<p>${escapeHtml(TEXT.pendingAsk(pending.email))}</p>
      <div class="account-actions"><button type="button" class="primary-button" data-action="redirect-yes">${TEXT.pendingYes}</button>
      <button type="button" class="ghost-button" data-action="redirect-no">${TEXT.pendingNo}</button></div>` : '';
  }

  function render() {
    renderRedirect();
    const configured = cloudState.configured;
    const cardShown = configured && signedIn() && mode !== 'reset-password';
    unconfigured.hidden = configured;
    card.hidden = !cardShown;
    entry.hidden = !configured || cardShown;
    if (cardShown) renderCard();
    if (!entry.hidden) renderEntry();
  }

  async function renderConflicts() {
    const box = card.querySelector('#accountConflicts');
    if (!box) return;
    const conflicts = await listConflicts();
    box.hidden = conflicts.length === 0;
    box.innerHTML = conflicts.length ? `<h4>${TEXT.conflictsTitle}</h4>${conflicts.map((conflict) => `
      <div class="account-conflict" data-id="${escapeHtml(conflict.id)}">
        <p>${escapeHtml(TEXT.conflictLead(differingParts(conflict)))}</p>
        <p class="account-conflict-mine">${escapeHtml(describeVersion(conflict.mine, conflict.fields, conflict.kind))}</p>
        <button type="button" class="ghost-button" data-action="resolve" data-choice="mine">${TEXT.keepMine}</button>
        <p class="account-conflict-theirs">${escapeHtml(describeVersion(conflict.theirs, conflict.fields, conflict.kind))}</p>
        <button type="button" class="ghost-button" data-action="resolve" data-choice="theirs">${TEXT.keepTheirs}</button>
      </div>`).join('')}` : '';
  }

  function validate(form) {
    if (form.email && (!form.email.value.trim() || !form.email.checkValidity())) {
      form.email.reportValidity?.();
      return false;
    }
    if (form.password && form.password.value.length < MIN_PASSWORD_LENGTH) {
      setStatus(TEXT.shortPassword);
      form.password.focus();
      return false;
    }
    return true;
  }

  async function submit(form) {
    if (!validate(form)) return;
    const submitted = mode;
    const submitButton = form.querySelector('button[type="submit"]');
    submitButton.disabled = true;
    setStatus(MODES[submitted].busy);
    const email = form.email?.value.trim() ?? '';
    const password = form.password?.value ?? '';
    try {
      if (submitted === 'signup') await signUp(form.name.value.trim(), email, password);
      else if (submitted === 'reset-request') await requestPasswordReset(email);
      else if (submitted === 'reset-password') {
        await updatePassword(password);
        mode = 'signin';
        notify(TEXT.passwordSaved);
      } else await signIn(email, password);
      if (form.password) form.password.value = '';
      await refresh();
      if (cloudState.session && mode === 'signin') notify(cloudState.state === 'sync-error' ? TEXT.connectedPending : TEXT.connected);
    } catch (error) {
      setStatus(loginFailure(error));
    } finally {
      submitButton.disabled = false;
      render();
    }
  }

  // The welcome dialog borrows the signed-out form and the status line while it is open.
  function openWelcome() {
    if (!welcome || welcomeDialog.open) return;
    render();
    welcomeBody.append(entry, statusLine);
    welcome.open();
  }

  welcomeDialog?.addEventListener(DIALOG_CLOSE_EVENT, () => {
    screen.append(entry, statusLine);
    writeStored(WELCOME_DISMISSED_KEY, '1', session);
  });

  // "Keluar" signs out, re-reads the list and says so. A step that fails is said on the
  // status line as things then stand: still signed in, or out with the list not re-read.
  async function leave() {
    try {
      await signOut();
      await refresh();
      notify(TEXT.signedOut);
    } catch {
      setStatus(signedIn() ? TEXT.signOutFailed : TEXT.signedOutUnread);
    }
  }

  function act(target) {
    const action = target.dataset.action;
    if (action === 'mode') setMode(target.dataset.mode);
    else if (action === 'sign-out') {
      leave().finally(render);
    } else if (action === 'redirect-yes') {
      acceptRedirectSession().then(() => refresh()).catch(() => {}).finally(render);
    } else if (action === 'redirect-no') {
      dismissRedirectSession();
      render();
    } else if (action === 'resolve') {
      const id = target.closest('[data-id]')?.dataset.id;
      resolveConflict(id, target.dataset.choice).then(() => refresh()).catch(() => {}).finally(render);
    }
  }

  for (const container of [screen, welcomeBody].filter(Boolean)) {
    container.addEventListener('submit', (event) => {
      event.preventDefault();
      submit(event.target).catch(() => {});
    });
    container.addEventListener('click', (event) => {
      const target = event.target.closest('[data-action]');
      if (target && container.contains(target)) act(target);
    });
  }

  const openAccountTab = () => settings.openTab('account');
  button?.addEventListener('click', () => {
    if (signedIn() || doc.getElementById('settingsDialog')?.open) openAccountTab();
    else if (cloudState.configured) openWelcome();
    else openAccountTab();
  });

  onCloudChange((detail) => {
    const text = statusForState(detail.state, detail.error);
    if (text !== null) setStatus(text);
    if (signedIn() && welcomeDialog?.open) welcome.close();
    render();
  });

  // A mail link brings the user back with `auth` in the address (or a recovery session).
  const address = new URL(globalThis.location.href);
  const auth = address.searchParams.get('auth');
  if (auth) {
    address.searchParams.delete('auth');
    globalThis.history?.replaceState(globalThis.history.state, '', `${address.pathname}${address.search}${address.hash}`);
  }
  if (auth === 'recovery' || cloudState.redirectType === 'recovery') {
    setMode('reset-password');
    openAccountTab();
  } else if (auth === 'confirmed') {
    setStatus(signedIn() ? TEXT.confirmedActive : TEXT.confirmedSignIn);
    render();
    openAccountTab();
  } else {
    render();
    if (cloudState.pendingRedirect) openAccountTab();
    else if (!signedIn() && cloudState.configured && readStored(WELCOME_DISMISSED_KEY, session) !== '1') openWelcome();
  }
  return { openWelcome, render };
}
