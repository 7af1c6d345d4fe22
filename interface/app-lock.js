// Module app-lock: the device lock, a password of at least eight characters
// kept only on this device as a hash record, which guards the device's own
// records while nobody is signed in. Its card opens at start when a record
// exists, whenever an account's session ends on this device, and from its
// block in the account settings (set up, change, lock now, disable).
import { cloudState, onCloudChange } from './cloud.js';
import { readStoredJson, writeStoredJson } from './local-storage.js';
import { LOCKED_OUT, LOCK_NOTE, afterPaint, createLockCard, createLockout } from './lock-card.js';
import { createSecretRecord, verifySecret } from './lock-hash.js';
import { holdLock, releaseLock } from './lock-state.js';
import { createPhoneSecurity } from './phone-security.js';

export { hashAppPassword } from './lock-hash.js';

export const APP_LOCK_KEY = 'pilvo-app-lock-v1';
// Dispatched on the document when the device lock's card closes; no detail.
export const UNLOCKED_EVENT = 'pilvo:unlocked';
const RECORD_VERSION = 1;
const MIN_PASSWORD_LENGTH = 8;
const HOLDER = 'device';

const TEXT = Object.freeze({
  wrong: 'Kata sandi belum tepat.',
  short: 'Gunakan minimal 8 karakter.',
  mismatch: 'Konfirmasi kata sandi belum sama.',
  failed: 'Kunci belum dapat diproses.',
  notStored: 'Kunci belum dapat disimpan di perangkat ini.',
  phoneFailed: 'Verifikasi perangkat dibatalkan atau gagal. Gunakan kata sandi aplikasi.',
  settingsTitle: 'Kunci aplikasi',
  inactive: 'Belum aktif di perangkat ini.',
  active: 'Aktif di perangkat ini',
  phoneReady: ' · keamanan ponsel tersedia',
  create: 'Buat kata sandi',
  change: 'Ubah kata sandi',
  lockNow: 'Kunci sekarang',
  disable: 'Matikan kunci',
});

const FIELDS = [
  { name: 'current', label: 'Kata sandi aplikasi', kind: 'password', autocomplete: 'current-password' },
  { name: 'next', label: 'Kata sandi baru', kind: 'password', autocomplete: 'new-password' },
  { name: 'repeat', label: 'Ulangi kata sandi baru', kind: 'password', autocomplete: 'new-password' },
  { name: 'device', label: 'Buka juga dengan keamanan ponsel', kind: 'option' },
];

const MODES = {
  unlock: { title: 'Buka Pilvo', description: 'Masukkan kata sandi aplikasi untuk melanjutkan.', fields: ['current'], submit: 'Buka', cancel: false },
  setup: { title: 'Buat kunci aplikasi', description: 'Kunci ini berlaku pada perangkat ini. Data lokal tidak dihapus.', fields: ['next', 'repeat'], submit: 'Aktifkan kunci', cancel: true },
  change: { title: 'Ubah kata sandi', description: 'Masukkan kata sandi lama dan kata sandi baru.', fields: ['current', 'next', 'repeat'], submit: 'Simpan kata sandi', cancel: true },
  disable: { title: 'Matikan kunci', description: 'Masukkan kata sandi untuk mematikan kunci.', fields: ['current'], submit: 'Matikan kunci', cancel: true },
};

// The device lock record, or null: a record of another version, or without
// salt or hash, counts as no lock.
export function readAppLock(storage) {
  const record = readStoredJson(APP_LOCK_KEY, storage);
  if (!record || typeof record !== 'object' || record.version !== RECORD_VERSION || !record.salt || !record.hash) return null;
  return record;
}

const signedInUser = () => cloudState.session?.user?.id ?? null;

// Resolves to the handle { open(mode) }; with a record and not skipped, only
// once the unlock card was opened. `skipWhenSignedIn` skips the lock at start for a
// session that still holds once the host has answered.
export async function initializeAppLock({ skipWhenSignedIn = false, doc = document, phone = createPhoneSecurity() } = {}) {
  const phoneAvailable = await phone.available();
  const settingsBlock = doc.getElementById('appLockSettings');
  let mode = null;
  let busy = false;
  // Read after the host's answer, not before: a session that ended while it was awaited
  // was never heard by the listener below, and must not skip the lock.
  let user = signedInUser();

  const card = createLockCard(doc.getElementById('appLockScreen'), {
    fields: FIELDS,
    actions: [{ name: 'phone', label: 'Gunakan keamanan ponsel' }],
    onSubmit: (values) => {
      submit(values).catch(() => {});
    },
    onCancel: () => {
      if (mode !== 'unlock' && !busy) closeCard();
    },
    onAction: () => {
      usePhone().catch(() => {});
    },
  });
  const lockout = createLockout({
    onEnd: () => {
      card.setMessage('');
      card.setSubmitEnabled(true);
    },
  });

  function renderSettings() {
    if (!settingsBlock) return;
    const record = readAppLock();
    settingsBlock.hidden = user !== null;
    const status = record ? `${TEXT.active}${record.device && phoneAvailable ? TEXT.phoneReady : ''}.` : TEXT.inactive;
    const buttons = record
      ? [['change', TEXT.change, 'ghost-button'], ['unlock', TEXT.lockNow, 'ghost-button'], ['disable', TEXT.disable, 'ghost-button danger-text']]
      : [['setup', TEXT.create, 'primary-button']];
    settingsBlock.innerHTML = `<h4 class="lock-settings-title">${TEXT.settingsTitle}</h4>
      <p id="appLockStatus" class="lock-settings-status">${status}</p>
      <div class="lock-settings-actions">${buttons.map(([name, label, classes]) => `<button type="button" class="${classes}" data-app-lock-mode="${name}">${label}</button>`).join('')}</div>
      <p class="lock-settings-note">${LOCK_NOTE}</p>`;
  }

  function open(name) {
    if (name !== 'setup' && !readAppLock()) return;
    mode = name;
    holdLock(HOLDER, doc);
    const shown = MODES[name];
    const withPhone = name === 'setup' && phoneAvailable;
    card.show({
      ...shown,
      fields: withPhone ? [...shown.fields, 'device'] : shown.fields,
      actions: name === 'unlock' && readAppLock()?.device && phoneAvailable ? ['phone'] : [],
    });
    card.open();
    if (lockout.lockedOut && name !== 'setup') {
      card.setMessage(LOCKED_OUT);
      card.setSubmitEnabled(false);
    }
  }

  function closeCard() {
    mode = null;
    card.close();
    releaseLock(HOLDER, doc);
    renderSettings();
    doc.dispatchEvent(new CustomEvent(UNLOCKED_EVENT));
  }

  function store(record) {
    if (!writeStoredJson(APP_LOCK_KEY, record)) throw new Error(TEXT.notStored);
  }

  async function submit(values) {
    if (busy || lockout.lockedOut || !mode) return;
    const current = mode;
    const record = readAppLock();
    busy = true;
    card.setBusy(true);
    // The slow derivation starts only once the progress bar is on screen.
    await afterPaint();
    try {
      if (current !== 'setup' && !(await verifySecret(values.current, record))) {
        card.setMessage(lockout.fail() ? LOCKED_OUT : TEXT.wrong);
        card.field('current').value = '';
        return;
      }
      if (current === 'unlock') {
        lockout.reset();
      } else if (current === 'disable') {
        store(null);
      } else {
        if (values.next.length < MIN_PASSWORD_LENGTH) throw new Error(TEXT.short);
        if (values.next !== values.repeat) throw new Error(TEXT.mismatch);
        const device = current === 'setup' ? phoneAvailable && values.device === true : record.device === true;
        store({ version: RECORD_VERSION, ...(await createSecretRecord(values.next)), device });
      }
      closeCard();
    } catch (error) {
      card.setMessage(error?.message || TEXT.failed);
    } finally {
      busy = false;
      card.setBusy(false);
      if (lockout.lockedOut) card.setSubmitEnabled(false);
    }
  }

  async function usePhone() {
    if (mode !== 'unlock') return;
    if (await phone.authenticate()) {
      lockout.reset();
      if (mode === 'unlock') closeCard();
    } else {
      card.setMessage(TEXT.phoneFailed);
    }
  }

  settingsBlock?.addEventListener('click', (event) => {
    const button = event.target.closest('[data-app-lock-mode]');
    if (button) open(button.dataset.appLockMode);
  });
  // The device's own records show again when a session ends: the lock is asked first.
  onCloudChange((detail) => {
    const next = detail.session?.user?.id ?? null;
    const ended = user !== null && next === null;
    user = next;
    renderSettings();
    if (ended && readAppLock() && mode === null) open('unlock');
  });
  renderSettings();

  const handle = { open };
  if (!readAppLock() || (skipWhenSignedIn && user !== null)) {
    releaseLock(HOLDER, doc);
    return handle;
  }
  const opened = new Promise((resolve) => doc.addEventListener(UNLOCKED_EVENT, resolve, { once: true }));
  open('unlock');
  if (readAppLock().device && phoneAvailable) usePhone().catch(() => {});
  await opened;
  return handle;
}
