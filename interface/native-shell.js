// Module native-shell: learns which host the page runs in, runs the title bar
// of the frameless desktop window (drag region, window buttons, full screen)
// and moves two utility controls into the settings panels; it also starts the
// Android host's popup view and settings block. It starts itself once per page
// load of the main document, in every host.
import { hostOffers } from './mobile-host.js';

const MOBILE_PLATFORMS = new Set(['android', 'ios']);
// Desktop programs that host the floating companion and its relay.
const COMPANION_PLATFORMS = new Set(['windows', 'linux']);
const WINDOW_COMMANDS = {
  minimize: 'native_minimize',
  maximize: 'native_toggle_maximize',
  close: 'native_close',
};

// Window commands fail only when the window cannot do what was asked; the
// page has nothing to show for that, so their rejections are dropped.
const ignore = () => {};

// The desktop program's script interface, or null in a browser or another host.
export function shellBridge(win = globalThis.window) {
  const shell = win?.__PILVO_SHELL__;
  return shell && typeof shell.invoke === 'function' ? shell : null;
}

const platforms = new WeakMap();

// The platform the desktop program or a mobile host names, or null in a
// browser or when the host does not answer; asked once per window.
export function nativePlatform(win = globalThis.window) {
  const shell = shellBridge(win);
  if (!shell) return Promise.resolve(null);
  if (!platforms.has(win)) {
    platforms.set(win, shell.invoke('native_platform').then((name) => (typeof name === 'string' && name ? name : null), () => null));
  }
  return platforms.get(win);
}

// Every platform of our desktop program (Windows, Linux, …), as opposed to a mobile host.
export function isDesktopPlatform(platform) {
  return typeof platform === 'string' && platform !== '' && !MOBILE_PLATFORMS.has(platform);
}

function settingRow(doc, title, text, control) {
  const row = doc.createElement('div');
  row.className = 'setting-row settings-utility';
  const copy = doc.createElement('div');
  copy.className = 'setting-copy';
  const heading = doc.createElement('strong');
  heading.textContent = title;
  const note = doc.createElement('span');
  note.textContent = text;
  copy.append(heading, note);
  row.append(copy, control);
  return row;
}

function insertAfterHeading(panel, row) {
  const heading = panel.querySelector('h1, h2, h3, h4, h5, h6');
  if (heading) heading.after(row);
  else panel.prepend(row);
}

// "Status akun" with the account status button in the account panel, and
// "Unduh aplikasi" with the download button in the appearance panel.
export function insertSettingsRows(doc = document) {
  const rows = [
    ['settings-panel-account', 'Status akun', 'Koneksi dan sinkronisasi Pilvo.', 'statusButton'],
    ['settings-panel-appearance', 'Unduh aplikasi', 'APK Android dan EXE Windows terbaru.', 'openDownloads'],
  ];
  for (const [panelId, title, text, controlId] of rows) {
    const panel = doc.getElementById(panelId);
    const control = doc.getElementById(controlId);
    if (!panel || !control || control.closest('.settings-utility')) continue;
    insertAfterHeading(panel, settingRow(doc, title, text, control));
  }

  // Caught in the capture phase so that the settings dialog is closed before
  // the download dialog's own handler opens it.
  doc.addEventListener('click', (event) => {
    if (!event.target?.closest?.('#openDownloads')) return;
    const settings = doc.getElementById('settingsDialog');
    if (settings?.open) settings.close();
  }, true);
  doc.getElementById('downloadDialog')?.addEventListener('close', () => {
    doc.getElementById('openSettings')?.focus();
  });
}

function setFlag(element, name, on) {
  if (on) element.setAttribute(name, '');
  else element.removeAttribute(name);
}

// The Android host's popup view; the page works without it.
function loadNativePopup({ win, doc }) {
  import('./native-popup.js')
    .then((module) => module.initializeNativePopup({ win, doc }))
    .catch(ignore);
}

// The Android host's settings block; loaded only inside that host.
function loadAndroidSettings({ win, doc }) {
  if (!hostOffers('display', undefined, win)) return;
  import('./android-settings.js')
    .then((module) => module.initializeAndroidSettings({ win, doc }))
    .catch(ignore);
}

function loadDesktopCompanion({ win, doc, shell }) {
  import('./desktop-bridge.js')
    .then((module) => module.initializeDesktopCompanion?.({ win, doc, shell }))
    .catch(ignore); // the page works without the companion relay
}

// The title bar and full screen of the desktop program. Resolves to the
// platform name, or null when the page is not inside the desktop program.
export async function initializeDesktopShell({ win = window, doc = document, loadCompanion = loadDesktopCompanion } = {}) {
  const shell = shellBridge(win);
  const titlebar = doc.getElementById('nativeTitlebar');
  if (!shell || !titlebar) return null;

  const platform = await nativePlatform(win);
  if (!platform) return null; // as in a browser
  const root = doc.documentElement;
  root.dataset.nativePlatform = platform;
  if (!isDesktopPlatform(platform)) {
    root.setAttribute('data-native-mobile', '');
    return platform;
  }
  root.setAttribute('data-native-desktop', '');
  if (COMPANION_PLATFORMS.has(platform)) loadCompanion({ win, doc, shell });
  titlebar.hidden = false;

  const exitButton = doc.getElementById('nativeFullscreenExit');
  const showFullscreen = (fullscreen) => {
    setFlag(root, 'data-native-fullscreen', fullscreen);
    if (exitButton) exitButton.hidden = !fullscreen;
  };
  const toggleFullscreen = () => shell.invoke('native_toggle_fullscreen')
    .then((fullscreen) => showFullscreen(fullscreen === true), ignore);

  exitButton?.addEventListener('click', toggleFullscreen);
  doc.addEventListener('keydown', (event) => {
    const fullscreenKey = event.key === 'F11'
      || (event.key === 'Escape' && root.hasAttribute('data-native-fullscreen'));
    if (!fullscreenKey) return;
    event.preventDefault();
    if (!event.repeat) toggleFullscreen(); // a held key toggles once
  });

  titlebar.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !event.target.closest('[data-native-drag]')) return;
    shell.invoke('native_start_dragging').catch(ignore);
  });
  titlebar.addEventListener('dblclick', (event) => {
    if (!event.target.closest('[data-native-drag]')) return;
    shell.invoke('native_toggle_maximize').catch(ignore);
  });
  titlebar.addEventListener('click', (event) => {
    const button = event.target.closest('[data-native-window]');
    if (!button || !titlebar.contains(button)) return;
    const action = button.dataset.nativeWindow;
    if (action === 'fullscreen') toggleFullscreen();
    else if (WINDOW_COMMANDS[action]) shell.invoke(WINDOW_COMMANDS[action]).catch(ignore);
  });
  return platform;
}

export function initializeNativeShell({ win = window, doc = document } = {}) {
  insertSettingsRows(doc);
  loadNativePopup({ win, doc });
  loadAndroidSettings({ win, doc });
  return initializeDesktopShell({ win, doc });
}

if (typeof document !== 'undefined') initializeNativeShell();
