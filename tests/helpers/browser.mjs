// Browser test harness: our own `pilvo serve` on a free port, and Debian's
// Chromium driven by playwright-core with a pinned zone and a controllable clock.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const REPOSITORY = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const PILVO_BINARY = process.env.PILVO_BINARY || path.join(REPOSITORY, 'build', 'pilvo');

const CHROMIUM_FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// Starts `pilvo serve` on a port the system picks. `root` serves that folder
// from disk instead of the packed table; `args` are passed on as they are.
export async function startServer({ root, args = [], env = {} } = {}) {
  const serveArgs = ['serve', '--port', '0', ...(root ? ['--root', path.resolve(REPOSITORY, root)] : []), ...args];
  const child = spawn(PILVO_BINARY, serveArgs, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const url = await new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const match = output.match(/http:\/\/[^\s/]+:\d+\//);
      if (match) resolve(match[0]);
    });
    child.once('exit', (code) => reject(new Error(`pilvo serve exited with ${code}: ${errors}`)));
    child.once('error', reject);
  });
  return {
    url,
    origin: url.replace(/\/$/, ''),
    process: child,
    async stop() {
      if (child.exitCode !== null) return child.exitCode;
      child.kill('SIGTERM');
      const [code] = await once(child, 'exit');
      return code;
    },
  };
}

// `extraArgs` are added to the flags every test uses (for example
// '--autoplay-policy=no-user-gesture-required' for pages that play sound).
export function launchBrowser({ extraArgs = [], ...options } = {}) {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: [...CHROMIUM_FLAGS, ...extraArgs], ...options });
}

// A fresh context (its own storage) with the zone pinned and, when `now` is
// given, the page clock installed at that instant so timers are ours to run.
export async function newPage(browser, { timezoneId = 'Asia/Jakarta', now, locale = 'id-ID', viewport } = {}) {
  const context = await browser.newContext({ timezoneId, locale, viewport });
  if (now !== undefined) await context.clock.install({ time: now });
  const page = await context.newPage();
  return { context, page };
}
