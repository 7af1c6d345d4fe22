// Module account-pin: the account PIN, six digits kept as a hash record in
// the account's cloud row, which every device signed in to the account asks
// for once per browsing session before the account's records show. A new
// account creates its PIN first; "Lupa PIN?" makes a new one after the
// account password was checked again. The last row read is cached on the
// device so the PIN can be checked offline.
import { cloudState, onCloudChange, readAccountPin, saveAccountPin, verifyAccountPassword } from './cloud.js';
import { readStored, readStoredJson, sessionStore, writeStored, writeStoredJson } from './local-storage.js';
import { LOCKED_OUT, LOCK_NOTE, afterPaint, createLockCard, createLockout } from './lock-card.js';
import { LOCK_ITERATIONS, createSecretRecord, verifySecret } from './lock-hash.js';
import { holdLock, releaseLock } from './lock-state.js';
import { isDesktopPlatform, nativePlatform, shellBridge } from './native-shell.js';
import { createPhoneSecurity } from './phone-security.js';
import { ERROR_CODES, userError } from './user-error.js';

export const PIN_CACHE_PREFIX = 'pilvo-account-pin:';
export const PIN_DEVICE_PREFIX = 'pilvo-account-pin-device:';
export const PIN_UNLOCKED_PREFIX = 'pilvo-account-pin-unlocked:';
export const PIN_RECORD_VERSION = 2;
const VERIFY_LIMIT_MS = 15_000;
const HOLDER = 'account';
const SIX_DIGITS = /^[0-9]{6}$/;

const TEXT = Object.freeze({
  offline: 'Offline: PIN yang terakhir tersimpan di perangkat ini dapat digunakan.',
  unreachable: 'PIN akun belum dapat diperiksa. Sambungkan internet, lalu coba lagi.',
  retry: 'Coba lagi',
  tooSlow: 'Pemeriksaan PIN terlalu lama. Coba lagi.',
  wrongPin: 'PIN belum tepat.',
  wrongOldPin: 'PIN lama belum tepat.',
  sixDigits: 'Gunakan enam angka untuk PIN.',
  mismatch: 'Konfirmasi PIN belum sama.',
  passwordMissing: 'Masukkan kata sandi akun.',
  wrongPassword: 'Kata sandi akun belum benar.',
  failed: 'PIN belum dapat diproses. Coba lagi.',
  changedElsewhere: 'PIN akun baru saja dibuat atau diubah di perangkat lain. Gunakan PIN tersebut.',
  phoneFailed: 'Verifikasi perangkat gagal. Masukkan PIN akun.',
  checking: 'Memeriksa PIN…',
  recovering: 'Memulihkan PIN…',
  saving: 'Menyimpan PIN…',
  settingsTitle: 'PIN akun',
  settingsLead: 'PIN enam digit ini diminta di setiap perangkat yang masuk ke akunmu.',
  change: 'Ubah PIN',
  lockNow: 'Kunci sekarang',
});

const FIELDS = [
  { name: 'current', label: 'PIN akun', kind: 'pin' },
  { name: 'old', label: 'PIN lama', kind: 'pin' },
  { name: 'password', label: 'Kata sandi akun', kind: 'password', autocomplete: 'current-password', maxLength: 256 },
  { name: 'next', label: 'PIN baru', kind: 'pin' },
  { name: 'repeat', label: 'Ulangi PIN baru', kind: 'pin' },
  { name: 'device', label: 'Buka juga dengan keamanan ponsel', kind: 'option' },
];

const MODES = {
  loading: { title: 'Memeriksa PIN akun', description: 'Mengambil pengaturan kunci akun…', fields: [], submit: null, busyLabel: TEXT.checking },
  unlock: { title: 'Buka Pilvo', description: 'Masukkan PIN enam digit akun Pilvo.', fields: ['current'], submit: 'Buka', busyLabel: TEXT.checking },
  setup: { title: 'Buat PIN akun', description: 'PIN ini akan dipakai pada semua perangkat yang masuk ke akunmu.', fields: ['next', 'repeat'], submit: 'Simpan PIN', busyLabel: TEXT.saving },
  change: { title: 'Ubah PIN akun', description: 'Masukkan PIN lama, lalu buat PIN enam digit yang baru.', fields: ['old', 'next', 'repeat'], submit: 'Simpan PIN baru', busyLabel: TEXT.saving },
  recover: { title: 'Pulihkan PIN akun', description: 'Verifikasi dengan kata sandi akun untuk membuat PIN baru.', fields: ['password', 'next', 'repeat'], submit: 'Pulihkan PIN', busyLabel: TEXT.recovering },
};
// Wrong entries here count toward the lock-out; the account password's check does not.
const COUNTED_MODES = new Set(['unlock', 'change']);

const unlockedKey = (user) => PIN_UNLOCKED_PREFIX + user;
const cacheKey = (user) => PIN_CACHE_PREFIX + user;
const deviceKey = (user) => PIN_DEVICE_PREFIX + user;

// The Android host keeps one PIN session across its windows; elsewhere there is no host to tell.
function tellHost(name, ...args) {
  const display = globalThis.PilvoNativeDisplay;
  if (typeof display?.[name] !== 'function') return undefined;
  try {
    return display[name](...args);
  } catch {
    return undefined;
  }
}

function readCachedRow(user) {
  const row = readStoredJson(cacheKey(user));
  return row && typeof row === 'object' && row.payload && typeof row.payload === 'object' ? row : null;
}

// Inside our desktop program the check runs natively, off the page's thread.
async function verifyPin(pin, payload) {
  if (isDesktopPlatform(await nativePlatform())) {
    try {
      return (await shellBridge().invoke('native_verify_pin', {
        pin, salt: payload?.salt, hash: payload?.hash, iterations: payload?.iterations ?? LOCK_ITERATIONS,
      })) === true;
    } catch (reason) {
      throw userError(String(reason?.message ?? reason));
    }
  }
  return verifySecret(pin, payload);
}

function withinLimit(check) {
  let timer = 0;
  const limit = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(userError(TEXT.tooSlow)), VERIFY_LIMIT_MS);
  });
  return Promise.race([check, limit]).finally(() => clearTimeout(timer));
}

function failureText(error) {
  const message = String(error?.message ?? '');
  if (/invalid login credentials/i.test(message)) return TEXT.wrongPassword;
  if (error?.code === ERROR_CODES.revisionConflict) return TEXT.changedElsewhere;
  return message || TEXT.failed;
}

// Resolves to the handle { lockNow, change } once the PIN card has closed
// when a user was signed in at start, at once otherwise.
export function initializeAccountPin({ doc = document, phone = createPhoneSecurity() } = {}) {
  const session = sessionStore();
  const settingsBlock = doc.getElementById('accountPinSettings');
  let account = null;
  let row = null;
  let mode = null;
  let busy = false;
  let generation = 0;
  let phoneAvailable = false;
  // The step that "Coba lagi" repeats after a failed read.
  let retry = null;
  // The row is read before "Ubah PIN" shows its card; backing out of that read closes the card.
  let readingForChange = false;
  let whenClosed = null;

  const card = createLockCard(doc.getElementById('accountPinScreen'), {
    fields: FIELDS,
    actions: [{ name: 'forgot', label: 'Lupa PIN?' }, { name: 'phone', label: 'Gunakan keamanan ponsel' }],
    onSubmit: (values) => {
      if (mode === 'loading') retry?.();
      else submit(values).catch(() => {});
    },
    onCancel: () => {
      if (busy) return;
      if (mode === 'change' || mode === 'recover') show('unlock');
      else if (mode === 'loading' && readingForChange) closeCard();
    },
    onAction: (name) => {
      if (busy) return;
      if (name === 'forgot') show('recover');
      else usePhone().catch(() => {});
    },
  });
  const lockout = createLockout({
    onEnd: () => {
      if (!COUNTED_MODES.has(mode)) return;
      card.setMessage('');
      card.setSubmitEnabled(!busy);
    },
  });

  const phoneOffered = () => phoneAvailable && account !== null && readStored(deviceKey(account)) === '1';

  function renderSettings() {
    if (!settingsBlock) return;
    settingsBlock.hidden = account === null;
    settingsBlock.innerHTML = `<h4 class="lock-settings-title">${TEXT.settingsTitle}</h4>
      <p class="lock-settings-status">${TEXT.settingsLead}</p>
      <div class="lock-settings-actions">
        <button type="button" class="ghost-button" data-account-pin="change">${TEXT.change}</button>
        <button type="button" class="ghost-button" data-account-pin="lock">${TEXT.lockNow}</button>
      </div>
      <p class="lock-settings-note">${LOCK_NOTE}</p>`;
  }

  function show(name, { message = '', submit: submitLabel } = {}) {
    mode = name;
    holdLock(HOLDER, doc);
    const shown = MODES[name];
    card.show({
      ...shown,
      fields: name === 'setup' && phoneAvailable ? [...shown.fields, 'device'] : shown.fields,
      submit: submitLabel ?? shown.submit,
      cancel: name === 'change' || name === 'recover' || (name === 'loading' && readingForChange),
      actions: name === 'unlock' ? ['forgot', ...(phoneOffered() ? ['phone'] : [])] : [],
    });
    card.open();
    if (lockout.lockedOut && COUNTED_MODES.has(name)) {
      card.setMessage(LOCKED_OUT);
      card.setSubmitEnabled(false);
    } else {
      card.setMessage(message);
    }
  }

  function closeCard() {
    mode = null;
    retry = null;
    readingForChange = false;
    card.close();
    releaseLock(HOLDER, doc);
    whenClosed?.();
    whenClosed = null;
  }

  function opened(user) {
    writeStored(unlockedKey(user), '1', session);
    tellHost('pinUnlocked', user);
    lockout.reset();
    closeCard();
  }

  // Reads the account's PIN row into `row` and the cache. Answers { row,
  // offline }: offline when the read failed and the cached row stands in.
  // Null when the read failed without a cached row (unless `quiet`, the card
  // then offers "Coba lagi", which repeats `step`), or when the answer came
  // for an account or lock step that has gone meanwhile.
  async function loadRow(user, step, { quiet = false } = {}) {
    const mine = generation;
    const current = () => mine === generation && account === user;
    phoneAvailable = await phone.available();
    let fresh;
    try {
      fresh = await readAccountPin();
    } catch {
      if (!current() || quiet) return null;
      const cached = readCachedRow(user);
      if (cached?.payload?.hash) {
        row = cached;
        return { row, offline: true };
      }
      retry = step;
      show('loading', { message: TEXT.unreachable, submit: TEXT.retry });
      return null;
    }
    if (!current()) return null;
    row = fresh && fresh.payload && typeof fresh.payload === 'object' ? fresh : null;
    writeStoredJson(cacheKey(user), row);
    return { row, offline: false };
  }

  async function lockForAccount(user, { force = false } = {}) {
    if (!user || (user === account && !force)) return;
    if (account && account !== user) {
      writeStored(unlockedKey(account), null, session);
      tellHost('pinSessionClear');
    }
    account = user;
    row = null;
    readingForChange = false;
    lockout.reset();
    generation += 1;
    renderSettings();
    if (!force && (readStored(unlockedKey(user), session) === '1' || tellHost('pinSessionActive', user) === true)) {
      writeStored(unlockedKey(user), '1', session);
      closeCard();
      return;
    }
    show('loading');
    const loaded = await loadRow(user, () => lockForAccount(user, { force: true }));
    if (!loaded) return;
    if (!loaded.row) {
      show('setup');
      return;
    }
    show('unlock', { message: loaded.offline ? TEXT.offline : '' });
    if (phoneOffered()) usePhone().catch(() => {});
  }

  // "Ubah PIN" from the settings: the row is read first, its revision is the one saved against.
  async function change() {
    if (!account || busy) return;
    readingForChange = true;
    show('loading');
    const loaded = await loadRow(account, change);
    // Backed out of meanwhile.
    if (!loaded || !readingForChange) return;
    readingForChange = false;
    show(loaded.row ? 'change' : 'setup', { message: loaded.offline ? TEXT.offline : '' });
  }

  function lockNow() {
    if (!account || busy) return;
    writeStored(unlockedKey(account), null, session);
    tellHost('pinSessionClear');
    lockForAccount(account, { force: true }).catch(() => {});
  }

  function validate(values) {
    for (const name of ['current', 'old', 'next', 'repeat']) {
      if (name in values && !SIX_DIGITS.test(values[name])) return [name, TEXT.sixDigits];
    }
    if ('password' in values && !values.password) return ['password', TEXT.passwordMissing];
    return null;
  }

  async function submit(values) {
    if (busy || !mode || (lockout.lockedOut && COUNTED_MODES.has(mode))) return;
    const invalid = validate(values);
    if (invalid) {
      card.setMessage(invalid[1]);
      card.field(invalid[0]).focus();
      return;
    }
    const current = mode;
    const user = account;
    const mine = generation;
    const stale = () => mine !== generation || account !== user || mode !== current;
    busy = true;
    card.setBusy(true, MODES[current].busyLabel);
    // The slow derivation starts only once the progress bar is on screen.
    await afterPaint();
    try {
      if (current === 'unlock') {
        if (!(await withinLimit(verifyPin(values.current, row?.payload)))) throw userError(TEXT.wrongPin);
        if (!stale()) opened(user);
        return;
      }
      if (current === 'change' && !(await withinLimit(verifyPin(values.old, row?.payload)))) throw userError(TEXT.wrongOldPin);
      if (current === 'recover') await verifyAccountPassword(values.password);
      if (values.next !== values.repeat) throw userError(TEXT.mismatch);
      const secret = await createSecretRecord(values.next);
      const payload = { version: PIN_RECORD_VERSION, salt: secret.salt, hash: secret.hash, iterations: secret.iterations };
      const saved = await saveAccountPin(payload, row?.revision ?? 0);
      if (stale()) return;
      row = saved;
      writeStoredJson(cacheKey(user), saved);
      if (current === 'setup') writeStored(deviceKey(user), phoneAvailable && values.device === true ? '1' : '0');
      opened(user);
    } catch (error) {
      if (stale()) return;
      let text = failureText(error);
      if (COUNTED_MODES.has(current) && lockout.fail()) text = LOCKED_OUT;
      card.setMessage(text);
      for (const name of ['current', 'old']) {
        const input = card.field(name);
        if (input && name in values) input.value = '';
      }
      if (error?.code === ERROR_CODES.revisionConflict) reloadAfterConflict(user, current);
    } finally {
      busy = false;
      if (mode === current) {
        card.setBusy(false, MODES[current].submit);
        if (lockout.lockedOut && COUNTED_MODES.has(current)) card.setSubmitEnabled(false);
      }
    }
  }

  // Another device saved the PIN first: its row is taken, so that the next
  // try is made against it and a PIN that now exists is entered, not created again.
  async function reloadAfterConflict(user, refused) {
    const loaded = await loadRow(user, null, { quiet: true });
    if (!loaded?.row || busy || mode !== refused) return;
    if (refused === 'setup') show('unlock', { message: TEXT.changedElsewhere });
  }

  async function usePhone() {
    if (mode !== 'unlock') return;
    const user = account;
    const mine = generation;
    if (await phone.authenticate()) {
      if (mine === generation && account === user && mode === 'unlock') opened(user);
    } else if (mode === 'unlock') {
      card.setMessage(TEXT.phoneFailed);
    }
  }

  function sessionEnded() {
    generation += 1;
    writeStored(unlockedKey(account), null, session);
    tellHost('pinSessionClear');
    account = null;
    row = null;
    closeCard();
    renderSettings();
  }

  settingsBlock?.addEventListener('click', (event) => {
    const action = event.target.closest('[data-account-pin]')?.dataset.accountPin;
    if (action === 'change') change().catch(() => {});
    else if (action === 'lock') lockNow();
  });
  onCloudChange((detail) => {
    const user = detail.session?.user?.id ?? null;
    if (user && user !== account) lockForAccount(user).catch(() => {});
    else if (!user && account) sessionEnded();
  });
  renderSettings();

  const handle = { lockNow, change };
  const user = cloudState.session?.user?.id ?? null;
  if (!user) return Promise.resolve(handle);
  const closed = new Promise((resolve) => {
    whenClosed = resolve;
  });
  lockForAccount(user).catch(() => {});
  return closed.then(() => handle);
}
