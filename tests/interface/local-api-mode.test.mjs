// Where the page sends the function paths: the program's own local API inside
// the desktop program and on a page `pilvo serve` serves on this machine; the
// hosted function everywhere else.
import { afterEach, test } from 'node:test';
import assert from 'node:assert/strict';

import { usesLocalApi } from '../../interface/cloud-session.js';

const SHELL = Object.freeze({ invoke: async () => null, listen: async () => () => {} });

afterEach(() => {
  delete globalThis.location;
  delete globalThis.__PILVO_SHELL__;
  delete globalThis.PilvoNativeVoice;
});

for (const [name, setting, expected] of [
  ['the desktop program (its pages load from pilvo://localhost)', { hostname: 'localhost', shell: true }, true],
  ['the desktop program, whatever the page\'s host', { hostname: 'pilvo.app', shell: true }, true],
  ['a page of `pilvo serve` on 127.0.0.1', { hostname: '127.0.0.1' }, true],
  ['a page of `pilvo serve` on localhost', { hostname: 'localhost' }, true],
  ['the Android host on a loopback page', { hostname: 'localhost', voice: true }, false],
  ['the web deployment', { hostname: 'pilvo.app' }, false],
  ['a page opened from another machine\'s address', { hostname: '192.168.1.20' }, false],
  ['a worker without a location', {}, false],
]) {
  test(name, () => {
    if (setting.hostname) globalThis.location = { hostname: setting.hostname };
    if (setting.shell) globalThis.__PILVO_SHELL__ = SHELL;
    if (setting.voice) globalThis.PilvoNativeVoice = {};
    assert.equal(usesLocalApi(), expected);
  });
}
