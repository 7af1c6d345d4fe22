// What the floating companion costs, against Chromium in app mode showing the
// same two pages:
//   - memory: proportional set size (PSS, shared pages divided among the
//     processes that map them) of the whole process tree, summed from
//     /proc/<pid>/smaps_rollup, ten seconds after start. The desktop program
//     always opens both windows, and both pages share one web process, so
//     its main window alone cannot be told apart from the two (a program
//     that gave the companion a web process of its own shows the tree
//     without that process). Chromium runs with index.html alone, then with
//     companion.html opened as a second app window of the same browser;
//   - time from spawning the program to the companion shown (its page has
//     loaded and asked to be shown), median of the launches.
//
//   node bench/companion.mjs [launches, default 3]
// Without a display it starts a private one through tests/shell/with-display.
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { once } from 'node:events';
import os from 'node:os';
import path from 'node:path';

import { PILVO_BINARY, startServer } from '../tests/helpers/browser.mjs';
import { desktopEnvironment, memoryOf, runUnderDisplay } from './desktop-env.mjs';

runUnderDisplay(import.meta.url);

const LAUNCHES = Number(process.argv[2] ?? 3);
const SETTLE_MS = 10_000;
const CHROMIUM = '/usr/bin/chromium';
const WEB_PROCESS = 'WebKitWebProces';  // as /proc/<pid>/stat shortens it

const mib = (kib) => `${(kib / 1024).toFixed(0)} MiB`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function stop(child) {
  if (child.exitCode !== null) return;
  child.kill('SIGTERM');
  await once(child, 'exit');
  await delay(1_000);  // helper processes end a moment later
}

function waitForOutput(child, pattern, limitMs = 60_000) {
  return new Promise((resolve, reject) => {
    let output = '';
    const timer = setTimeout(() => reject(new Error(`no "${pattern}" in ${limitMs} ms:\n${output.slice(-2000)}`)), limitMs);
    const look = (chunk) => {
      output += chunk;
      if (!output.includes(pattern)) return;
      clearTimeout(timer);
      resolve();
    };
    child.stdout.on('data', look);
    child.stderr.on('data', look);
  });
}

async function desktopRun() {
  const folder = await mkdtemp(path.join(os.tmpdir(), 'pilvo-bench-companion-'));
  const started = performance.now();
  const child = spawn(PILVO_BINARY, [], {
    env: { ...process.env, ...desktopEnvironment(folder), G_MESSAGES_DEBUG: 'pilvo' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  try {
    await waitForOutput(child, 'companion shown');
    const shownMs = performance.now() - started;
    await delay(SETTLE_MS);
    const memory = await memoryOf(child.pid);
    const webProcesses = memory.processes.filter((entry) => entry.name === WEB_PROCESS).sort((a, b) => a.pss - b.pss);
    const companion = webProcesses.length > 1 ? webProcesses[0].pss : null;
    const mainAlone = companion === null ? null : memory.pss - companion;
    return { shownMs, both: memory.pss, companion, mainAlone, webProcesses: webProcesses.length };
  } finally {
    await stop(child);
    await rm(folder, { recursive: true, force: true, maxRetries: 5 });
  }
}

const chromiumFlags = (profile) => [
  `--user-data-dir=${profile}`, '--no-sandbox', '--no-first-run', '--no-default-browser-check',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

async function chromiumRun(server) {
  const profile = await mkdtemp(path.join(os.tmpdir(), 'pilvo-bench-chromium-'));
  const browser = spawn(CHROMIUM, [...chromiumFlags(profile), '--window-size=1280,820', `--app=${server.url}index.html`],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  try {
    await delay(SETTLE_MS);
    const mainAlone = (await memoryOf(browser.pid)).pss;
    // A second launch with the same profile opens its window in the running browser.
    const second = spawn(CHROMIUM, [...chromiumFlags(profile), '--window-size=160,160', `--app=${server.url}companion.html`],
      { stdio: 'ignore' });
    await once(second, 'exit');
    await delay(SETTLE_MS);
    const both = (await memoryOf(browser.pid)).pss;
    return { mainAlone, both, companion: both - mainAlone };
  } finally {
    await stop(browser);
    await rm(profile, { recursive: true, force: true, maxRetries: 5 });
  }
}

const server = await startServer();
try {
  const desktop = [];
  const chromium = [];
  for (let index = 0; index < LAUNCHES; index += 1) {
    desktop.push(await desktopRun());
    chromium.push(await chromiumRun(server));
  }
  // A figure the program's process tree does not separate shows as –.
  const figure = (runs, key) => (runs.some((run) => run[key] === null) ? '–' : mib(median(runs.map((run) => run[key]))));
  const row = (label, runs) => `| ${label} | ${figure(runs, 'mainAlone')} | ${figure(runs, 'both')} | ${figure(runs, 'companion')} |`;
  console.log(`The companion's cost, ${LAUNCHES} launches each, the packed interface, PSS ${SETTLE_MS / 1000} s after start`);
  console.log(`${os.cpus().length} cores, ${mib(os.totalmem() / 1024)} memory\n`);
  console.log('| program | main window alone | with the companion | the companion adds |');
  console.log('|---|---|---|---|');
  console.log(row('pilvo (WebKitGTK, pages drawn on the CPU)', desktop));
  console.log(row('Chromium --app via pilvo serve', chromium));
  const both = (runs) => median(runs.map((run) => run.both));
  console.log(`\npilvo against Chromium with the companion: ${(both(desktop) / both(chromium)).toFixed(2)}×`);
  console.log(`\nLaunch to companion shown (pilvo): median ${Math.round(median(desktop.map((run) => run.shownMs)))} ms;`
    + ` all: ${desktop.map((run) => Math.round(run.shownMs)).join(', ')} ms;`
    + ` web processes of the program: ${desktop.map((run) => run.webProcesses).join(', ')}`);
} finally {
  await server.stop();
}
