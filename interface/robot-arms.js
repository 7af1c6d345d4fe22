// Two drawn arms for the `monitor-hands` look: the right one holds the
// microphone, the left one rests or waves. Geometry is measured only after a
// change (style, state, theme, size, visibility); frames only move the paths.
import { svgNumber } from './robot-motion.js';

const MIN_WIDTH = 701;
const WAVE_EASE = 0.13;
const NEEDS_STILLNESS = new Set(['thinking', 'preparing', 'error']);
const MIC_BUSY = ':hover, :focus-visible, :active, [aria-pressed="true"], [data-recording]';

const ARMS = `<svg class="robot-arms" aria-hidden="true" focusable="false">
  <path class="robot-arm robot-arm-left"/>
  <path class="robot-arm robot-arm-right"/>
  <g class="robot-grip"><ellipse rx="7.5" ry="9"/><path d="M-6 -3h9M-6 2h9"/></g>
  <g class="robot-arm-palm">
    <path d="M-9 8v-10c0-2 2.6-2 2.6 0v4h1.2v-11c0-2 2.8-2 2.8 0v10h1.2v-12c0-2 2.8-2 2.8 0v12h1.2v-10c0-2 2.8-2 2.8 0v11h1.2v-6c0-2 2.8-2 2.8 0v9c0 6-4 10-9 10s-9.6-3-9.6-7z"/>
  </g>
</svg>`;

const num = svgNumber;

export function armPaths({ left, right, handle, wave, lift }) {
  const palm = { x: left.x - 22 - 6 * wave, y: left.y + 49 - 73 * wave + lift };
  return {
    right: `M${num(right.x)} ${num(right.y)}Q${num(right.x + 37)} ${num(right.y + 38)} ${num(handle.x)} ${num(handle.y)}`,
    left: `M${num(left.x)} ${num(left.y)}Q${num(left.x - 42)} ${num(left.y)} ${num(palm.x)} ${num(palm.y)}`,
    palm,
  };
}

export function initializeMonitorArms(companion, stage, { doc = companion.ownerDocument, win = doc.defaultView } = {}) {
  const rig = companion.querySelector('.robot-rig');
  const mic = companion.querySelector('.robot-mic');
  if (!rig || !mic) return { measure() {} };
  rig.insertAdjacentHTML('beforeend', ARMS);
  const svg = rig.querySelector('.robot-arms');
  const leftArm = svg.querySelector('.robot-arm-left');
  const rightArm = svg.querySelector('.robot-arm-right');
  const grip = svg.querySelector('.robot-grip');
  const palm = svg.querySelector('.robot-arm-palm');
  const root = doc.documentElement;
  const reducedMotion = win.matchMedia?.('(prefers-reduced-motion: reduce)');

  let geometry = null;
  let wave = 0;
  let timer = 0;

  const drawn = () => companion.dataset.style === 'monitor-hands'
    && win.innerWidth >= MIN_WIDTH
    && !root.hasAttribute('data-robot-fullscreen')
    && doc.visibilityState !== 'hidden';

  function moving() {
    const motion = root.dataset.uiMotion || 'full';
    if (stage.dataset.paused === 'true' || motion === 'off') return false;
    if (reducedMotion?.matches && motion !== 'full') return false;
    if (doc.querySelector('dialog[open]')) return false;
    return !NEEDS_STILLNESS.has(stage.dataset.state);
  }

  const waving = () => stage.dataset.gesture === 'wave' && ['idle', 'waiting'].includes(stage.dataset.state ?? 'idle');

  function frame(t, animate) {
    const target = waving() ? 1 : 0;
    wave = animate ? wave + (target - wave) * WAVE_EASE : target;
    const bob = animate && !mic.matches(MIC_BUSY) ? 3 * Math.sin(t / 850) : 0;
    const lift = !animate ? 0 : waving() ? 9 * Math.sin(t / 180) : 3 * Math.sin(t / 1100);
    const { left, right, micX, micY, micWidth, micHeight } = geometry;
    const top = micY + bob;
    mic.style.transform = `translate(${num(micX)}px, ${num(top)}px)`;
    const handle = { x: micX + micWidth / 2, y: top + micHeight * 0.58 };
    const paths = armPaths({ left, right, handle, wave, lift });
    rightArm.setAttribute('d', paths.right);
    leftArm.setAttribute('d', paths.left);
    grip.setAttribute('transform', `translate(${num(handle.x)} ${num(handle.y)})`);
    const turn = 165 * (1 - wave) + (animate ? 12 * Math.sin(t / 180) * wave : 0);
    palm.setAttribute('transform', `translate(${num(paths.palm.x)} ${num(paths.palm.y)}) rotate(${num(turn)})`);
  }

  function loop() {
    timer = 0;
    if (!geometry || !moving()) return;
    frame(Date.now(), true);
    const held = mic.matches('[aria-pressed="true"]');
    timer = win.setTimeout(loop, 1000 / (waving() || held ? 24 : 12));
  }

  function measure() {
    win.clearTimeout(timer);
    timer = 0;
    if (!drawn()) {
      geometry = null;
      if (companion.dataset.arms !== 'off') companion.dataset.arms = 'off';
      mic.style.removeProperty('transform');
      return;
    }
    companion.dataset.arms = 'on';
    const housing = stage.querySelector('.robot-housing').getBoundingClientRect();
    const box = rig.getBoundingClientRect();
    const shoulderY = housing.top - box.top + housing.height * 0.58;
    const right = { x: housing.right - box.left - 3, y: shoulderY };
    geometry = {
      left: { x: housing.left - box.left + 3, y: shoulderY },
      right,
      micX: right.x - 11,
      micY: right.y - 39,
      micWidth: mic.offsetWidth,
      micHeight: mic.offsetHeight,
    };
    svg.setAttribute('viewBox', `0 0 ${num(box.width)} ${num(box.height)}`);
    frame(Date.now(), false);
    loop();
  }

  new win.MutationObserver(measure).observe(companion, { attributes: true, attributeFilter: ['data-style', 'data-state'] });
  new win.MutationObserver(measure).observe(root, { attributes: true, attributeFilter: ['data-theme', 'data-ui-motion', 'data-robot-fullscreen'] });
  // Gestures and pauses change only the pace, not the geometry.
  new win.MutationObserver(() => {
    if (geometry && !timer) loop();
  }).observe(stage, { attributes: true, attributeFilter: ['data-gesture', 'data-paused'] });
  if (typeof win.ResizeObserver === 'function') new win.ResizeObserver(() => measure()).observe(rig);
  win.addEventListener('resize', measure);
  doc.addEventListener('visibilitychange', measure);
  // A dialog freezes the arms; closing it sends no event the arms hear otherwise.
  doc.addEventListener('close', () => {
    if (geometry && !timer) loop();
  }, true);
  measure();
  return { measure };
}
