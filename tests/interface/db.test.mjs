import 'fake-indexeddb/auto';
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as db from '../../interface/db.js';
import { scenarios } from './db-scenarios.mjs';

for (const [name, scenario] of Object.entries(scenarios)) {
  test(name, () => scenario({ db, assert }));
}

test('the module loads without IndexedDB and only fails once the store is used', async () => {
  const { execFile } = await import('node:child_process');
  const { promisify } = await import('node:util');
  const url = new URL('../../interface/db.js', import.meta.url).href;
  const probe = `
    const db = await import(${JSON.stringify(url)});
    const item = db.createItem({ type: 'todo' });
    const error = await db.listItems().then(() => null, (e) => e);
    console.log(JSON.stringify({ kind: item.kind, code: error && error.code }));
  `;
  const { stdout } = await promisify(execFile)(process.execPath, ['--input-type=module', '-e', probe]);
  assert.deepEqual(JSON.parse(stdout), { kind: 'todo', code: 'storage_unavailable' });
});
