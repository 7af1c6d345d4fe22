// The desktop program against Chromium in app mode, measured in one run on
// the same page: the real interface with one extra first script that prints
// the moment it runs.
//   - cold start: from spawning the program to the page's first script
//     (median of several launches, each with fresh stored data);
//   - memory of the whole process tree five seconds after the first script:
//     resident (RSS) and proportional (PSS, shared pages divided among the
//     processes that map them);
//   - the size of the program file, and of the web engine it loads.
// The desktop program runs twice: as it ships (pages drawn on the CPU) and
// with GPU compositing (PILVO_GPU_COMPOSITING=1), to weigh the two.
//
//   node bench/desktop.mjs [launches, default 5]
//   PILVO_BINARY=build-desktop/pilvo node bench/desktop.mjs
// Without a display it starts a private one through tests/shell/with-display.
import { spawn, spawnSync } from 'node:child_process';
import { cp, mkdtemp, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { once } from 'node:events';
import os from 'node:os';
import path from 'node:path';

import { PILVO_BINARY, REPOSITORY, startServer } from '../tests/helpers/browser.mjs';
import { desktopEnvironment, memoryOf, processTree, runUnderDisplay } from './desktop-env.mjs';

runUnderDisplay(import.meta.url);

const LAUNCHES = Number(process.argv[2] ?? 5);
const SETTLE_MS = 5_000;
const MARK = 'pilvo-first-script';
const CHROMIUM = '/usr/bin/chromium';
const CHROMIUM_PROGRAM = '/usr/lib/chromium/chromium';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mib = (kib) => `${(kib / 1024).toFixed(0)} MiB`;
const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The real interface with a first script that logs the wall-clock moment it runs.
async function preparePage() {
  const folder = await mkdtemp(path.join(os.tmpdir(), 'pilvo-bench-page-'));
  await cp(path.join(REPOSITORY, 'interface'), folder, { recursive: true });
  await writeFile(path.join(folder, 'first-script.js'),
    `console.log('${MARK} ' + (performance.timeOrigin + performance.now()).toFixed(1));\n`);
  const index = path.join(folder, 'index.html');
  const page = await readFile(index, 'utf8');
  await writeFile(index, page.replace('</title>', '</title>\n  <script src="/first-script.js"></script>'));
  return folder;
}

// Starts the program, waits for the page's first script, measures the tree
// five seconds later and ends the program.
async function launch(command, args, env) {
  const started = Date.now();
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const firstScript = new Promise((resolve, reject) => {
    const look = (chunk) => {
      output += chunk;
      const match = new RegExp(`${MARK} (\\d+(?:\\.\\d+)?)`).exec(output);
      if (match) resolve(Number(match[1]));
    };
    child.stdout.on('data', look);
    child.stderr.on('data', look);
    child.once('exit', (code) => reject(new Error(`${command} ended (${code}) before its first script:\n${output.slice(-2000)}`)));
  });
  const ranAt = await Promise.race([firstScript, delay(60_000).then(() => { throw new Error(`${command}: no first script in 60 s`); })]);
  await delay(SETTLE_MS);
  const tree = await processTree(child.pid);
  const memory = await memoryOf(child.pid);
  child.kill('SIGTERM');
  if (child.exitCode === null) await once(child, 'exit');
  // Helper processes end a moment after the program; the next launch starts on a quiet machine.
  const alive = (pid) => readFile(`/proc/${pid}/stat`).then(() => true, () => false);
  for (let waited = 0; waited < 10_000; waited += 50) {
    if (!(await Promise.all(tree.map(({ pid }) => alive(pid)))).some(Boolean)) break;
    await delay(50);
  }
  return { startMs: ranAt - started, ...memory };
}

async function series(label, makeRun) {
  const runs = [];
  for (let index = 0; index < LAUNCHES; index += 1) runs.push(await makeRun());
  const last = runs.at(-1);
  const processes = [...new Set(last.names)].map((name) => `${name}×${last.names.filter((n) => n === name).length}`).join(', ');
  return {
    label,
    start: median(runs.map((run) => run.startMs)),
    starts: runs.map((run) => Math.round(run.startMs)),
    rss: median(runs.map((run) => run.rss)),
    pss: median(runs.map((run) => run.pss)),
    processes,
  };
}

async function freshFolder(prefix) {
  return mkdtemp(path.join(os.tmpdir(), prefix));
}

async function desktopRun(page, extraEnv) {
  const folder = await freshFolder('pilvo-bench-desktop-');
  try {
    return await launch(PILVO_BINARY, ['--root', page, '--console'], { ...desktopEnvironment(folder), ...extraEnv });
  } finally {
    await rm(folder, { recursive: true, force: true, maxRetries: 5 });
  }
}

async function chromiumRun(url) {
  const profile = await freshFolder('pilvo-bench-chromium-');
  try {
    return await launch(CHROMIUM, [
      `--app=${url}`, `--user-data-dir=${profile}`, '--no-sandbox', '--no-first-run', '--no-default-browser-check',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--enable-logging=stderr', '--log-level=0', '--window-size=1280,820',
    ], {});
  } finally {
    await rm(profile, { recursive: true, force: true, maxRetries: 5 });
  }
}

async function fileSize(file) {
  try {
    return (await stat(file)).size;
  } catch {
    return null;
  }
}

function strippedSize(file) {
  const out = path.join(os.tmpdir(), `pilvo-bench-stripped-${process.pid}`);
  const result = spawnSync('strip', ['-o', out, file]);
  if (result.status !== 0) return null;
  const size = spawnSync('stat', ['-c', '%s', out], { encoding: 'utf8' }).stdout.trim();
  spawnSync('rm', ['-f', out]);
  return Number(size);
}

function sharedLibrary(name) {
  const found = spawnSync('sh', ['-c', `ldconfig -p | grep -m1 '${name}' | sed 's/.*=> //'`], { encoding: 'utf8' }).stdout.trim();
  return found || null;
}

const page = await preparePage();
const server = await startServer({ root: page });
try {
  const results = [
    await series('pilvo (WebKitGTK, pages drawn on the CPU, as shipped)', () => desktopRun(page, {})),
    await series('pilvo, PILVO_GPU_COMPOSITING=1', () => desktopRun(page, { PILVO_GPU_COMPOSITING: '1' })),
    await series('Chromium --app via pilvo serve', () => chromiumRun(server.url)),
  ];
  console.log(`Desktop program against Chromium, ${LAUNCHES} launches each, the real interface from disk`);
  console.log(`${os.cpus().length} cores, ${mib(os.totalmem() / 1024)} memory\n`);
  console.log('| program | first script (median) | all launches, ms | RSS | PSS | processes after 5 s |');
  console.log('|---|---|---|---|---|---|');
  for (const result of results) {
    console.log(`| ${result.label} | ${Math.round(result.start)} ms | ${result.starts.join(', ')} | ${mib(result.rss)} | ${mib(result.pss)} | ${result.processes} |`);
  }
  const [shipped, , chromium] = results;
  console.log(`\nPSS of pilvo as shipped against Chromium: ${(shipped.pss / chromium.pss).toFixed(2)}×`);
  const webkit = sharedLibrary('libwebkit2gtk-4.1.so.0');
  const javascriptCore = sharedLibrary('libjavascriptcoregtk-4.1.so.0');
  const sizes = [
    ['pilvo', await fileSize(PILVO_BINARY), strippedSize(PILVO_BINARY)],
    ['libwebkit2gtk-4.1 (system library pilvo loads)', webkit && await fileSize(webkit), null],
    ['libjavascriptcoregtk-4.1 (system library)', javascriptCore && await fileSize(javascriptCore), null],
    ['chromium', await fileSize(CHROMIUM_PROGRAM), null],
  ];
  console.log('\n| file | size | stripped |');
  console.log('|---|---|---|');
  for (const [name, size, stripped] of sizes) {
    const show = (bytes) => (bytes === null || bytes === undefined ? '–' : `${(bytes / 1024 / 1024).toFixed(1)} MiB`);
    console.log(`| ${name} | ${show(size)} | ${show(stripped)} |`);
  }
} finally {
  await server.stop();
  await rm(page, { recursive: true, force: true });
}
