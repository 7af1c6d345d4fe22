// Module android-settings: the Android host's settings block in the
// appearance panel. With a host that offers the floating companion it runs the
// floating button (status, open, close, options), the charging and permission
// shortcuts and passes the page's theme to the host; with an older host it
// explains what is missing and keeps the controls disabled.
import { DISPLAY_ERROR_EVENT, mobileHost } from './mobile-host.js';

export const STATUS_TEXT = Object.freeze({
  needsPermission: 'Aktifkan izin tampil di atas aplikasi lain pada Pengaturan Android.',
  active: 'Pilvo mengambang aktif.',
  activeWithoutNotifications: 'Pilvo mengambang aktif. Izinkan notifikasi Android agar status layanan terlihat.',
  overlayNeeded: 'Izin tampil di atas aplikasi lain diperlukan.',
  off: 'Pendamping nonaktif.',
  opening: 'Membuka Pilvo mengambang…',
  stuck: 'Tombol belum muncul. Matikan lalu aktifkan kembali.',
  failed: 'Tombol mengambang belum dapat dibuka. Coba lagi.',
  openingPermission: 'Membuka izin Pilvo mengambang…',
  closed: 'Pilvo mengambang ditutup.',
  oldApp: 'APK ini belum mendukung mode meja dan tombol mengambang. Pasang APK yang diperbarui.',
  preview: 'Pratinjau tersedia di sini. Pengaktifan saat dicas dan tombol mengambang memerlukan APK Android terbaru.',
});

// After the user grants the permission the host needs a moment to show the button.
export const RETRY = Object.freeze({ delayMs: 250, times: 12 });

// Themes with a dark surface; the host draws its popup dark for them.
const DARK_THEMES = new Set(['graphite', 'violet', 'cosmic', 'terminal', 'studio']);
const HEX_COLOUR = /^#[0-9a-f]{6}$/i;

const CONTROL_IDS = ['floatingToggle', 'floatingStyle', 'floatingAutoHide', 'floatingHideDelay', 'showFloatingPilvo', 'hideFloatingPilvo', 'chargingSettings'];

// The host's status answer as an object, null when it gave none; throws on malformed JSON.
function parseStatus(text) {
  if (text === '') return null;
  const status = JSON.parse(text);
  if (status === null) return null;
  if (typeof status !== 'object' || Array.isArray(status)) throw new TypeError('floating status');
  return status;
}

function setSwitch(button, on) {
  button.setAttribute('aria-checked', String(on));
}

const switchOn = (button) => button.getAttribute('aria-checked') === 'true';

function selectIfOffered(select, value) {
  const wanted = String(value);
  if ([...select.options].some((option) => option.value === wanted)) select.value = wanted;
}

function shortcutButton(doc, label, action) {
  const button = doc.createElement('button');
  button.type = 'button';
  button.className = 'chip-button';
  button.textContent = label;
  button.addEventListener('click', action);
  return button;
}

export function initializeAndroidSettings({ win = window, doc = document, host = mobileHost(win) } = {}) {
  const block = doc.getElementById('androidCompanionSettings');
  const floatingBlock = doc.getElementById('floatingPilvoSettings');
  const chargingBlock = doc.getElementById('androidChargingSettings');
  const statusLine = doc.getElementById('androidCompanionStatus');
  const shortcuts = doc.getElementById('floatingShortcuts');
  const controls = Object.fromEntries(CONTROL_IDS.map((id) => [id, doc.getElementById(id)]));
  if (!block || !floatingBlock || !statusLine || !shortcuts || Object.values(controls).some((control) => !control)) return null;
  const { floatingToggle, floatingStyle, floatingAutoHide, floatingHideDelay } = controls;

  function say(text) {
    statusLine.textContent = text;
    statusLine.hidden = false;
  }

  win.addEventListener(DISPLAY_ERROR_EVENT, (event) => {
    const message = event.detail?.message;
    if (typeof message === 'string' && message) say(message);
  });

  block.hidden = false;
  if (!host.display.companionAvailable()) {
    say(host.has('voice') ? STATUS_TEXT.oldApp : STATUS_TEXT.preview);
    floatingBlock.hidden = true;
    if (chargingBlock) chargingBlock.hidden = true;
    for (const control of Object.values(controls)) control.disabled = true;
    return { floating: false };
  }

  const panel = doc.getElementById('settings-panel-appearance');
  const heading = panel?.querySelector('.settings-heading');
  if (heading) heading.after(floatingBlock);
  else panel?.prepend(floatingBlock);
  floatingBlock.querySelector('.settings-subheading')?.after(statusLine);
  for (const control of Object.values(controls)) control.disabled = false;
  floatingHideDelay.disabled = !switchOn(floatingAutoHide);

  if (host.has('display', 'backgroundSettings')) {
    shortcuts.append(shortcutButton(doc, 'Pengaturan baterai Android', () => host.display.backgroundSettings()));
  }
  const notificationButton = shortcutButton(doc, 'Izin notifikasi Android', () => host.display.notificationSettings());
  shortcuts.append(notificationButton);

  let retryTimer = null;
  let retries = 0;

  function cancelRetry() {
    if (retryTimer !== null) win.clearTimeout(retryTimer);
    retryTimer = null;
  }

  function showStatus(status) {
    const active = status.active === true;
    const enabled = typeof status.enabled === 'boolean' ? status.enabled : active;
    const notificationsAllowed = status.notification !== false;
    setSwitch(floatingToggle, enabled);
    if (status.style !== undefined) selectIfOffered(floatingStyle, status.style);
    if (typeof status.autoHide === 'boolean') setSwitch(floatingAutoHide, status.autoHide);
    if (status.hideDelay !== undefined) selectIfOffered(floatingHideDelay, status.hideDelay);
    floatingHideDelay.disabled = !switchOn(floatingAutoHide);
    notificationButton.hidden = notificationsAllowed;

    if (status.permission === true && enabled && !active) {
      if (retries >= RETRY.times) {
        say(STATUS_TEXT.stuck);
        return;
      }
      retries += 1;
      say(STATUS_TEXT.opening);
      retryTimer = win.setTimeout(refresh, RETRY.delayMs);
      return;
    }
    retries = 0;
    if (active) say(notificationsAllowed ? STATUS_TEXT.active : STATUS_TEXT.activeWithoutNotifications);
    else say(enabled ? STATUS_TEXT.overlayNeeded : STATUS_TEXT.off);
  }

  function refresh() {
    cancelRetry();
    const answer = host.display.floatingStatus();
    let status;
    try {
      if (answer === null) throw new Error('floating status unavailable');
      status = parseStatus(answer);
    } catch {
      say(STATUS_TEXT.failed);
      return;
    }
    if (status) showStatus(status);
    else say(STATUS_TEXT.needsPermission);
  }

  function open() {
    cancelRetry();
    retries = 0;
    say(STATUS_TEXT.openingPermission);
    if (!host.display.floating(true)) {
      say(STATUS_TEXT.failed);
      return;
    }
    refresh();
  }

  function close() {
    cancelRetry();
    host.display.floating(false);
    say(STATUS_TEXT.closed);
    setSwitch(floatingToggle, false);
  }

  function sendOptions() {
    host.display.floatingOptions(floatingStyle.value, switchOn(floatingAutoHide));
    host.display.floatingDelay(Number(floatingHideDelay.value));
  }

  floatingToggle.addEventListener('click', () => (switchOn(floatingToggle) ? close() : open()));
  controls.showFloatingPilvo.addEventListener('click', open);
  controls.hideFloatingPilvo.addEventListener('click', close);
  floatingStyle.addEventListener('change', sendOptions);
  floatingHideDelay.addEventListener('change', sendOptions);
  floatingAutoHide.addEventListener('click', () => {
    setSwitch(floatingAutoHide, !switchOn(floatingAutoHide));
    floatingHideDelay.disabled = !switchOn(floatingAutoHide);
    sendOptions();
  });
  controls.chargingSettings.addEventListener('click', () => host.display.chargingSettings());

  const root = doc.documentElement;
  function passTheme() {
    const brand = win.getComputedStyle(root).getPropertyValue('--brand').trim();
    if (HEX_COLOUR.test(brand)) host.display.theme(brand);
    host.display.setPopupTheme(DARK_THEMES.has(root.dataset.theme));
  }
  new win.MutationObserver(passTheme).observe(root, { attributes: true, attributeFilter: ['data-theme', 'style'] });
  passTheme();

  win.addEventListener('focus', refresh);
  doc.addEventListener('visibilitychange', () => {
    if (doc.visibilityState === 'visible') refresh();
    else cancelRetry();
  });
  refresh();
  return { floating: true, refresh };
}
