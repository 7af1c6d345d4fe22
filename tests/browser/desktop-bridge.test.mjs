// Module desktop-bridge in the real page in Chromium, against a stand-in for
// the desktop program that answers "linux" and records every command: what the
// main window publishes for the companion, and how a chat or a voice request
// from the companion is carried out, never behind the device lock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pbkdf2Sync, randomBytes } from 'node:crypto';

import { newPage } from '../helpers/browser.mjs';
import { lockCardShows, submitLockCard, unlocked } from '../helpers/lock-page.mjs';
import { at, ready, usePilvo } from '../helpers/pilvo-page.mjs';

const harness = usePilvo();
const NOW = at('2026-12-15 09:00');
const PASSWORD = 'kunci-rahasia';

function lockRecord() {
  const salt = randomBytes(16);
  const hash = pbkdf2Sync(PASSWORD, salt, 100_000, 32, 'sha256');
  return JSON.stringify({ version: 1, salt: salt.toString('base64'), hash: hash.toString('base64'), iterations: 100_000, device: false });
}

// `window.companionAction(payload)` plays the program's event for the companion's request.
function installShell() {
  window.shellCalls = [];
  window.quickVoices = 0;
  addEventListener('pilvo:quick-voice', () => { window.quickVoices += 1; });
  const listeners = new Map();
  window.companionAction = (payload) => listeners.get('pilvo:companion-action')?.({ event: 'pilvo:companion-action', payload });
  window.__PILVO_SHELL__ = Object.freeze({
    invoke(command, args = {}) {
      window.shellCalls.push({ command, args });
      return Promise.resolve(command === 'native_platform' ? 'linux' : null);
    },
    listen(event, handler) {
      listeners.set(event, handler);
      return Promise.resolve(() => listeners.delete(event));
    },
  });
}

// The page with the clock paused at NOW; with `locked`, the device lock's card waits first.
async function openDesktopPage({ locked = false } = {}) {
  const { browser, server } = harness;
  const { context, page } = await newPage(browser, { now: NOW - 60_000 });
  await context.addInitScript(installShell);
  const storage = { 'pilvo-voice-mode': 'silent', ...(locked ? { 'pilvo-app-lock-v1': lockRecord() } : {}) };
  await context.addInitScript((entries) => {
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, storage);
  await page.clock.pauseAt(NOW);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.goto(server.url);
  if (locked) await lockCardShows(page, 'appLockScreen', 'Buka Pilvo');
  else await ready(page);
  await page.waitForFunction(() => window.shellCalls.some((call) => call.command === 'native_companion_update'));
  return { context, page, errors };
}

const updates = (page) => page.evaluate(() => {
  const sent = window.shellCalls.filter((call) => call.command === 'native_companion_update').map((call) => call.args);
  window.shellCalls.length = 0;
  return sent;
});
const userMessages = (page) => page.$$eval('#chatMessages .chat-message[data-role="user"] p', (nodes) => nodes.map((node) => node.textContent));

test('the stage and the latest reply are published for the companion, changes within 80 ms together', async () => {
  const { context, page, errors } = await openDesktopPage();
  assert.deepEqual((await updates(page)).at(-1), { state: 'idle', level: 0, message: null, character: 'pilvo' });

  await page.evaluate(() => {
    const stage = document.getElementById('robotStage');
    stage.dataset.state = 'speaking';
    stage.style.setProperty('--voice-level', '0.42');
  });
  await page.clock.runFor(79);
  assert.deepEqual(await updates(page), []);
  await page.evaluate(() => { document.getElementById('robotStage').dataset.characterPreset = 'orb'; });
  await page.clock.runFor(1);
  assert.deepEqual(await updates(page), [{ state: 'speaking', level: 0.42, message: null, character: 'orb' }]);

  const reply = `Jadwal hari ini: ${'rapat tim jam 10.00, '.repeat(30)}`;
  await page.evaluate((text) => dispatchEvent(new CustomEvent('pilvo:assistant-message', { detail: { text } })), reply);
  assert.deepEqual(await updates(page), [{ state: 'speaking', level: 0.42, message: reply.slice(0, 180), character: 'orb' }]);
  await page.evaluate(() => { document.getElementById('robotStage').dataset.state = 'idle'; });
  await page.clock.runFor(80);
  assert.equal((await updates(page)).at(-1).message, null, 'a reply is sent once');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a chat from the companion waits behind the lock and is submitted right after unlocking; voice stays off', async () => {
  const { context, page, errors } = await openDesktopPage({ locked: true });
  await page.evaluate(() => {
    window.companionAction('voice');
    window.companionAction({ action: 'chat', message: '   ' });
    window.companionAction({ action: 'chat', message: '  kamu bisa apa?  ' });
  });
  await page.clock.runFor(60_000);
  assert.equal(await page.evaluate(() => window.quickVoices), 0, 'no microphone behind the lock');
  assert.equal(await page.inputValue('#commandInput'), '');

  await submitLockCard(page, 'appLockScreen', { current: PASSWORD });
  await unlocked(page);
  await ready(page);
  await page.clock.runFor(120);
  await page.waitForFunction(() => document.querySelector('#chatMessages .chat-message[data-role="user"]'));
  assert.deepEqual(await userMessages(page), ['kamu bisa apa?']);

  // Unlocked, with speech ready, a voice request opens the microphone at once.
  await page.waitForFunction(() => window.__PILVO_SPEECH_READY === true);
  await page.evaluate(() => window.companionAction('voice'));
  assert.equal(await page.evaluate(() => window.quickVoices), 1);

  // A lock that comes up on a running page holds both again.
  await page.evaluate(() => {
    document.documentElement.setAttribute('data-app-lock', 'active');
    window.companionAction('voice');
    window.companionAction({ action: 'chat', message: 'ringkasan hari ini' });
  });
  await page.clock.runFor(10_000);
  assert.equal(await page.evaluate(() => window.quickVoices), 1);
  assert.deepEqual(await userMessages(page), ['kamu bisa apa?']);
  await page.evaluate(() => document.documentElement.removeAttribute('data-app-lock'));
  await page.clock.runFor(120);
  await page.waitForFunction(() => document.querySelectorAll('#chatMessages .chat-message[data-role="user"]').length === 2);
  assert.deepEqual(await userMessages(page), ['kamu bisa apa?', 'ringkasan hari ini']);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a chat still locked after five minutes is dropped', async () => {
  const { context, page, errors } = await openDesktopPage({ locked: true });
  await page.evaluate(() => window.companionAction({ action: 'chat', message: 'ringkasan hari ini' }));
  await page.clock.runFor(300_000);
  await submitLockCard(page, 'appLockScreen', { current: PASSWORD });
  await unlocked(page);
  await ready(page);
  await page.clock.runFor(1_000);
  assert.deepEqual(await userMessages(page), []);
  assert.deepEqual(errors, []);
  await context.close();
});
