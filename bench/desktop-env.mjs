// What the benchmarks of the desktop program share: a private display when
// there is none, and folders of its own for a run's stored data.
import { spawnSync } from 'node:child_process';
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
