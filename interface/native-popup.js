// Module native-popup: the page side of the Android host's small popup view.
// A bar with the word "Pilvo", "Bicara" and a close button stands first in
// the page (shown only in the popup view); the host's popup events set the
// root's `data-native-popup` and `popupGeneration`; while the view is open,
// the height the page needs is reported to the host after every change.
import { POPUP_CLOSE_EVENT, POPUP_EVENT, mobileHost } from './mobile-host.js';
import { QUICK_VOICE_EVENT } from './speech.js';
import { ASSISTANT_STOP_EVENT } from './assistant.js';
import { EXIT_FULLSCREEN_EVENT } from './robot-fullscreen.js';

// Heard here: the popup's content changed size.
// no detail
export const POPUP_RESIZE_EVENT = 'pilvo:popup-resize';

export const POPUP_HEIGHT = Object.freeze({ voice: 64, photo: 288, photoWithForm: 420, min: 180, max: 420, unknownContent: 128, chrome: 96 });

// The height the host gives the popup for the panel's mode.
export function popupHeight({ mode = 'result', formOpen = false, scrollHeight } = {}) {
  if (mode === 'voice') return POPUP_HEIGHT.voice;
  if (mode === 'photo') return formOpen ? POPUP_HEIGHT.photoWithForm : POPUP_HEIGHT.photo;
  const content = Number.isFinite(scrollHeight) && scrollHeight > 0 ? scrollHeight : POPUP_HEIGHT.unknownContent;
  return Math.min(POPUP_HEIGHT.max, Math.max(POPUP_HEIGHT.min, Math.ceil(content + POPUP_HEIGHT.chrome)));
}

function popupBar(doc, host, win) {
  const bar = doc.createElement('div');
  bar.className = 'native-popup-bar';
  const name = doc.createElement('strong');
  name.textContent = 'Pilvo';
  const speak = doc.createElement('button');
  speak.type = 'button';
  speak.className = 'native-popup-voice';
  speak.textContent = 'Bicara';
  speak.addEventListener('click', () => win.dispatchEvent(new win.CustomEvent(QUICK_VOICE_EVENT)));
  const close = doc.createElement('button');
  close.type = 'button';
  close.className = 'native-popup-close';
  close.textContent = '×';
  close.setAttribute('aria-label', 'Tutup jendela Pilvo');
  close.title = 'Tutup jendela Pilvo';
  close.addEventListener('click', () => host.display.closePopup());
  bar.append(name, speak, close);
  return bar;
}

export function initializeNativePopup({ win = window, doc = document, host = mobileHost(win) } = {}) {
  const root = doc.documentElement;
  if (!doc.querySelector('.native-popup-bar')) doc.body.prepend(popupBar(doc, host, win));
  let pending = false;

  // Two frames after a change, so the page has laid out what changed.
  function report() {
    if (pending || !root.hasAttribute('data-native-popup')) return;
    pending = true;
    win.requestAnimationFrame(() => win.requestAnimationFrame(() => {
      pending = false;
      if (!root.hasAttribute('data-native-popup')) return;
      const mode = root.dataset.popupMode || 'result';
      const height = popupHeight({
        mode,
        formOpen: Boolean(doc.querySelector('#quickPanel [data-quick-editor]:not([hidden])')),
        scrollHeight: doc.body.scrollHeight,
      });
      if (host.has('display', 'popupReady')) host.display.popupReady(Number(root.dataset.popupGeneration), mode, height);
      else host.display.popupHeight(height);
    }));
  }

  win.addEventListener(POPUP_EVENT, (event) => {
    const active = event.detail?.active === true;
    if (active && root.hasAttribute('data-robot-fullscreen')) win.dispatchEvent(new win.CustomEvent(EXIT_FULLSCREEN_EVENT));
    if (active) root.setAttribute('data-native-popup', '');
    else root.removeAttribute('data-native-popup');
    if (event.detail && 'generation' in event.detail) root.dataset.popupGeneration = String(event.detail.generation);
    report();
  });
  win.addEventListener(POPUP_CLOSE_EVENT, () => win.dispatchEvent(new win.CustomEvent(ASSISTANT_STOP_EVENT)));
  win.addEventListener(POPUP_RESIZE_EVENT, report);
  const card = doc.getElementById('quickPanel') ?? doc.getElementById('conversation');
  if (card && typeof win.ResizeObserver === 'function') new win.ResizeObserver(report).observe(card);
  return { report };
}
