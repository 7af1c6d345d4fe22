// What the benchmarks of the desktop program share: a private display when
// there is none, folders of its own for a run's stored data, and the memory
// of a process tree.
import { spawnSync } from 'node:child_process';
import { readFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { REPOSITORY } from '../tests/helpers/browser.mjs';

// Without a display, runs the benchmark `moduleUrl` again under
// tests/shell/with-display and ends with its status; with one, returns.
export function runUnderDisplay(moduleUrl) {
  if (process.env.DISPLAY) return;
  const run = spawnSync(path.join(REPOSITORY, 'tests/shell/with-display'),
    [process.execPath, fileURLToPath(moduleUrl), ...process.argv.slice(2)], { stdio: 'inherit' });
  process.exit(run.status ?? 1);
}

// The desktop program's stored data, sockets and caches under `folder`.
export function desktopEnvironment(folder) {
  const env = {
    XDG_RUNTIME_DIR: path.join(folder, 'run'),
    XDG_DATA_HOME: path.join(folder, 'data'),
    XDG_CACHE_HOME: path.join(folder, 'cache'),
    XDG_CONFIG_HOME: path.join(folder, 'config'),
  };
  spawnSync('mkdir', ['-p', '-m', '700', env.XDG_RUNTIME_DIR]);
  return env;
}

// Every process descended from `root`, with its name.
export async function processTree(root) {
  const parents = new Map();
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = await readFile(`/proc/${entry}/stat`, 'utf8');
      const close = status.lastIndexOf(')');
      const name = status.slice(status.indexOf('(') + 1, close);
      const parent = Number(status.slice(close + 2).split(' ')[1]);
      parents.set(Number(entry), { parent, name });
    } catch {
      // the process ended while we looked
    }
  }
  const tree = [root];
  for (let index = 0; index < tree.length; index += 1) {
    for (const [pid, { parent }] of parents) if (parent === tree[index]) tree.push(pid);
  }
  return tree.map((pid) => ({ pid, name: parents.get(pid)?.name ?? '?' }));
}

// RSS and PSS in KiB of the tree under `root`, summed and per process.
export async function memoryOf(root) {
  let rss = 0;
  let pss = 0;
  const names = [];
  const processes = [];
  for (const { pid, name } of await processTree(root)) {
    try {
      const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8');
      const own = { pid, name, rss: Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0), pss: Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0) };
      rss += own.rss;
      pss += own.pss;
      names.push(name);
      processes.push(own);
    } catch {
      // gone
    }
  }
  return { rss, pss, names, processes };
}
