// The account entry behind the header status button: sign in, sign up and
// sign out, the confirmation of an account arriving from a mail link, and the
// review of changes made to one item on two devices.
import {
  acceptRedirectSession, cloudState, dismissRedirectSession, listConflicts, onCloudChange, resolveConflict, signIn,
  signOut, signUp,
} from './cloud.js';
import { fieldLabel, fieldValue } from './record-fields.js';
import { escapeHtml } from './ui.js';

const TEXT = {
  title: 'Akun Pilvo',
  signIn: 'Masuk',
  signUp: 'Daftar',
  submitSignIn: 'Masuk Pilvo',
  submitSignUp: 'Daftar Pilvo',
  name: 'Nama',
  email: 'Email',
  password: 'Kata sandi',
  shortPassword: 'Minimal 8 karakter.',
  signingIn: 'Masuk ke Pilvo…',
  signingUp: 'Membuat akun Pilvo…',
  wrongLogin: 'Email atau kata sandi belum benar.',
  registered: 'Email ini sudah terdaftar. Silakan masuk.',
  connected: 'Akun tersambung. Pembaruan otomatis aktif',
  connectedPending: 'Akun masuk, tetapi sinkronisasi data masih tertunda.',
  signedOut: 'Kamu sudah keluar dari akun',
  signOut: 'Keluar',
  close: 'Tutup',
  notConfigured: 'Sambungan akun belum dikonfigurasi.',
  confirmSent: 'Email konfirmasi Pilvo sudah dikirim. Buka tautannya untuk mengaktifkan akun.',
  pendingAsk: (email) => `Tautan dari email membuka akun ${email}. Masuk dengan akun ini di perangkat ini?`,
  pendingYes: 'Ya, masuk',
  pendingNo: 'Abaikan',
  conflictsTitle: 'Perubahan di dua perangkat',
  conflictLead: (fields) => `Bagian yang berbeda: ${fields}.`,
  deletedField: 'dihapus',
  keepMine: 'Pakai versi perangkat ini',
  keepTheirs: 'Pakai versi perangkat lain',
  deletedVersion: 'Dihapus',
  badge: { ok: 'Sinkron aktif', error: 'Sinkron tertunda', other: 'Memeriksa sinkronisasi' },
};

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

// The account tab of the settings holds the entry; a page without settings gets a dialog.
export function initializeAccountEntry({ button, notify = () => {}, refresh = async () => {}, doc = document }) {
  const panel = doc.getElementById('settings-panel-account');
  const dialog = doc.createElement(panel ? 'div' : 'dialog');
  dialog.id = 'accountDialog';
  dialog.className = panel ? 'account-panel' : 'account-dialog';
  (panel ?? doc.body).append(dialog);
  let mode = 'signin';
  let status = '';

  function render() {
    const session = cloudState.session;
    const pending = cloudState.pendingRedirect;
    const parts = panel ? [] : [`<h2>${TEXT.title}</h2>`];
    if (pending) {
      parts.push(`<div id="accountRedirect" class="account-redirect"><p>${escapeHtml(TEXT.pendingAsk(pending.email))}</p>
        <div class="account-actions"><button type="button" class="primary-button" data-action="redirect-yes">${TEXT.pendingYes}</button>
        <button type="button" class="ghost-button" data-action="redirect-no">${TEXT.pendingNo}</button></div></div>`);
    }
    if (!cloudState.configured) {
      parts.push(`<p>${TEXT.notConfigured}</p>`);
    } else if (session?.user?.id) {
      const state = cloudState.state;
      const badge = ['synced', 'live', 'updated'].includes(state) ? TEXT.badge.ok : state === 'sync-error' ? TEXT.badge.error : TEXT.badge.other;
      parts.push(`<p id="accountEmail">${escapeHtml(session.user.email ?? '')}</p>
        <p id="accountBadge" class="account-badge">${badge}</p>
        <div id="accountConflicts" class="account-conflicts" hidden></div>
        <button type="button" id="accountSignOut" class="ghost-button" data-action="sign-out">${TEXT.signOut}</button>`);
    } else {
      const signup = mode === 'signup';
      parts.push(`<div class="account-modes">
          <button type="button" data-action="mode" data-mode="signin" aria-pressed="${!signup}">${TEXT.signIn}</button>
          <button type="button" data-action="mode" data-mode="signup" aria-pressed="${signup}">${TEXT.signUp}</button>
        </div>
        <form id="accountForm" novalidate>
          ${signup ? `<label>${TEXT.name} <input id="accountName" name="name" maxlength="80" autocomplete="name"></label>` : ''}
          <label>${TEXT.email} <input id="accountEmailInput" name="email" type="email" required autocomplete="email"></label>
          <label>${TEXT.password} <input id="accountPassword" name="password" type="password" required minlength="8"
            autocomplete="${signup ? 'new-password' : 'current-password'}"></label>
          <button id="accountSubmit" class="primary-button" type="submit">${signup ? TEXT.submitSignUp : TEXT.submitSignIn}</button>
        </form>`);
    }
    parts.push(`<p id="accountStatus" class="account-status" role="status">${escapeHtml(status)}</p>`);
    if (!panel) parts.push(`<button type="button" class="ghost-button" data-action="close">${TEXT.close}</button>`);
    dialog.innerHTML = parts.join('');
    if (session?.user?.id) renderConflicts().catch(() => {});
  }

  async function renderConflicts() {
    const box = dialog.querySelector('#accountConflicts');
    if (!box) return;
    const conflicts = await listConflicts();
    box.hidden = conflicts.length === 0;
    box.innerHTML = conflicts.length ? `<h3>${TEXT.conflictsTitle}</h3>${conflicts.map((conflict) => `
      <div class="account-conflict" data-id="${escapeHtml(conflict.id)}">
        <p>${escapeHtml(TEXT.conflictLead(differingParts(conflict)))}</p>
        <p class="account-conflict-mine">${escapeHtml(describeVersion(conflict.mine, conflict.fields, conflict.kind))}</p>
        <button type="button" class="ghost-button" data-action="resolve" data-choice="mine">${TEXT.keepMine}</button>
        <p class="account-conflict-theirs">${escapeHtml(describeVersion(conflict.theirs, conflict.fields, conflict.kind))}</p>
        <button type="button" class="ghost-button" data-action="resolve" data-choice="theirs">${TEXT.keepTheirs}</button>
      </div>`).join('')}` : '';
  }

  async function submit(form) {
    const signup = mode === 'signup';
    const email = form.email.value.trim();
    const password = form.password.value;
    if (!email || !form.email.checkValidity()) {
      form.email.reportValidity?.();
      return;
    }
    if (password.length < 8) {
      status = TEXT.shortPassword;
      render();
      return;
    }
    const submitButton = form.querySelector('button[type="submit"]');
    submitButton.disabled = true;
    status = signup ? TEXT.signingUp : TEXT.signingIn;
    dialog.querySelector('#accountStatus').textContent = status;
    try {
      if (signup) await signUp(form.name?.value.trim() ?? '', email, password);
      else await signIn(email, password);
      status = '';
      await refresh();
      if (cloudState.session) notify(cloudState.state === 'sync-error' ? TEXT.connectedPending : TEXT.connected);
      else if (cloudState.state === 'confirmation-sent') status = TEXT.confirmSent;
    } catch (error) {
      const message = String(error?.message ?? '');
      status = /invalid login credentials/i.test(message) ? TEXT.wrongLogin
        : /user already registered/i.test(message) ? TEXT.registered : message;
    }
    render();
  }

  dialog.addEventListener('submit', (event) => {
    event.preventDefault();
    submit(event.target).catch(() => {});
  });
  dialog.addEventListener('click', (event) => {
    const target = event.target.closest('[data-action]');
    if (!target) return;
    const action = target.dataset.action;
    if (action === 'close') dialog.close();
    else if (action === 'mode') {
      mode = target.dataset.mode;
      status = '';
      render();
    } else if (action === 'sign-out') {
      signOut().then(() => refresh()).then(() => notify(TEXT.signedOut)).catch(() => {}).finally(render);
    } else if (action === 'redirect-yes') {
      acceptRedirectSession().then(() => refresh()).catch(() => {}).finally(render);
    } else if (action === 'redirect-no') {
      dismissRedirectSession();
      render();
    } else if (action === 'resolve') {
      const id = target.closest('[data-id]')?.dataset.id;
      resolveConflict(id, target.dataset.choice).then(() => refresh()).catch(() => {}).finally(render);
    }
  });

  const open = () => {
    render();
    if (panel) {
      if (!doc.getElementById('settingsDialog')?.open) doc.getElementById('openSettings')?.click();
      doc.getElementById('settings-tab-account')?.click();
    } else if (!dialog.open) dialog.showModal?.();
  };
  button?.addEventListener('click', open);
  // Re-drawn on every state change, except while the user is typing in the form.
  onCloudChange(() => {
    if (!dialog.contains(doc.activeElement?.closest?.('form') ?? null)) render();
  });
  render();
  // An account from a mail link that this device did not expect asks at once.
  if (cloudState.pendingRedirect) open();
  return { open, render };
}
