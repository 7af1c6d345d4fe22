// Permission for system notifications of schedule reminders, and the icon they show.

// The product icon every system notification of the page carries.
export const NOTIFICATION_ICON = '/assets/pilvo-icon.svg';

const TEXT = {
  unsupported: 'Notifikasi tidak didukung browser ini.',
  active: 'Notifikasi aktif',
  activeStatus: 'Notifikasi jadwal aktif selama Pilvo terbuka.',
  activeToast: 'Notifikasi berhasil diaktifkan',
  ask: 'Aktifkan notifikasi',
  deniedStatus: 'Izin belum diberikan. Periksa izin notifikasi di browser.',
  deniedToast: 'Izin notifikasi belum diberikan',
};

export function notificationsGranted() {
  return typeof Notification === 'function' && Notification.permission === 'granted';
}

// Wires the button and returns `requestNotifications`.
export function initializeNotifications({ button, status, notify }) {
  if (notificationsGranted() && button) button.textContent = TEXT.active;

  async function requestNotifications() {
    if (typeof Notification !== 'function') {
      if (status) status.textContent = TEXT.unsupported;
      return;
    }
    let permission = 'default';
    try {
      permission = await Notification.requestPermission();
    } catch {
      permission = Notification.permission;
    }
    const granted = permission === 'granted';
    if (button) button.textContent = granted ? TEXT.active : TEXT.ask;
    if (status) status.textContent = granted ? TEXT.activeStatus : TEXT.deniedStatus;
    notify(granted ? TEXT.activeToast : TEXT.deniedToast);
  }

  button?.addEventListener('click', () => {
    requestNotifications();
  });
  return requestNotifications;
}
