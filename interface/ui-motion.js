// The motion rules: the preference, entry animations of what appears on the
// page, and the sliding selection marker of control groups.
import { readStored, writeStored } from './local-storage.js';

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
// The interface's motion preference as the root element carries it.
export const motionMode = () => root().dataset.uiMotion || 'full';
const systemReducesMotion = () => globalThis.matchMedia?.('(prefers-reduced-motion: reduce)').matches === true;
// Scrolling glides unless motion is off or the system asks for less of it.
export const smoothScroll = () => motionMode() !== 'off' && !systemReducesMotion();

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
