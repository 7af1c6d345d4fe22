// Shared interface kit: escaping, icons, small markup builders, dialogs,
// the settings dialog, scroll following and the motion rules.
import { ICON_DRAWINGS } from './icons.js';
import { shortcutIconPaths } from './shortcut-icons.js';

const HTML_ENTITIES = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&#39;',
};

// Every stored or typed text that goes into markup passes through here;
// quotes are escaped too so the result is safe inside attribute values.
export function escapeHtml(value) {
  if (value === null || value === undefined) return '';
  return String(value).replace(/[&<>"']/g, (character) => HTML_ENTITIES[character]);
}

// Within this distance of the end a scroll region keeps following new content.
const FOLLOW_DISTANCE = 32;

// A scroll region that follows its end while the reader is at the end, and
// otherwise keeps what the reader looks at in place while content changes.
// Returns `update(render, { follow })`.
// The tab a key moves to in a strip of `length` tabs (arrows wrap round, Home and End
// jump to the ends), or null for any other key.
export function tabKeyTarget(key, index, length) {
  const moves = {
    ArrowRight: (index + 1) % length,
    ArrowLeft: (index - 1 + length) % length,
    Home: 0,
    End: length - 1,
  };
  return key in moves ? moves[key] : null;
}

export function createScrollRegion(viewport, content = viewport) {
  let following = true;
  let followToken = 0;
  const nearEnd = () => viewport.scrollHeight - viewport.scrollTop - viewport.clientHeight <= FOLLOW_DISTANCE;
  const toEnd = () => {
    viewport.scrollTop = viewport.scrollHeight;
  };
  viewport.addEventListener('scroll', () => {
    following = nearEnd();
  }, { passive: true });
  // The reader taking hold of the region wins over a follow still waiting for a frame.
  const cancelFollow = () => {
    followToken += 1;
  };
  viewport.addEventListener('wheel', cancelFollow, { passive: true });
  viewport.addEventListener('touchstart', cancelFollow, { passive: true });
  if (typeof ResizeObserver === 'function') {
    new ResizeObserver(() => {
      if (following) toEnd();
    }).observe(content);
  }

  return function update(render, { follow = false } = {}) {
    if (follow || following || nearEnd()) {
      render();
      following = true;
      toEnd();
      // Late layout (fonts, wrapping) can still grow the content for two frames.
      const token = ++followToken;
      requestAnimationFrame(() => {
        if (token !== followToken) return;
        toEnd();
        requestAnimationFrame(() => {
          if (token === followToken) toEnd();
        });
      });
      return;
    }
    const top = viewport.getBoundingClientRect().top;
    const anchor = Array.from(content.children).find((child) => child.getBoundingClientRect().bottom > top);
    const before = anchor?.getBoundingClientRect().top;
    render();
    if (anchor?.isConnected) viewport.scrollTop += anchor.getBoundingClientRect().top - before;
  };
}

// --- icons -------------------------------------------------------------------

const SVG_OPEN = '<svg class="icon" viewBox="0 0 24 24" aria-hidden="true" focusable="false" fill="none"'
  + ' stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">';

export function icon(name) {
  const path = Object.hasOwn(shortcutIconPaths, name) ? shortcutIconPaths[name] : null;
  if (path) return `${SVG_OPEN}<path d="${path}"/></svg>`;
  const drawing = Object.hasOwn(ICON_DRAWINGS, name) ? ICON_DRAWINGS[name] : ICON_DRAWINGS.target;
  return `${SVG_OPEN}${drawing}</svg>`;
}

export function hydrateIcons(root = document) {
  for (const element of root.querySelectorAll('[data-icon]')) {
    const template = document.createElement('template');
    template.innerHTML = icon(element.dataset.icon);
    const svg = template.content.firstElementChild;
    // Extra classes on the placeholder (sizes, colours) stay on the icon.
    for (const name of element.classList) svg.classList.add(name);
    element.replaceWith(svg);
  }
}

const bankEntry = (name, label, keywords) => Object.freeze({ name, label, keywords });

// Icons a user can pick for a schedule, with the words the search matches.
export const iconBank = Object.freeze([
  bankEntry('calendar', 'Kalender', 'jadwal agenda tanggal'),
  bankEntry('sun', 'Matahari', 'pagi siang cerah'),
  bankEntry('target', 'Target', 'tujuan sasaran'),
  bankEntry('dumbbell', 'Olahraga', 'gym latihan kebugaran'),
  bankEntry('wallet', 'Keuangan', 'uang dompet'),
  bankEntry('alarm', 'Alarm', 'pengingat waktu'),
  bankEntry('sparkle', 'Ide', 'ide penting kreatif'),
  bankEntry('home', 'Rumah', 'rumah keluarga'),
  bankEntry('briefcase', 'Kerja', 'kantor pekerjaan'),
  bankEntry('book', 'Buku', 'baca belajar'),
  bankEntry('coffee', 'Kopi', 'minum kafe'),
  bankEntry('utensils', 'Makan', 'kuliner masak'),
  bankEntry('cart', 'Belanja', 'toko kebutuhan'),
  bankEntry('car', 'Mobil', 'kendaraan berkendara'),
  bankEntry('bus', 'Bus', 'transportasi perjalanan'),
  bankEntry('train', 'Kereta', 'transportasi perjalanan'),
  bankEntry('plane', 'Pesawat', 'liburan perjalanan'),
  bankEntry('phone', 'Telepon', 'panggilan komunikasi'),
  bankEntry('mail', 'Pesan', 'email komunikasi'),
  bankEntry('heart', 'Kesehatan', 'kesehatan hati'),
  bankEntry('medical', 'Medis', 'dokter kesehatan'),
  bankEntry('pill', 'Obat', 'kesehatan vitamin'),
  bankEntry('gift', 'Hadiah', 'ulang tahun perayaan'),
  bankEntry('music', 'Musik', 'lagu hiburan'),
  bankEntry('camera', 'Foto', 'kamera kenangan'),
  bankEntry('lock', 'Keamanan', 'kunci privasi'),
  bankEntry('key', 'Kunci', 'akses keamanan'),
  bankEntry('wifi', 'Internet', 'wifi koneksi'),
  bankEntry('cloud', 'Awan', 'cuaca penyimpanan'),
  bankEntry('moon', 'Malam', 'tidur malam'),
  bankEntry('star', 'Favorit', 'bintang penting'),
  bankEntry('fire', 'Semangat', 'energi motivasi'),
  bankEntry('leaf', 'Alam', 'tanaman lingkungan'),
  bankEntry('dog', 'Anjing', 'hewan peliharaan'),
  bankEntry('cat', 'Kucing', 'hewan peliharaan'),
  bankEntry('people', 'Orang', 'keluarga teman'),
  bankEntry('school', 'Sekolah', 'kelas belajar'),
  bankEntry('map', 'Peta', 'lokasi perjalanan'),
  bankEntry('pin', 'Lokasi', 'tempat alamat'),
  bankEntry('bank', 'Bank', 'rekening transfer keuangan'),
  bankEntry('receipt', 'Struk', 'tagihan transaksi'),
  bankEntry('clock', 'Jam', 'waktu jadwal'),
  bankEntry('flag', 'Tanda', 'prioritas penting'),
]);

// --- small markup builders ---------------------------------------------------

// `attributes` is markup written by the caller, never stored text.
export function iconAction(name, label, attributes = '') {
  const classes = name === 'trash' ? 'icon-button row-action danger-text' : 'icon-button row-action';
  const text = escapeHtml(label);
  return `<button type="button" class="${classes}" aria-label="${text}" title="${text}" ${attributes}>${icon(name)}</button>`;
}

export function emptyState(name, title, help) {
  return `<div class="empty-state">${icon(name)}<strong>${escapeHtml(title)}</strong>`
    + `${help ? `<p>${escapeHtml(help)}</p>` : ''}</div>`;
}

function fieldClasses(full, phoneFull) {
  return ['field', full ? 'field-full' : '', phoneFull ? 'field-phone-full' : ''].filter(Boolean).join(' ');
}

export function inputField(name, label, attributes = '', help = '', full = false, phoneFull = false) {
  const id = escapeHtml(name);
  const described = help ? ` aria-describedby="help-${id}"` : '';
  return `<label class="${fieldClasses(full, phoneFull)}"><span class="field-label">${escapeHtml(label)}</span>`
    + `<input id="field-${id}" name="${id}" ${attributes}${described}>`
    + `${help ? `<small id="help-${id}" class="field-help">${escapeHtml(help)}</small>` : ''}</label>`;
}

export function selectField(name, label, options, selected = '', phoneFull = false) {
  const id = escapeHtml(name);
  const list = Array.isArray(options) ? [...options] : [];
  const chosen = selected === null || selected === undefined ? '' : String(selected);
  // A stored choice that left the list still shows as chosen rather than silently changing.
  if (chosen !== '' && !list.some(([value]) => String(value) === chosen)) list.push([chosen, chosen]);
  const markup = list.map(([value, text]) => `<option value="${escapeHtml(value)}"`
    + `${String(value) === chosen ? ' selected' : ''}>${escapeHtml(text)}</option>`).join('');
  return `<label class="${fieldClasses(false, phoneFull)}"><span class="field-label">${escapeHtml(label)}</span>`
    + `<select id="field-${id}" name="${id}">${markup}</select></label>`;
}

export function createTaskPanel(id, label) {
  const section = document.createElement('section');
  section.id = id;
  section.className = 'task-panel';
  section.setAttribute('aria-label', label);
  document.body.append(section);
  return section;
}

// --- motion ------------------------------------------------------------------

export const MOTION_KEY = 'pilvo-ui-motion';
const MOTION_MODES = ['full', 'gentle', 'off'];
const ENTER_EASING = 'cubic-bezier(.16,1,.3,1)';
const MAX_ENTRY_BATCH = 12;
const ENTRY_SELECTOR = '[role="tabpanel"], [role="region"], .shopping-card, .module-card, .chat-message,'
  + ' .agenda-row, #toast, #draftSection, .icon-bank';
const MARKER_GROUPS = '.view-tabs, .settings-tabs, .filter-group[role="group"], .filter-group[role="radiogroup"],'
  + ' .mobile-primary-nav';
const MARKER_SELECTED = '[aria-selected="true"], [aria-pressed="true"], [aria-checked="true"], [aria-current="page"]';
const KEYBOARD_KEYS = new Set(['Tab', 'Enter', ' ', 'Escape', 'Home', 'End', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight']);

const entryAnimations = new WeakMap();
const runningEntries = new Set();

const root = () => document.documentElement;
const motionMode = () => root().dataset.uiMotion || 'full';
const systemReducesMotion = () => globalThis.matchMedia?.('(prefers-reduced-motion: reduce)').matches === true;

function readStored(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStored(key, value) {
  try {
    localStorage.setItem(key, value);
  } catch {
    // Storage may be full or blocked; the choice still applies to this page.
  }
}

function mayAnimate(element) {
  if (typeof element?.animate !== 'function') return false;
  if (element.hidden || element.closest?.('[hidden]')) return false;
  const mode = motionMode();
  if (mode === 'off') return false;
  return !(mode !== 'full' && systemReducesMotion());
}

export function animateEnter(element, { distance = 14, duration = 380 } = {}) {
  if (!mayAnimate(element)) return null;
  entryAnimations.get(element)?.cancel();
  let keyframes;
  let time = duration;
  if (motionMode() === 'gentle') {
    keyframes = [{ opacity: 0.25 }, { opacity: 1 }];
    time = 200;
  } else if (element.localName === 'dialog') {
    keyframes = [{ opacity: 0.15, transform: 'scale(.97)' }, { opacity: 1, transform: 'none' }];
  } else {
    keyframes = [{ opacity: 0.15, transform: `translateY(${distance}px)` }, { opacity: 1, transform: 'none' }];
  }
  // No fill: once done the element's own style applies again, so fixed and
  // sticky children are not trapped under a leftover transform.
  const animation = element.animate(keyframes, { duration: time, easing: ENTER_EASING });
  entryAnimations.set(element, animation);
  runningEntries.add(animation);
  const forget = () => {
    runningEntries.delete(animation);
    if (entryAnimations.get(element) === animation) entryAnimations.delete(element);
  };
  animation.addEventListener('finish', forget);
  animation.addEventListener('cancel', forget);
  return animation;
}

export function animateViewChange(element) {
  return animateEnter(element, { distance: 6, duration: 220 });
}

function enterOptions(element) {
  if (element.matches('.chat-message') || element.closest('#conversation')) return { distance: 8, duration: 220 };
  if (element.matches('[role="tabpanel"]')) return { distance: 6, duration: 220 };
  return {};
}

// Animates what appears on the page, a few outermost elements at a time so a
// long list that renders at once does not start dozens of animations.
function observeEntries() {
  let pending = new Set();
  let queued = false;
  const flush = () => {
    queued = false;
    const batch = [...pending].filter((element) => element.isConnected);
    pending = new Set();
    if (motionMode() === 'off') return;
    const outermost = batch.filter((element) => !batch.some((other) => other !== element && other.contains(element)));
    for (const element of outermost.slice(0, MAX_ENTRY_BATCH)) animateEnter(element, enterOptions(element));
  };
  const consider = (element) => {
    if (element.nodeType !== 1) return;
    if (element.matches(ENTRY_SELECTOR)) pending.add(element);
    else element.querySelectorAll?.(ENTRY_SELECTOR).forEach((inner) => pending.add(inner));
    if (!queued) {
      queued = true;
      queueMicrotask(flush);
    }
  };
  new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === 'childList') record.addedNodes.forEach(consider);
      else if (record.target.hidden === false) consider(record.target);
    }
  }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['hidden'] });
}

// Writes the selected control's box into the group's style variables so the
// style sheet can slide one marker under whichever control is selected.
function placeMarker(group) {
  const selected = [...group.querySelectorAll(MARKER_SELECTED)].find((control) => control.parentElement === group
    || control.parentElement?.parentElement === group);
  if (!selected || selected.offsetParent === null) {
    group.classList.remove('has-marker');
    return;
  }
  const box = group.getBoundingClientRect();
  const own = selected.getBoundingClientRect();
  const values = {
    '--switch-x': `${own.left - box.left - group.clientLeft + group.scrollLeft}px`,
    '--switch-y': `${own.top - box.top - group.clientTop + group.scrollTop}px`,
    '--switch-width': `${own.width}px`,
    '--switch-height': `${own.height}px`,
  };
  for (const [name, value] of Object.entries(values)) {
    if (group.style.getPropertyValue(name) !== value) group.style.setProperty(name, value);
  }
  group.classList.add('has-marker');
}

function trackSelectionMarkers() {
  const sized = new WeakSet();
  const resize = typeof ResizeObserver === 'function'
    ? new ResizeObserver((entries) => entries.forEach((entry) => placeMarker(entry.target)))
    : null;
  let queued = false;
  const update = () => {
    queued = false;
    for (const group of document.querySelectorAll(MARKER_GROUPS)) {
      if (resize && !sized.has(group)) {
        sized.add(group);
        resize.observe(group);
      }
      placeMarker(group);
    }
  };
  const schedule = () => {
    if (queued) return;
    queued = true;
    queueMicrotask(update);
  };
  new MutationObserver(schedule).observe(document.body, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ['aria-selected', 'aria-pressed', 'aria-checked', 'aria-current', 'hidden'],
  });
  window.addEventListener('resize', schedule);
  document.fonts?.ready.then(schedule, () => {});
  update();
  return update;
}

function applyMotion(mode) {
  root().dataset.uiMotion = mode;
  if (mode !== 'off') return;
  for (const animation of [...runningEntries]) animation.cancel();
  for (const scene of document.querySelectorAll('.time-scene')) {
    scene.getAnimations?.({ subtree: true }).forEach((animation) => animation.cancel());
  }
}

let motionHandle = null;

export function initializeMotion() {
  if (motionHandle) return motionHandle;
  const stored = readStored(MOTION_KEY);
  let mode;
  if (stored === null) mode = systemReducesMotion() ? 'gentle' : 'full';
  else mode = MOTION_MODES.includes(stored) ? stored : 'full';
  applyMotion(mode);

  const select = document.getElementById('uiMotion');
  if (select) {
    select.value = mode;
    select.addEventListener('change', () => {
      const next = MOTION_MODES.includes(select.value) ? select.value : 'full';
      writeStored(MOTION_KEY, next);
      applyMotion(next);
    });
  }

  document.addEventListener('pointerdown', () => {
    root().dataset.inputMode = 'pointer';
  }, true);
  document.addEventListener('keydown', (event) => {
    if (KEYBOARD_KEYS.has(event.key)) root().dataset.inputMode = 'keyboard';
  }, true);

  const updateMarkers = trackSelectionMarkers();
  observeEntries();
  for (const id of ['robotCompanion', 'conversation']) {
    const element = document.getElementById(id);
    if (element) animateEnter(element, { distance: 22, duration: 800 });
  }
  motionHandle = {
    get mode() {
      return motionMode();
    },
    updateMarkers,
  };
  return motionHandle;
}

// --- changing the main view --------------------------------------------------

const VIEW_ORDER = ['home', 'schedule', 'finance', 'goals', 'more'];
let viewSequence = 0;
let runningView = null;

const mainArea = () => document.getElementById('workspace') ?? document.querySelector('main');

function skipRunningView() {
  const running = runningView;
  runningView = null;
  if (!running) return;
  running.transition?.skipTransition?.();
  running.animations?.forEach((animation) => animation.cancel());
  clearTimeout(running.timer);
}

// Applies `change` (showing the view `name`) with the motion the theme and
// the preference ask for; of calls in quick succession only the latest applies.
export function transitionMainView(name, change) {
  const sequence = ++viewSequence;
  skipRunningView();
  const current = root().dataset.activeTab || 'home';
  const mode = motionMode();
  const area = mainArea();
  const canAnimate = typeof area?.animate === 'function';
  const apply = () => {
    if (sequence === viewSequence) change();
  };
  const fadeIn = () => {
    apply();
    if (canAnimate) area.animate([{ opacity: 0 }, { opacity: 1 }], { duration: 120 });
  };
  const viewTransition = typeof document.startViewTransition === 'function';

  if (root().dataset.theme === 'atelier' && name !== current) {
    if (mode === 'off' || !canAnimate) return apply();
    if (mode === 'gentle') return fadeIn();
    if (viewTransition) {
      runningView = { transition: document.startViewTransition(apply) };
      return undefined;
    }
    const position = (tab) => VIEW_ORDER.indexOf(tab);
    const sign = position(name) >= position(current) ? 1 : -1;
    const exit = area.animate([{ opacity: 1, transform: 'none' }, { opacity: 0, transform: `translateX(${-16 * sign}px)` }],
      { duration: 140, easing: 'cubic-bezier(.3,0,.8,.15)', fill: 'forwards' });
    const running = { animations: [exit] };
    runningView = running;
    let entered = false;
    const enter = () => {
      if (entered || runningView !== running) return;
      entered = true;
      clearTimeout(running.timer);
      exit.cancel();
      apply();
      window.scrollTo({ top: 0, behavior: 'instant' });
      running.animations = [area.animate([{ opacity: 0, transform: `translateX(${24 * sign}px)` }, { opacity: 1, transform: 'none' }],
        { duration: 320, easing: 'cubic-bezier(.05,.7,.1,1)' })];
    };
    exit.addEventListener('finish', enter);
    running.timer = setTimeout(enter, 190);
    return undefined;
  }

  const homeChange = (name === 'home') !== (current === 'home');
  if (!homeChange || mode === 'off' || root().hasAttribute('data-native-popup') || !canAnimate) return apply();
  if (viewTransition && mode === 'full') {
    runningView = { transition: document.startViewTransition(apply) };
    return undefined;
  }
  if (mode === 'gentle') return fadeIn();
  const out = area.animate([{ opacity: 1 }, { opacity: 0 }], { duration: 150 });
  const running = { animations: [out] };
  runningView = running;
  out.addEventListener('finish', () => {
    if (runningView !== running) return;
    apply();
    running.animations = [area.animate([{ opacity: 0, transform: 'translateY(8px)' }, { opacity: 1, transform: 'none' }],
      { duration: 250, easing: 'cubic-bezier(.23,1,.32,1)' })];
  });
  return undefined;
}

// --- dialogs -----------------------------------------------------------------

const FOCUS_FIRST = 'button, input, select';
const FOCUSABLE = 'a[href], button, input, select, textarea, summary, [tabindex]:not([tabindex="-1"])';

const displayed = (element) => element.getClientRects().length > 0
  && getComputedStyle(element).visibility !== 'hidden';

function focusableIn(container) {
  return [...container.querySelectorAll(FOCUSABLE)].filter((element) => !element.disabled
    && !(element.localName === 'input' && element.type === 'hidden')
    && element.tabIndex >= 0 && displayed(element));
}

function selectedWorkspaceTab() {
  return document.querySelector('.tabs [role="tab"][aria-selected="true"]');
}

// Open dialogs, the topmost last: Escape belongs to the topmost only.
const openDialogs = [];

// Modal dialog handling: focus in and back out, Escape and close buttons
// (when `canClose` allows), page scroll blocked, Tab kept inside.
export function createDialog(dialog, { canClose = () => true } = {}) {
  let trigger = null;
  let bodyOverflow = '';

  function close() {
    if (!dialog.open) return;
    const index = openDialogs.indexOf(dialog);
    if (index >= 0) openDialogs.splice(index, 1);
    dialog.close();
    document.body.style.overflow = bodyOverflow;
    dialog.dispatchEvent(new CustomEvent('pilvo:dialogclose'));
    const target = trigger?.isConnected && displayed(trigger) ? trigger : selectedWorkspaceTab();
    trigger = null;
    target?.focus({ preventScroll: true });
  }

  function open(focusTarget) {
    if (dialog.open) return;
    trigger = document.activeElement instanceof HTMLElement && document.activeElement !== document.body
      ? document.activeElement
      : null;
    bodyOverflow = document.body.style.overflow;
    dialog.showModal();
    openDialogs.push(dialog);
    animateEnter(dialog, { distance: 20, duration: 360 });
    document.body.style.overflow = 'hidden';
    // A function is asked only now, when the dialog's contents are laid out.
    const wanted = typeof focusTarget === 'function' ? focusTarget() : focusTarget;
    const first = wanted ?? [...dialog.querySelectorAll(FOCUS_FIRST)]
      .find((element) => !element.disabled && displayed(element));
    first?.focus();
  }

  const tryClose = () => {
    if (canClose()) close();
  };

  // The browser would close the dialog on Escape by itself, past `canClose`.
  // Escape is taken on the document so it also counts while the focused
  // control has been disabled (a form that is saving) and focus fell out.
  dialog.addEventListener('cancel', (event) => event.preventDefault());
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || !dialog.open || openDialogs.at(-1) !== dialog) return;
    event.preventDefault();
    event.stopPropagation();
    tryClose();
  }, true);
  dialog.addEventListener('keydown', (event) => {
    if (event.key !== 'Tab') return;
    const controls = focusableIn(dialog);
    if (controls.length === 0) {
      event.preventDefault();
      return;
    }
    const first = controls[0];
    const last = controls.at(-1);
    const inside = controls.includes(document.activeElement);
    if (event.shiftKey && (document.activeElement === first || !inside)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (document.activeElement === last || !inside)) {
      event.preventDefault();
      first.focus();
    }
  });
  dialog.addEventListener('click', (event) => {
    if (event.target.closest?.('[data-dialog-close]')) tryClose();
  });
  return { open, close };
}

const FORM_TEXT = {
  save: 'Simpan',
  saving: 'Menyimpan…',
  saveAnyway: 'Tetap simpan',
  changeTime: 'Ubah waktu',
  failed: 'Belum berhasil menyimpan. Isianmu tetap ada, silakan coba lagi.',
};

// Where the form dialog puts focus first: a visible text field, a themed picker
// button or a text area; a plain select stands in for its picker until the
// picker replaces it.
const FORM_FIRST = 'input:not([type="hidden"]), textarea, select, .picker-button';

function visuallyHidden(element) {
  return element.classList.contains('visually-hidden') || !displayed(element);
}

// The shared form dialog `appDialog`; returns `openForm`.
export function createFormDialog() {
  const dialog = document.getElementById('appDialog');
  const title = document.getElementById('dialogTitle');
  const description = document.getElementById('dialogDescription');
  const form = document.getElementById('dialogForm');
  const fields = document.getElementById('dialogFields');
  const errorLine = document.getElementById('dialogError');
  const save = document.getElementById('dialogSave');
  let busy = false;
  let conflict = null;
  let submitForm = null;
  const control = createDialog(dialog, { canClose: () => !busy });

  function clearConflict() {
    conflict = null;
    document.getElementById('conflictChangeTime')?.remove();
    if (!busy) save.textContent = FORM_TEXT.save;
  }

  function showError(text) {
    errorLine.textContent = text;
    errorLine.hidden = !text;
  }

  function setBusy(on) {
    busy = on;
    for (const element of form.elements) {
      if (on) {
        element.dataset.wasDisabled = String(element.disabled);
        element.disabled = true;
      } else if (element.dataset.wasDisabled !== undefined) {
        element.disabled = element.dataset.wasDisabled === 'true';
        delete element.dataset.wasDisabled;
      }
    }
    for (const button of dialog.querySelectorAll('[data-dialog-close]')) button.disabled = on;
    save.textContent = on ? FORM_TEXT.saving : conflict ? FORM_TEXT.saveAnyway : FORM_TEXT.save;
  }

  form.addEventListener('input', () => {
    if (conflict) clearConflict();
  });
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (busy || !submitForm || !form.checkValidity()) return;
    const data = new FormData(form);
    if (conflict) data.set('conflictConsent', conflict);
    const submit = submitForm;
    // Disabled controls drop focus; it comes back where it was if the dialog stays.
    const focused = document.activeElement;
    setBusy(true);
    try {
      await submit(data);
      setBusy(false);
      clearConflict();
      control.close();
    } catch (error) {
      if (error?.code === 'schedule_conflict' && error.conflictToken) {
        conflict = error.conflictToken;
        if (!document.getElementById('conflictChangeTime')) {
          const button = document.createElement('button');
          button.type = 'button';
          button.id = 'conflictChangeTime';
          button.className = 'text-button';
          button.textContent = FORM_TEXT.changeTime;
          button.addEventListener('click', () => {
            clearConflict();
            form.querySelector('[data-time-control]')?.focus();
          });
          errorLine.after(button);
        }
      }
      setBusy(false);
      showError(error?.userMessage || FORM_TEXT.failed);
      if (dialog.open && dialog.contains(focused)) focused.focus();
    }
  });

  return function openForm({ title: heading, description: text = '', fields: markup, submit }) {
    clearConflict();
    title.textContent = heading ?? '';
    description.textContent = text ?? '';
    description.hidden = !text;
    fields.innerHTML = markup ?? '';
    hydrateIcons(fields);
    submitForm = submit;
    showError('');
    save.textContent = FORM_TEXT.save;
    control.open(() => [...fields.querySelectorAll(FORM_FIRST)].find((element) => !visuallyHidden(element)));
  };
}

const DETAIL_TEXT = { close: 'Tutup detail', failed: 'Belum berhasil. Coba lagi.' };
let details = null;

function detailsDialog() {
  if (details) return details;
  const dialog = document.createElement('dialog');
  dialog.id = 'detailDialog';
  dialog.className = 'sheet-dialog detail-dialog';
  dialog.setAttribute('aria-labelledby', 'detailTitle');
  dialog.innerHTML = '<header class="dialog-header"><div class="dialog-heading">'
    + '<h2 id="detailTitle" class="dialog-title"></h2><p id="detailSubtitle" class="dialog-description"></p></div>'
    + `${iconAction('x', DETAIL_TEXT.close, 'data-dialog-close')}</header>`
    + '<div id="detailBody" class="dialog-body detail-body"></div>'
    + '<p id="detailError" class="form-error" role="alert" hidden></p>'
    + '<footer id="detailActions" class="dialog-footer"></footer>';
  document.body.append(dialog);
  details = { dialog, control: createDialog(dialog) };
  return details;
}

// The read-only details dialog. `content` is markup built by the caller with
// every stored text escaped; title and subtitle are set as plain text.
export function showDetails(record, errorText = '') {
  const { dialog, control } = detailsDialog();
  const { title = '', subtitle = '', content = '', actions = [], variant } = record ?? {};
  dialog.classList.toggle('detail-dialog-attachment', variant === 'attachment');
  dialog.querySelector('#detailTitle').textContent = title;
  const sub = dialog.querySelector('#detailSubtitle');
  sub.textContent = subtitle ?? '';
  sub.hidden = !subtitle;
  dialog.querySelector('#detailBody').innerHTML = content;
  const error = dialog.querySelector('#detailError');
  error.textContent = errorText;
  error.hidden = !errorText;
  const footer = dialog.querySelector('#detailActions');
  footer.replaceChildren(...(actions ?? []).map((action) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = action.primary ? 'primary-button' : 'ghost-button';
    button.textContent = action.label;
    button.addEventListener('click', async () => {
      button.disabled = true;
      control.close();
      try {
        await action.run?.();
      } catch (failure) {
        showDetails(record, failure?.userMessage || DETAIL_TEXT.failed);
      }
    });
    return button;
  }));
  footer.hidden = footer.childElementCount === 0;
  dialog.querySelector('#detailBody').scrollTop = 0;
  control.open();
  return control;
}

// --- settings dialog ---------------------------------------------------------

export function initializeSettings() {
  const dialog = document.getElementById('settingsDialog');
  if (!dialog) return { open() {}, close() {}, openTab() {} };
  const control = createDialog(dialog);
  const tabs = [...dialog.querySelectorAll('.settings-tabs [role="tab"]')];
  const body = dialog.querySelector('.settings-body');
  const nameOf = (tab) => tab.id.replace('settings-tab-', '');

  function show(name) {
    const chosen = tabs.find((tab) => nameOf(tab) === name);
    if (!chosen) return null;
    for (const tab of tabs) {
      const selected = tab === chosen;
      tab.setAttribute('aria-selected', String(selected));
      tab.tabIndex = selected ? 0 : -1;
      const panel = document.getElementById(`settings-panel-${nameOf(tab)}`);
      if (panel) panel.hidden = !selected;
    }
    if (body) body.scrollTop = 0;
    return document.getElementById(`settings-panel-${name}`);
  }

  tabs.forEach((tab, index) => {
    tab.addEventListener('click', () => show(nameOf(tab)));
    tab.addEventListener('keydown', (event) => {
      const target = tabKeyTarget(event.key, index, tabs.length);
      if (target === null) return;
      event.preventDefault();
      const next = tabs[target];
      show(nameOf(next));
      next.focus();
    });
  });

  function open() {
    control.open(tabs.find((tab) => tab.getAttribute('aria-selected') === 'true'));
  }

  function openTab(name, focusTarget = null) {
    const panel = show(name);
    if (!panel) return;
    const first = () => focusTarget ?? [...panel.querySelectorAll(FOCUS_FIRST)]
      .find((element) => !element.disabled && displayed(element));
    if (dialog.open) first()?.focus();
    else control.open(first);
  }

  document.getElementById('openSettings')?.addEventListener('click', open);
  document.getElementById('speechHelp')?.addEventListener('click', () => {
    openTab('voice', document.getElementById('microphoneHeading'));
  });
  // Surfaces that take over the screen close the dialog before their own handler runs.
  for (const id of ['fullscreenRobot', 'speechFallback']) {
    document.getElementById(id)?.addEventListener('click', () => control.close(), true);
  }
  return { open, close: control.close, openTab };
}
