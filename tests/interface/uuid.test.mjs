import { test } from 'node:test';
import assert from 'node:assert/strict';

import { isUuid, randomUuid, uuidText } from '../../interface/uuid.js';

const V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

test('random ids are version 4 UUIDs, also where only getRandomValues exists (plain http)', () => {
  const withoutRandomUuid = { getRandomValues: (bytes) => globalThis.crypto.getRandomValues(bytes) };
  for (const crypto of [globalThis.crypto, withoutRandomUuid]) {
    const ids = new Set(Array.from({ length: 200 }, () => randomUuid(crypto)));
    assert.equal(ids.size, 200);
    for (const id of ids) assert.match(id, V4);
  }
});

test('uuidText writes 16 bytes as 8-4-4-4-12 hex', () => {
  const bytes = Uint8Array.from({ length: 16 }, (_, index) => index * 17);
  assert.equal(uuidText(bytes), '00112233-4455-6677-8899-aabbccddeeff');
  assert.equal(isUuid(uuidText(bytes)), true);
  for (const value of ['00112233-4455-6677-8899-aabbccddeef', 'pilvo-shopping-plan', null, 7]) assert.equal(isUuid(value), false, String(value));
});
