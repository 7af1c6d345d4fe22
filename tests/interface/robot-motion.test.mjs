import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  applyFacePreset, blinkFactor, EXPRESSIONS, eyePath, FACE_PRESETS, faceDrawing, framePeriod, mouthPath,
  nextBlinkDelay, nextExpressionDelay, POSE_KEYS, POSES, resolveFacePreset, springStep,
} from '../../interface/robot-motion.js';

const close = (actual, expected, message) => assert.ok(Math.abs(actual - expected) < 1e-9, `${message}: ${actual} ≠ ${expected}`);

test('face presets multiply every pose; eye sides, rounding and the lid follow their own rules', () => {
  const friendly = POSES.friendly;
  const cases = [
    ['classic', { ...friendly }],
    ['round', { ...friendly, width: 43 * 1.18, left: 60 * 0.86, right: 60 * 0.86, round: 0.5, mouth: 42 * 1.05, smile: 8 * 1.15 }],
    // `left` and `right` win over `eye`; tilt multiplies even when zero.
    ['curious', { ...friendly, left: 60 * 0.72, right: 60 * 1.15, width: 43 * 1.05, round: 0.48, mouth: 42 * 0.82, tilt: 0 }],
    ['calm', { ...friendly, left: 60 * 0.48, right: 60 * 0.48, width: 43 * 1.2, round: 0.5, mouth: 42 * 1.08, open: 7 * 0.55, smile: 8 * 0.85, lid: 0.5 * 1.2 }],
    ['bold', { ...friendly, left: 60 * 1.12, right: 60 * 1.12, width: 43 * 1.18, round: 0.3, mouth: 42 * 1.18, browL: -2 * 1.6, browR: 2 * 1.6 }],
    ['astro', { ...friendly, left: 54, right: 54, width: 43 * 0.83, round: 0.5, mouth: 42 * 0.9, open: 7 * 1.2, smile: 8 * 1.2 }],
  ];
  for (const [name, expected] of cases) {
    const applied = applyFacePreset(friendly, name);
    for (const key of POSE_KEYS) close(applied[key], expected[key], `${name}.${key}`);
  }
  // look multiplies the gaze; tilt 2.1 on a tilted pose.
  close(applyFacePreset(POSES.curious, 'astro').lookX, 7 * 1.5, 'astro lookX');
  close(applyFacePreset(POSES.curious, 'curious').tilt, -3 * 2.1, 'curious tilt');
});

test('the lid product stays between .18 and .88 for every pose and preset', () => {
  for (const preset of Object.keys(FACE_PRESETS)) {
    for (const [name, pose] of Object.entries(POSES)) {
      const { lid } = applyFacePreset({ ...pose, lid: pose.lid * 2 }, preset);
      assert.ok(lid >= 0.18 && lid <= 0.88, `${preset}/${name}: ${lid}`);
    }
  }
  close(applyFacePreset({ ...POSES.relaxed, lid: 0.8 }, 'calm').lid, 0.88, 'clamped high');
  close(applyFacePreset({ ...POSES.happy, lid: 0.1 }, 'classic').lid, 0.18, 'clamped low');
});

test('unknown face presets fall back to classic', () => {
  for (const name of ['Klasik', 'toString', '__proto__', '', null, undefined]) assert.equal(resolveFacePreset(name), 'classic', String(name));
  for (const name of Object.keys(FACE_PRESETS)) assert.equal(resolveFacePreset(name), name);
  assert.deepEqual(applyFacePreset(POSES.angry, 'nope'), { ...POSES.angry });
});

test('every state has a sequence of known poses', () => {
  assert.deepEqual(Object.keys(EXPRESSIONS), ['idle', 'waiting', 'listening', 'thinking', 'preparing', 'speaking', 'error']);
  for (const sequence of Object.values(EXPRESSIONS)) assert.ok(sequence.every((name) => POSES[name]));
});

// The closed form of a critically damped spring released at x0 with velocity v0.
function exact(x0, v0, target, t, s) {
  const d = x0 - target;
  const i = v0 + s * d;
  return { x: target + (d + i * t) * Math.exp(-s * t), v: (v0 - s * i * t) * Math.exp(-s * t) };
}

test('the spring step is the exact critically damped motion, whatever the step size', () => {
  for (const [x0, v0, target, s] of [[0, 0, 60, 7], [42, -30, 30, 7], [0.2, 4, 1, 24], [1, 0, 0, 9]]) {
    let state = { x: x0, v: v0 };
    for (let n = 0; n < 24; n += 1) state = springStep(state.x, state.v, target, 1 / 24, s);
    const reference = exact(x0, v0, target, 1, s);
    close(state.x, reference.x, 'position after 1 s');
    close(state.v, reference.v, 'velocity after 1 s');
  }
});

test('the spring never overshoots from rest, and a new target keeps position and velocity', () => {
  let state = { x: 0, v: 0 };
  let previous = 0;
  for (let n = 0; n < 120; n += 1) {
    state = springStep(state.x, state.v, 60, 1 / 12, 7);
    assert.ok(state.x >= previous && state.x <= 60, `step ${n}: ${state.x}`);
    previous = state.x;
  }
  assert.ok(60 - state.x < 1e-6);
  // A zero step changes nothing even when the target jumps.
  const moving = { x: 12, v: 35 };
  assert.deepEqual(springStep(moving.x, moving.v, -80, 0, 7), moving);
});

test('the blink closes to 4.5 % at 0.09 s and is open again at 0.26 s', () => {
  const cases = [[-0.01, 1], [0, 1], [0.045, 1 - 0.955 * 0.5], [0.09, 0.045], [0.175, 0.045 + 0.955 * 0.5], [0.26, 1], [3, 1], [NaN, 1]];
  for (const [elapsed, factor] of cases) close(blinkFactor(elapsed), factor, `e=${elapsed}`);
  let lowest = 1;
  for (let e = 0; e < 0.26; e += 0.001) lowest = Math.min(lowest, blinkFactor(e));
  assert.ok(lowest >= 0.045 - 1e-12);
  close(blinkFactor(0.26 - 1e-9), 1, 'continuous at the end');
});

test('frame pace, expression and blink timing', () => {
  for (const state of ['listening', 'speaking', 'preparing', 'thinking']) close(framePeriod(state), 1000 / 24, state);
  for (const state of ['idle', 'waiting', 'error']) close(framePeriod(state), 1000 / 12, state);
  assert.deepEqual([1, 2, 3, 4].map(nextExpressionDelay).map((value) => Math.round(value * 10) / 10), [3.1, 3.4, 2.8, 3.1]);
  assert.deepEqual([0, 1, 2, 3].map(nextBlinkDelay).map((value) => Math.round(value * 100) / 100), [2.6, 3.05, 3.5, 2.6]);
});

const numbers = (path) => path.match(/-?\d+(?:\.\d+)?/g).map(Number);

test('eyes are rounded rectangles with the pose rounding, clamped to half the size', () => {
  assert.equal(eyePath(104, 84, 40, 60, 0.25), 'M94 54H114A10 15 0 0 1 124 69V99A10 15 0 0 1 114 114H94A10 15 0 0 1 84 99V69A10 15 0 0 1 94 54Z');
  // Rounding past a half makes a pill, not a broken path.
  const [, rx, ry] = /A(\S+) (\S+)/.exec(eyePath(100, 100, 40, 10, 0.9)).map(Number);
  assert.deepEqual([rx, ry], [20, 5]);
});

test('the mouth runs between its tilted ends through the smile, with at most three decimals', () => {
  assert.equal(mouthPath(160, 153, 40, 10, 8, 2), 'M140 151C148 156 172 156 180 155C172.8 166 147.2 166 140 151Z');
  const drawing = faceDrawing(POSES.curious, { t: 1.2345, blink: 0.5, opening: 0.3 });
  for (const path of Object.values(drawing)) {
    const decimals = [...path.matchAll(/\.(\d+)/g)].map((match) => match[1].length);
    assert.ok(decimals.length > 0 && decimals.every((count) => count <= 3), path);
  }
  assert.equal(drawing.browLeft, undefined, 'brows only with an alert');
  assert.ok(faceDrawing(POSES.angry, { t: 0, brows: true }).browLeft);
});

test('whistling narrows the mouth to 12 and the voice opens it', () => {
  const width = (path) => {
    const values = numbers(path);
    return Math.round((values[6] - values[0]) * 1000) / 1000;
  };
  assert.equal(width(faceDrawing(POSES.happy, { t: 0, whistle: true }).mouth), 12);
  assert.equal(width(faceDrawing(POSES.happy, { t: 0 }).mouth), 63);
  assert.equal(width(faceDrawing(POSES.happy, { t: 0, opening: 1 }).mouth), 56);
  // Eyes never shut below 2.4 high, even mid-blink.
  const [, top] = numbers(faceDrawing(POSES.angry, { t: 0, blink: 0.045 }).eyeLeft);
  assert.equal(top, 84 + POSES.angry.lookY - 1.2);
});
