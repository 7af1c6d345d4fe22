// `pilvo cloud-dev --data-dir` keeps accounts and records across restarts,
// applies the migrations once, and with the same token secret the old
// session goes on working.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startCloudDev, cloudClient } from '../helpers/cloud-dev.mjs';

test('a restart on the same data folder finds the account, its records and its session', async (t) => {
  const folder = await mkdtemp(path.join(tmpdir(), 'pilvo-cloud-data-'));
  t.after(() => rm(folder, { recursive: true, force: true }));
  const options = {
    hooks: false,
    args: ['--data-dir', folder],
    env: { PILVO_CLOUD_DEV_JWT_SECRET: 'rahasia-penanda-token-untuk-uji-data-dir-0001' },
  };

  const first = await startCloudDev(options);
  const email = `u${randomUUID().slice(0, 8)}@contoh.id`;
  const id = randomUUID();
  let session;
  try {
    const client = cloudClient(first);
    session = (await client.signUp(email, 'rahasia123')).json;
    assert.equal((await client.apply(session.access_token, { id, operationId: randomUUID(), payload: { title: 'tetap ada' } })).status, 200);
  } finally {
    assert.equal(await first.stop(), 0);
  }

  const second = await startCloudDev({ ...options, args: [...options.args, '--publishable-key', first.publishableKey] });
  try {
    const client = cloudClient(second);
    const rows = (await client.readAll(session.access_token)).json;
    assert.deepEqual(rows.map((row) => [row.id, row.payload.title, row.revision]), [[id, 'tetap ada', 1]]);
    assert.equal((await client.refresh(session.refresh_token)).status, 200);
    assert.equal((await client.signIn(email, 'rahasia123')).status, 200);
  } finally {
    assert.equal(await second.stop(), 0);
  }
});
