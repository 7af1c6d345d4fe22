// The face engine: poses sprung toward their targets, blinking, a drifting
// gaze and a mouth that follows the voice, drawn as SVG paths in a 320 × 220
// box from one timer at 12 or 24 frames per second. It does no work while the
// page is hidden, the stage is out of view, or animation is off (speaking
// still moves the mouth).
import { findCharacter } from './characters.js';

export const POSE_KEYS = Object.freeze(['left', 'right', 'width', 'round', 'mouth', 'open', 'smile', 'tilt', 'browL', 'browR', 'lid', 'lookX', 'lookY']);

const pose = (...values) => Object.freeze(Object.fromEntries(POSE_KEYS.map((key, index) => [key, values[index]])));

export const POSES = Object.freeze({
  friendly: pose(60, 60, 43, 0.44, 42, 7, 8, 0, -2, 2, 0.5, 0, 0),
  curious: pose(48, 66, 45, 0.4, 29, 13, 1, -3, -10, 3, 0.36, 7, -4),
  happy: pose(42, 42, 49, 0.48, 63, 13, 15, 0, -5, 5, 0.25, -3, -1),
  focused: pose(46, 50, 43, 0.28, 43, 3, 1, 2, 6, -6, 0.62, -7, 3),
  relaxed: pose(38, 43, 46, 0.44, 49, 5, 10, -1, 0, 3, 0.68, 3, 3),
  delighted: pose(66, 63, 47, 0.48, 48, 24, 10, 1, -7, 7, 0.27, 1, -3),
  concerned: pose(47, 59, 42, 0.38, 38, 5, -5, 2, -8, 9, 0.56, -4, 0),
  angry: pose(30, 30, 48, 0.2, 43, 4, -12, 0, -14, 14, 0.66, 0, 1),
});

export const EXPRESSIONS = Object.freeze({
  idle: Object.freeze(['friendly', 'curious', 'happy', 'relaxed', 'delighted', 'focused']),
  waiting: Object.freeze(['curious', 'friendly', 'focused', 'happy']),
  listening: Object.freeze(['curious', 'focused', 'friendly']),
  thinking: Object.freeze(['focused', 'curious', 'concerned']),
  preparing: Object.freeze(['relaxed', 'curious', 'friendly']),
  speaking: Object.freeze(['happy', 'friendly', 'delighted']),
  error: Object.freeze(['concerned', 'curious', 'focused', 'concerned', 'relaxed']),
});

export const ROBOT_STATES = Object.freeze(Object.keys(EXPRESSIONS));

// Multipliers per face preset; `round` replaces the pose's rounding.
export const FACE_PRESETS = Object.freeze({
  classic: Object.freeze({}),
  round: Object.freeze({ width: 1.18, eye: 0.86, round: 0.5, mouth: 1.05, smile: 1.15 }),
  pixel: Object.freeze({ width: 0.96, eye: 0.78, round: 0.08, mouth: 0.86, open: 0.68, smile: 0.25 }),
  curious: Object.freeze({ left: 0.72, right: 1.15, width: 1.05, round: 0.48, mouth: 0.82, tilt: 2.1 }),
  joy: Object.freeze({ eye: 0.62, width: 1.12, round: 0.5, mouth: 1.34, open: 1.5, smile: 1.45 }),
  calm: Object.freeze({ eye: 0.48, width: 1.2, round: 0.5, mouth: 1.08, open: 0.55, smile: 0.85, lid: 1.2 }),
  bold: Object.freeze({ eye: 1.12, width: 1.18, round: 0.3, mouth: 1.18, brow: 1.6 }),
  tiny: Object.freeze({ eye: 0.52, width: 0.58, round: 0.5, mouth: 0.62, open: 0.72, smile: 0.8 }),
  wide: Object.freeze({ eye: 0.54, width: 1.5, round: 0.22, mouth: 1.25, open: 0.7 }),
  astro: Object.freeze({ eye: 0.9, width: 0.83, round: 0.5, mouth: 0.9, open: 1.2, smile: 1.2, look: 1.5 }),
});

export const FACE_PRESET_LABELS = Object.freeze({
  classic: 'Klasik',
  round: 'Bulat',
  pixel: 'Pixel',
  curious: 'Penasaran',
  joy: 'Ceria',
  calm: 'Tenang',
  bold: 'Tegas',
  tiny: 'Mini',
  wide: 'Lebar',
  astro: 'Astro',
});

export const DEFAULT_FACE_PRESET = 'classic';

export function resolveFacePreset(name) {
  return Object.hasOwn(FACE_PRESETS, name) ? name : DEFAULT_FACE_PRESET;
}

const LID_RANGE = [0.18, 0.88];

export function applyFacePreset(base, presetName) {
  const factors = FACE_PRESETS[resolveFacePreset(presetName)];
  const factor = (key) => factors[key] ?? 1;
  const lid = base.lid * factor('lid');
  return {
    ...base,
    left: base.left * (factors.left ?? factor('eye')),
    right: base.right * (factors.right ?? factor('eye')),
    width: base.width * factor('width'),
    round: factors.round ?? base.round,
    mouth: base.mouth * factor('mouth'),
    open: base.open * factor('open'),
    smile: base.smile * factor('smile'),
    tilt: base.tilt * factor('tilt'),
    browL: base.browL * factor('brow'),
    browR: base.browR * factor('brow'),
    lid: Math.min(LID_RANGE[1], Math.max(LID_RANGE[0], lid)),
    lookX: base.lookX * factor('look'),
    lookY: base.lookY * factor('look'),
  };
}

// A critically damped spring: position and velocity both stay continuous
// when the target moves, so a new expression never jerks the face.
export function springStep(x, v, target, dt, speed) {
  const d = x - target;
  const i = v + speed * d;
  const k = Math.exp(-speed * dt);
  return { x: target + (d + i * dt) * k, v: (v - speed * i * dt) * k };
}

const BLINK_CLOSE_S = 0.09;
const BLINK_OPEN_S = 0.17;
const BLINK_FLOOR = 0.045;

// Eye height factor `elapsed` seconds into a blink: closes to 4.5 % and opens again.
export function blinkFactor(elapsed) {
  if (!(elapsed >= 0) || elapsed >= BLINK_CLOSE_S + BLINK_OPEN_S) return 1;
  const ease = (part) => 0.5 - 0.5 * Math.cos(Math.PI * part);
  if (elapsed < BLINK_CLOSE_S) return 1 - (1 - BLINK_FLOOR) * ease(elapsed / BLINK_CLOSE_S);
  return BLINK_FLOOR + (1 - BLINK_FLOOR) * ease((elapsed - BLINK_CLOSE_S) / BLINK_OPEN_S);
}

const FAST_STATES = new Set(['listening', 'speaking', 'preparing', 'thinking']);

export function framePeriod(state) {
  return FAST_STATES.has(state) ? 1000 / 24 : 1000 / 12;
}

const POSE_SPEED = 7;
const AUDIO_SPEED = 24;
const WEIGHT_SPEED = 9;
const MAX_STEP_S = 0.12;
const FIRST_BLINK_S = 1.5;
const FIRST_EXPRESSION_S = 2.9;
const EXPRESSION_HOLD_S = 2.8;

export const nextExpressionDelay = (index) => EXPRESSION_HOLD_S + (index % 3) * 0.3;
export const nextBlinkDelay = (index) => 2.6 + (index % 3) * 0.45;

// Path coordinates carry at most three decimals.
export const svgNumber = (value) => String(Math.round(value * 1000) / 1000);
const num = svgNumber;

const EYE_Y = 84;
const EYE_X = [104, 216];
const MOUTH_X = 160;
const MOUTH_Y = 153;

export function eyePath(cx, cy, width, height, round) {
  const rx = Math.min(width * round, width / 2);
  const ry = Math.min(height * round, height / 2);
  const left = cx - width / 2;
  const right = cx + width / 2;
  const top = cy - height / 2;
  const bottom = cy + height / 2;
  const arc = `A${num(rx)} ${num(ry)} 0 0 1`;
  return `M${num(left + rx)} ${num(top)}H${num(right - rx)}${arc} ${num(right)} ${num(top + ry)}`
    + `V${num(bottom - ry)}${arc} ${num(right - rx)} ${num(bottom)}H${num(left + rx)}`
    + `${arc} ${num(left)} ${num(bottom - ry)}V${num(top + ry)}${arc} ${num(left + rx)} ${num(top)}Z`;
}

export function mouthPath(cx, cy, width, height, smile, tilt) {
  const left = cx - width / 2;
  const right = cx + width / 2;
  const upper = cy + smile - height / 2;
  const lower = cy + smile + height / 2;
  return `M${num(left)} ${num(cy - tilt)}C${num(left + width * 0.2)} ${num(upper)} ${num(right - width * 0.2)} ${num(upper)} ${num(right)} ${num(cy + tilt)}`
    + `C${num(right - width * 0.18)} ${num(lower)} ${num(left + width * 0.18)} ${num(lower)} ${num(left)} ${num(cy - tilt)}Z`;
}

function browPath(cx, eyeTop, width, slant, side) {
  const y = eyeTop - 13;
  const half = width / 2;
  // Inner ends sit toward the middle of the face; a positive slant lowers the
  // right brow's inner end and a negative one the left brow's.
  const outerY = side === 'left' ? y + slant / 2 : y - slant / 2;
  const innerY = side === 'left' ? y - slant / 2 : y + slant / 2;
  const [fromX, fromY, toX, toY] = side === 'left'
    ? [cx - half, outerY, cx + half, innerY]
    : [cx - half, innerY, cx + half, outerY];
  return `M${num(fromX)} ${num(fromY)}L${num(toX)} ${num(toY)}`;
}

// The face at engine time `t`: paths for both eyes, the mouth and the alert brows.
export function faceDrawing(current, { t, blink = 1, opening = 0, whistle = false, brows = false }) {
  const driftX = 2.2 * Math.sin(0.9 * t) + 1.5 * Math.sin(0.37 * t);
  const driftY = 1.6 * Math.sin(1.45 * t);
  const gazeX = current.lookX + driftX;
  const gazeY = current.lookY + driftY;
  const eyeY = EYE_Y + gazeY;
  const heights = [current.left, current.right];
  const eyes = EYE_X.map((x, index) => eyePath(x + gazeX, eyeY, current.width, Math.max(2.4, heights[index] * blink), current.round));
  const idle = 1.7 * Math.sin(2.1 * t);
  const width = whistle ? 12 : current.mouth + 2 * Math.sin(1.3 * t) - opening * 7;
  const height = Math.max(2, current.open + idle + opening * 44);
  const mouth = mouthPath(MOUTH_X + gazeX * 0.35, MOUTH_Y + driftY * 0.7, width, height, current.smile + idle, current.tilt);
  const drawing = { eyeLeft: eyes[0], eyeRight: eyes[1], mouth };
  if (brows) {
    drawing.browLeft = browPath(EYE_X[0] + gazeX, eyeY - current.left / 2, current.width, current.browL, 'left');
    drawing.browRight = browPath(EYE_X[1] + gazeX, eyeY - current.right / 2, current.width, current.browR, 'right');
  }
  return drawing;
}

// A voice level between 0 and 1; anything that is not a number is silence.
export function clampLevel(value) {
  const level = Number(value);
  return Number.isFinite(level) ? Math.min(1, Math.max(0, level)) : 0;
}

export function createFaceMotion(stage, enabled = true, { doc = stage.ownerDocument, win = doc.defaultView } = {}) {
  const parts = Object.fromEntries(['eyeLeft', 'eyeRight', 'mouth', 'browLeft', 'browRight']
    .map((name) => [name, stage.querySelector(`[data-face-part="${name}"]`)]));
  const layer = stage.querySelector('[data-face-layer]');
  const written = {};
  const timing = win.performance ?? Date;

  let state = 'idle';
  let urgency = 'none';
  let facePreset = DEFAULT_FACE_PRESET;
  let character = findCharacter();
  let animate = Boolean(enabled);
  let poseName = EXPRESSIONS.idle[0];
  let target = applyFacePreset(POSES[poseName], facePreset);
  const current = { ...target };
  const velocity = Object.fromEntries(POSE_KEYS.map((key) => [key, 0]));
  let index = 0;
  let clock = 0;
  let nextExpression = FIRST_EXPRESSION_S;
  let nextBlink = FIRST_BLINK_S;
  let blinkStart = -Infinity;
  const audio = { x: 0, v: 0, target: 0 };
  const weight = { x: 1, v: 0, target: 1 };

  let visible = doc.visibilityState !== 'hidden';
  let inView = true;
  let timer = 0;
  let lastTick = null;

  // Observers of the stage hear every write, so only real changes are written.
  function setData(name, value) {
    if (stage.dataset[name] !== value) stage.dataset[name] = value;
  }

  function select() {
    const sequence = EXPRESSIONS[state];
    poseName = urgency === 'none' ? sequence[index % sequence.length] : 'angry';
    target = applyFacePreset(POSES[poseName], facePreset);
    setData('expression', poseName);
  }

  function write(name, value) {
    const element = parts[name];
    if (!element || written[name] === value) return;
    written[name] = value;
    element.setAttribute('d', value);
  }

  function draw() {
    const faceShown = weight.x > 0.01 || weight.target > 0;
    const opacity = num(Math.min(1, Math.max(0, weight.x)));
    if (layer && written.layer !== opacity) {
      written.layer = opacity;
      layer.style.opacity = opacity;
    }
    if (!faceShown) return;
    const drawing = faceDrawing(current, {
      t: clock,
      blink: blinkFactor(clock - blinkStart),
      opening: audio.x * (state === 'speaking' ? 1 : 0.85),
      whistle: stage.dataset.gesture === 'whistle',
      brows: urgency !== 'none',
    });
    for (const [name, value] of Object.entries(drawing)) write(name, value);
  }

  function step(dt) {
    clock += dt;
    if (clock >= nextExpression) {
      index += 1;
      select();
      nextExpression = clock + nextExpressionDelay(index);
    }
    if (clock >= nextBlink) {
      blinkStart = clock;
      nextBlink = clock + nextBlinkDelay(index);
    }
    for (const key of POSE_KEYS) {
      const next = springStep(current[key], velocity[key], target[key], dt, POSE_SPEED);
      current[key] = next.x;
      velocity[key] = next.v;
    }
    Object.assign(audio, springStep(audio.x, audio.v, audio.target, dt, AUDIO_SPEED));
    Object.assign(weight, springStep(weight.x, weight.v, weight.target, dt, WEIGHT_SPEED));
  }

  function tick() {
    timer = 0;
    const now = timing.now();
    const dt = lastTick === null ? 0 : Math.min(MAX_STEP_S, Math.max(0, (now - lastTick) / 1000));
    lastTick = now;
    step(dt);
    draw();
    timer = win.setTimeout(tick, framePeriod(state));
  }

  const running = () => visible && inView && (animate || state === 'speaking');

  // With the loop stopped by the switch, a new target is shown at once instead of moving there.
  function snap() {
    Object.assign(current, target);
    for (const key of POSE_KEYS) velocity[key] = 0;
    audio.x = audio.target;
    audio.v = 0;
    weight.x = weight.target;
    weight.v = 0;
    draw();
  }

  function update({ changed = false } = {}) {
    const run = running();
    setData('paused', String(!run));
    setData('motion', animate ? 'alive' : 'paused');
    if (run && !timer) {
      lastTick = null;
      timer = win.setTimeout(tick, 0);
    } else if (!run && timer) {
      win.clearTimeout(timer);
      timer = 0;
    }
    if (!run && changed && visible && inView) snap();
  }

  const onVisibility = () => {
    visible = doc.visibilityState !== 'hidden';
    update();
  };
  doc.addEventListener('visibilitychange', onVisibility);
  win.addEventListener('pagehide', () => {
    visible = false;
    update();
  });
  win.addEventListener('pageshow', onVisibility);
  if (typeof win.IntersectionObserver === 'function') {
    new win.IntersectionObserver((entries) => {
      inView = entries[entries.length - 1].isIntersecting;
      update();
    }).observe(stage);
  }

  function setCharacter(entry) {
    character = findCharacter(entry?.id);
    weight.target = character.kind === 'robot' ? 1 : 0;
    update({ changed: true });
  }

  select();
  draw();
  update();

  return {
    setState(next) {
      if (!Object.hasOwn(EXPRESSIONS, next) || next === state) return;
      state = next;
      index = 0;
      select();
      nextExpression = clock + EXPRESSION_HOLD_S;
      if (state !== 'speaking') audio.target = 0;
      // A waiting timer keeps the old period for one frame; restart it at the new pace.
      if (timer) {
        win.clearTimeout(timer);
        timer = win.setTimeout(tick, framePeriod(state));
      }
      update({ changed: true });
    },
    setLevel(level) {
      audio.target = clampLevel(level);
    },
    setUrgency(level) {
      const next = level === 'near' || level === 'late' ? level : 'none';
      if (next === urgency) return;
      urgency = next;
      select();
      update({ changed: true });
    },
    setCharacter,
    setCharacterPreset(id) {
      setCharacter(findCharacter(id));
      return character.id;
    },
    setFacePreset(name) {
      facePreset = resolveFacePreset(name);
      select();
      update({ changed: true });
      return facePreset;
    },
    setEnabled(on) {
      animate = Boolean(on);
      update({ changed: true });
    },
    get paused() {
      return stage.dataset.paused === 'true';
    },
  };
}
