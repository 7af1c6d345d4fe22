// The account PIN card from submit to the unlocked interface, 310 000 rounds
// of PBKDF2-HMAC-SHA-256: in Chromium, where the page derives with Web Crypto,
// and in the desktop program, where the page asks native_verify_pin.
// The page is the real interface with one first script that gives it a saved
// session and that account's cached PIN row (no cloud settings, so the card
// opens offline with the cached row), enters the PIN once the card asks, and
// prints the time from the submit to the root losing data-app-lock; then it
// starts a new browsing session and does it again.
//
//   node bench/pin.mjs [runs, default 5]
//   PILVO_BINARY=build-desktop/pilvo node bench/pin.mjs
// Without a display it starts a private one through tests/shell/with-display.
import { spawn } from 'node:child_process';
import { pbkdf2Sync, randomBytes } from 'node:crypto';
import { cp, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';

import { PILVO_BINARY, REPOSITORY, launchBrowser, newPage, startServer } from '../tests/helpers/browser.mjs';
import { desktopEnvironment, runUnderDisplay } from './desktop-env.mjs';

runUnderDisplay(import.meta.url);

const RUNS = Number(process.argv[2] ?? 5);
const ITERATIONS = 310_000;
const PIN = '246810';
const USER = '6f1c1f4e-2a57-4c55-9d3c-0b9d8f5e7a21';
const MARK = 'pilvo-pin-bench';
const TIMEOUT_MS = 120_000;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The cached row as a device stores it after reading the account's PIN.
function pinRow() {
  const salt = randomBytes(16);
  const hash = pbkdf2Sync(PIN, salt, ITERATIONS, 32, 'sha256');
  return { payload: { version: 2, salt: salt.toString('base64'), hash: hash.toString('base64'), iterations: ITERATIONS }, revision: 1 };
}

// Runs before every module of the page, on each load.
function firstScript(row) {
  return `(() => {
  const session = { access_token: 'bench', refresh_token: 'bench', expires_at: 4102444800, token_type: 'bearer',
    user: { id: '${USER}', email: 'bench@contoh.id' } };
  localStorage.setItem('pilvo-cloud-session', JSON.stringify(session));
  localStorage.setItem('pilvo-account-pin:${USER}', ${JSON.stringify(JSON.stringify(row))});
  const runs = Number(localStorage.getItem('pin-bench-runs') || 0);
  const poll = () => {
    const dialog = document.getElementById('accountPinScreen');
    const input = document.getElementById('accountPinScreen-current');
    if (!dialog?.open || !input || input.closest('[hidden]')) return setTimeout(poll, 20);
    input.value = '${PIN}';
    let started = 0;
    new MutationObserver((changes, observer) => {
      if (document.documentElement.hasAttribute('data-app-lock')) return;
      observer.disconnect();
      console.log('${MARK} ' + (performance.now() - started).toFixed(1));
      localStorage.setItem('pin-bench-runs', String(runs + 1));
      if (runs + 1 < ${RUNS}) {
        sessionStorage.clear();
        location.reload();
      }
    }).observe(document.documentElement, { attributes: true, attributeFilter: ['data-app-lock'] });
    started = performance.now();
    dialog.querySelector('form').requestSubmit();
  };
  addEventListener('DOMContentLoaded', poll);
})();
`;
}

async function preparePage() {
  const folder = await mkdtemp(path.join(os.tmpdir(), 'pilvo-bench-pin-'));
  await cp(path.join(REPOSITORY, 'interface'), folder, { recursive: true });
  await writeFile(path.join(folder, 'pin-bench.js'), firstScript(pinRow()));
  const index = path.join(folder, 'index.html');
  const page = await readFile(index, 'utf8');
  await writeFile(index, page.replace('</title>', '</title>\n  <script src="/pin-bench.js"></script>'));
  return folder;
}

// Collects the figures the page prints in `output` until there are RUNS of them.
function figures(output) {
  return [...output.matchAll(new RegExp(`${MARK} (\\d+(?:\\.\\d+)?)`, 'g'))].map((match) => Number(match[1]));
}

async function chromiumRuns(folder) {
  const server = await startServer({ root: folder });
  const browser = await launchBrowser();
  try {
    const { context, page } = await newPage(browser);
    let output = '';
    const done = new Promise((resolve) => {
      page.on('console', (message) => {
        output += `${message.text()}\n`;
        if (figures(output).length >= RUNS) resolve();
      });
    });
    await page.goto(server.url);
    await Promise.race([done, new Promise((resolve, reject) => setTimeout(() => reject(new Error('Chromium: no figures')), TIMEOUT_MS))]);
    await context.close();
    return figures(output);
  } finally {
    await browser.close();
    await server.stop();
  }
}

async function desktopRuns(folder) {
  const data = await mkdtemp(path.join(os.tmpdir(), 'pilvo-bench-pin-desktop-'));
  const child = spawn(PILVO_BINARY, ['--root', folder, '--console'], {
    env: { ...process.env, ...desktopEnvironment(data) }, stdio: ['ignore', 'pipe', 'pipe'],
  });
  try {
    let output = '';
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`desktop program: no figures in ${TIMEOUT_MS} ms:\n${output.slice(-2000)}`)), TIMEOUT_MS);
      const look = (chunk) => {
        output += chunk;
        if (figures(output).length >= RUNS) {
          clearTimeout(timer);
          resolve();
        }
      };
      child.stdout.on('data', look);
      child.stderr.on('data', look);
      child.once('exit', (code) => reject(new Error(`desktop program ended (${code}):\n${output.slice(-2000)}`)));
    });
    return figures(output);
  } finally {
    child.kill('SIGTERM');
    await rm(data, { recursive: true, force: true, maxRetries: 5 });
  }
}

const folder = await preparePage();
try {
  const rows = [
    ['Chromium (Web Crypto in the page)', await chromiumRuns(folder)],
    ['desktop program (native_verify_pin)', await desktopRuns(folder)],
  ];
  console.log(`Account PIN card, submit to unlocked, ${ITERATIONS} rounds, ${RUNS} runs each`);
  console.log(`${os.cpus().length} cores, load average ${os.loadavg().map((load) => load.toFixed(1)).join(' ')}\n`);
  console.log('| where | median | all runs, ms |');
  console.log('|---|---|---|');
  for (const [label, runs] of rows) {
    console.log(`| ${label} | ${Math.round(median(runs))} ms | ${runs.map(Math.round).join(', ')} |`);
  }
} finally {
  await rm(folder, { recursive: true, force: true });
}
