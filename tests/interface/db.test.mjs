import 'fake-indexeddb/auto';
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as db from '../../interface/db.js';
import { scenarios } from './db-scenarios.mjs';

for (const [name, scenario] of Object.entries(scenarios)) {
  test(name, () => scenario({ db, assert }));
}

test('a revision is a positive safe integer, given as a number or as a digit string', () => {
  const cases = [
    [1, 1], [42, 42], ['7', 7], ['9007199254740991', 9007199254740991],
    [0, NaN], ['0', NaN], [1.5, NaN], ['1.5', NaN], [-1, NaN], ['2x', NaN], [' 3', NaN],
    [2 ** 53, NaN], ['9007199254740992', NaN], [null, NaN], [undefined, NaN], [true, NaN], [Infinity, NaN],
  ];
  for (const [value, expected] of cases) assert.equal(db.toRevision(value), expected, JSON.stringify(value));
});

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
