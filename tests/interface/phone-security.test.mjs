import { test } from 'node:test';
import assert from 'node:assert/strict';

import { PHONE_PROMPT, createPhoneSecurity } from '../../interface/phone-security.js';

// A window whose host answers `native_platform` with `platform`, the status query with
// `status` and the authenticate command with `answer` (a function's throw is a rejection).
function hostWindow({ platform = 'android', status = { isAvailable: true }, answer }) {
  const calls = [];
  const win = {
    __PILVO_SHELL__: {
      async invoke(command, args) {
        calls.push(args === undefined ? [command] : [command, args]);
        if (command === 'native_platform') return platform;
        if (command === 'device_auth_status') return status;
        return typeof answer === 'function' ? answer() : answer;
      },
    },
  };
  return { win, calls };
}

test('only an explicit success of the host verifies the user; every other answer keeps the lock', async () => {
  const cases = [
    { answer: true, verified: true },
    { answer: { verified: true }, verified: true },
    { answer: false, verified: false },
    { answer: { verified: false }, verified: false },
    { answer: undefined, verified: false },
    { answer: null, verified: false },
    { answer: 'true', verified: false },
    { answer: 1, verified: false },
    { answer: {}, verified: false },
    { answer: { error: 'Autentikasi dibatalkan' }, verified: false },
    { answer: new Error('Autentikasi gagal'), verified: false },
    { answer: () => { throw new Error('Autentikasi gagal'); }, verified: false },
  ];
  for (const c of cases) {
    const { win, calls } = hostWindow({ answer: c.answer });
    const name = typeof c.answer === 'function' ? 'a rejection' : JSON.stringify(c.answer) ?? 'undefined';
    assert.equal(await createPhoneSecurity(win).authenticate(), c.verified, name);
    assert.deepEqual(calls.at(-1), ['device_auth_authenticate', PHONE_PROMPT], name);
  }
});

test('where the host is no Android host or says it cannot check, nothing is asked and nothing opens', async () => {
  const cases = [
    { platform: 'windows', status: { isAvailable: true } },
    { platform: null, status: { isAvailable: true } },
    { platform: 'android', status: { isAvailable: 'true' } },
    { platform: 'android', status: null },
  ];
  for (const c of cases) {
    const { win, calls } = hostWindow({ ...c, answer: true });
    const phone = createPhoneSecurity(win);
    assert.equal(await phone.available(), false, JSON.stringify(c));
    assert.equal(await phone.authenticate(), false, JSON.stringify(c));
    assert.equal(calls.some(([command]) => command === 'device_auth_authenticate'), false, JSON.stringify(c));
  }
});
