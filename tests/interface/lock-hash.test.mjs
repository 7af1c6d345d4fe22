// The hash record of the device lock and the account PIN: the derivation
// against published PBKDF2-HMAC-SHA-256 vectors and Node's own implementation,
// the record a new secret gets, the checks a stored record must pass, and
// which stored device lock records count as a lock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pbkdf2Sync } from 'node:crypto';

import { readAppLock } from '../../interface/app-lock.js';
import {
  LOCK_HASH_TEXT, LOCK_ITERATIONS, constantTimeEqual, createSecretRecord, decodeBase64Strict, hashAppPassword, verifySecret,
} from '../../interface/lock-hash.js';

const b64 = (bytes) => Buffer.from(bytes).toString('base64');
const SALT = b64(Buffer.from('salt'));

test('hashAppPassword derives 256 bits of PBKDF2-HMAC-SHA-256 over the UTF-8 text', async () => {
  // Published vectors for P = "password", S = "salt".
  const vectors = [
    [1, '120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b'],
    [2, 'ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43'],
    [4096, 'c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a'],
  ];
  for (const [iterations, hex] of vectors) {
    assert.equal(await hashAppPassword('password', SALT, iterations), b64(Buffer.from(hex, 'hex')), `c=${iterations}`);
  }
  // The default is the records' 310 000 rounds; text is taken as UTF-8.
  const salt = b64(Buffer.alloc(16, 7));
  const secret = 'kata sandi ü 🔒';
  assert.equal(await hashAppPassword(secret, salt), b64(pbkdf2Sync(Buffer.from(secret, 'utf8'), Buffer.alloc(16, 7), LOCK_ITERATIONS, 32, 'sha256')));
});

test('a new record has a fresh 16-byte salt, a 32-byte hash and 310 000 rounds, and checks only its own secret', async () => {
  const [first, second] = await Promise.all([createSecretRecord('123456'), createSecretRecord('123456')]);
  for (const record of [first, second]) {
    assert.deepEqual(Object.keys(record).sort(), ['hash', 'iterations', 'salt']);
    assert.equal(record.iterations, 310_000);
    assert.match(record.salt, /^[A-Za-z0-9+/]{22}==$/);
    assert.match(record.hash, /^[A-Za-z0-9+/]{43}=$/);
    assert.equal(decodeBase64Strict(record.salt).length, 16);
    assert.equal(decodeBase64Strict(record.hash).length, 32);
  }
  assert.notEqual(first.salt, second.salt);
  assert.notEqual(first.hash, second.hash);
  assert.equal(await verifySecret('123456', first), true);
  assert.equal(await verifySecret('123457', first), false);
  assert.equal(await verifySecret('123456', { ...first, hash: second.hash }), false);
});

test('a stored record is checked as it stands: what cannot match fails, what cannot be derived is refused', async () => {
  const salt = b64(Buffer.alloc(16, 1));
  const derived = pbkdf2Sync('rahasia-123', Buffer.alloc(16, 1), LOCK_ITERATIONS, 32, 'sha256');
  const record = { salt, hash: b64(derived), iterations: LOCK_ITERATIONS };
  const cases = [
    ['the record as made', record, true],
    ['no iterations: 310 000 are used', { salt, hash: record.hash }, true],
    ['a hash of 31 bytes', { ...record, hash: b64(derived.subarray(0, 31)) }, false],
    ['a hash of 33 bytes', { ...record, hash: b64(Buffer.concat([derived, Buffer.alloc(1)])) }, false],
    ['an unpadded hash', { ...record, hash: record.hash.replace(/=+$/, '') }, false],
    ['no hash', { salt, iterations: LOCK_ITERATIONS }, false],
    ['another round count', { ...record, iterations: 300_000 }, false],
  ];
  for (const [name, stored, expected] of cases) {
    assert.equal(await verifySecret('rahasia-123', stored), expected, name);
  }
  const refused = [
    ['no salt', { hash: record.hash }],
    ['a salt of 15 bytes', { ...record, salt: b64(Buffer.alloc(15, 1)) }],
    ['a salt that is not base64', { ...record, salt: 'bukan base64!' }],
    ['99 999 rounds', { ...record, iterations: 99_999 }],
    ['1 000 001 rounds', { ...record, iterations: 1_000_001 }],
    ['rounds as text', { ...record, iterations: '310000' }],
  ];
  for (const [name, stored] of refused) {
    await assert.rejects(verifySecret('rahasia-123', stored), { message: LOCK_HASH_TEXT.invalidRecord }, name);
  }
});

test('base64 is read strictly: the standard alphabet with padding and no stray bits', () => {
  const bytes = Uint8Array.from({ length: 16 }, (_, index) => index);
  assert.deepEqual(decodeBase64Strict('AAECAwQFBgcICQoLDA0ODw=='), bytes);
  assert.deepEqual(decodeBase64Strict(''), new Uint8Array());
  for (const text of ['AAECAwQFBgcICQoLDA0ODw', 'AAECAwQFBgcICQoLDA0ODx==', 'AAECAwQFBgcICQoLDA0O-_==', 'AAECAwQF BgcICQoLDA0ODw==',
    'AAECAwQFBgcICQoLDA0ODw==\n', '=AAECAwQFBgcICQoLDA0ODw=', null, 42]) {
    assert.equal(decodeBase64Strict(text), null, JSON.stringify(text));
  }
});

test('constantTimeEqual: equal lengths and every byte, wherever the difference lies', () => {
  const base = Uint8Array.from([1, 2, 3, 4]);
  assert.equal(constantTimeEqual(base, Uint8Array.from([1, 2, 3, 4])), true);
  assert.equal(constantTimeEqual(base, Uint8Array.from([1, 2, 3])), false);
  assert.equal(constantTimeEqual(base, Uint8Array.from([0, 2, 3, 4])), false);
  assert.equal(constantTimeEqual(base, Uint8Array.from([1, 2, 3, 5])), false);
  assert.equal(constantTimeEqual(new Uint8Array(), new Uint8Array()), true);
});

test('readAppLock: only a version 1 record with salt and hash is a lock', () => {
  const record = { version: 1, salt: b64(Buffer.alloc(16)), hash: b64(Buffer.alloc(32)), iterations: 310_000, device: false };
  const storage = (text) => ({ getItem: (key) => (key === 'pilvo-app-lock-v1' ? text : null) });
  const cases = [
    ['the record', JSON.stringify(record), record],
    ['version 2', JSON.stringify({ ...record, version: 2 }), null],
    ['version as text', JSON.stringify({ ...record, version: '1' }), null],
    ['no salt', JSON.stringify({ ...record, salt: undefined }), null],
    ['an empty hash', JSON.stringify({ ...record, hash: '' }), null],
    ['not JSON', '{version:1', null],
    ['a list', '[1]', null],
    ['nothing stored', null, null],
  ];
  for (const [name, text, expected] of cases) assert.deepEqual(readAppLock(storage(text)), expected, name);
  const unreadable = { getItem() { throw new Error('SecurityError'); } };
  assert.equal(readAppLock(unreadable), null);
});
