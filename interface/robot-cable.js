// The microphone's cable from the back of the monitor to the microphone's
// foot. It is measured only when the layout changes, then follows for a
// moment so it keeps up with a transition of the style.
import { svgNumber } from './robot-motion.js';

const FOLLOW_MS = 450;

const num = svgNumber;

// From 20 px inside the housing's right edge at 72 % of its height to the
// connector, bending out past both.
export function cablePath(housing, connector) {
  const start = { x: housing.right - 20, y: housing.top + housing.height * 0.72 };
  const bend = Math.max(housing.right + 32, connector.x + 18);
  return `M${num(start.x)} ${num(start.y)}C${num(bend)} ${num(start.y)} ${num(bend)} ${num(connector.y)} ${num(connector.x)} ${num(connector.y)}`;
}

export function initializeMicrophoneCable(companion, stage, { doc = companion.ownerDocument, win = doc.defaultView } = {}) {
  const rig = companion.querySelector('.robot-rig');
  const mic = companion.querySelector('.robot-mic');
  if (!rig || !mic) return { redraw() {} };
  rig.insertAdjacentHTML('afterbegin', '<svg class="robot-cable" aria-hidden="true" focusable="false"><path/></svg>');
  const svg = rig.querySelector('.robot-cable');
  const path = svg.querySelector('path');
  let followUntil = 0;
  let frame = 0;

  function draw() {
    if (companion.dataset.arms === 'on' || !stage.isConnected || !companion.contains(stage)) return;
    const box = rig.getBoundingClientRect();
    const housing = stage.querySelector('.robot-housing').getBoundingClientRect();
    const foot = mic.getBoundingClientRect();
    if (!box.width || !foot.width) return;
    const relative = {
      right: housing.right - box.left,
      top: housing.top - box.top,
      height: housing.height,
    };
    const connector = { x: foot.left - box.left + foot.width * 0.3, y: foot.bottom - box.top - 2 };
    svg.setAttribute('viewBox', `0 0 ${num(box.width)} ${num(box.height)}`);
    path.setAttribute('d', cablePath(relative, connector));
  }

  function follow() {
    frame = 0;
    draw();
    if (win.performance.now() < followUntil) frame = win.requestAnimationFrame(follow);
  }

  function redraw() {
    followUntil = win.performance.now() + FOLLOW_MS;
    if (!frame) frame = win.requestAnimationFrame(follow);
  }

  if (typeof win.ResizeObserver === 'function') new win.ResizeObserver(redraw).observe(rig);
  new win.MutationObserver(redraw).observe(companion, { attributes: true, attributeFilter: ['data-style', 'data-arms'] });
  draw();
  return { redraw };
}
