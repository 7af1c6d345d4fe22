// The connection indicator in the top bar and the storage line in the footer.
import { CLOUD_EVENT, FILE_UPLOAD_EVENT } from './cloud.js';
import { fileSize } from './formats.js';

function describe({ online, state, session, configured, error }) {
  const text = !online ? 'Offline'
    : state === 'reconnecting' || state === 'sync-error' ? 'Catatan tertunda'
      : session ? 'Pilvo aktif'
        : configured ? 'Masuk Pilvo'
          : 'Data lokal';
  const storage = session && state === 'sync-error' ? 'Perubahan menunggu koneksi'
    : session ? 'Perubahan akun diperbarui otomatis'
      : 'Data tersimpan di perangkat ini';
  const financeStatus = state === 'sync-error' ? error || 'Sinkronisasi tertunda. Data di perangkat ini tetap aman.'
    : state === 'syncing' ? 'Menyinkronkan data akun…'
      : 'Data akun disinkronkan otomatis.';
  return { offline: !online || state === 'error' || state === 'sync-error', text, storage, financeStatus };
}

// Shows the state now and after every change of the network or the cloud. `uploadStatus`
// shows a file going up: its name, the bytes sent of its size, and a bar.
export function configureConnection({ dot, text, footerStorage, uploadStatus, cloudState, doc = document, win = window }) {
  const update = (event) => {
    const detail = event?.type === CLOUD_EVENT ? event.detail ?? {} : {};
    const state = detail.state ?? cloudState.state;
    const session = 'session' in detail ? detail.session : cloudState.session;
    const error = detail.error?.message ?? (detail.error ? String(detail.error) : cloudState.error);
    const view = describe({ online: win.navigator.onLine !== false, state, session, configured: cloudState.configured, error });
    dot?.classList.toggle('offline', view.offline);
    if (text) text.textContent = view.text;
    if (footerStorage) footerStorage.textContent = view.storage;
    const financeSync = doc.getElementById('financeSyncStatus');
    if (financeSync) {
      financeSync.hidden = !session;
      financeSync.dataset.state = state;
      financeSync.textContent = view.financeStatus;
    }
  };
  // A file going up shows how much of it has gone; its end gives the state back.
  const uploadName = uploadStatus?.querySelector('[data-upload-name]');
  const uploadAmount = uploadStatus?.querySelector('[data-upload-amount]');
  const uploadBar = uploadStatus?.querySelector('progress');
  const showUpload = (event) => {
    const { name, loaded, total, done } = event.detail ?? {};
    if (uploadStatus) uploadStatus.hidden = Boolean(done);
    if (done) {
      update();
      return;
    }
    const fraction = total > 0 ? loaded / total : 0;
    const amount = `${fileSize(loaded)} dari ${fileSize(total)}`;
    if (text) text.textContent = `Mengunggah · ${Math.floor(fraction * 100)}%`;
    if (footerStorage) footerStorage.textContent = `Mengunggah ${name} · ${amount}`;
    if (uploadName) uploadName.textContent = `Mengunggah ${name}`;
    if (uploadAmount) uploadAmount.textContent = amount;
    if (uploadBar) uploadBar.value = fraction;
  };
  update();
  win.addEventListener(FILE_UPLOAD_EVENT, showUpload);
  win.addEventListener('online', update);
  win.addEventListener('offline', update);
  win.addEventListener(CLOUD_EVENT, update);
  return update;
}
