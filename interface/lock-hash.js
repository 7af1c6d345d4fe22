// The hash record that the device lock and the account PIN keep instead of
// the secret itself: PBKDF2 with HMAC-SHA-256 over the UTF-8 bytes of the
// password or PIN, a 16-byte random salt and 256 derived bits, salt and hash in
// standard base64 with padding. The desktop program checks the same record
// natively.
import { decodeBase64, encodeBase64 } from './base64.js';
import { userError } from './user-error.js';

export const LOCK_ITERATIONS = 310_000;
// The bounds the native check accepts; a record outside them is not ours.
const MIN_ITERATIONS = 100_000;
const MAX_ITERATIONS = 1_000_000;
const SALT_BYTES = 16;
const HASH_BITS = 256;
const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

export const LOCK_HASH_TEXT = Object.freeze({
  invalidRecord: 'Data kunci tidak valid.',
});

// Standard alphabet, padding required and no stray bits: any other spelling
// of the same bytes is refused, as the native check refuses it.
export function decodeBase64Strict(text) {
  if (typeof text !== 'string' || !BASE64.test(text)) return null;
  const bytes = decodeBase64(text);
  return encodeBase64(bytes) === text ? bytes : null;
}

// Every byte pair is looked at whatever the earlier ones held.
export function constantTimeEqual(left, right) {
  if (left.length !== right.length) return false;
  let difference = 0;
  for (let index = 0; index < left.length; index += 1) difference |= left[index] ^ right[index];
  return difference === 0;
}

function iterationsOf(record) {
  const iterations = record?.iterations ?? LOCK_ITERATIONS;
  if (!Number.isInteger(iterations) || iterations < MIN_ITERATIONS || iterations > MAX_ITERATIONS) {
    throw userError(LOCK_HASH_TEXT.invalidRecord);
  }
  return iterations;
}

async function derive(secret, salt, iterations) {
  const key = await crypto.subtle.importKey('raw', new TextEncoder().encode(String(secret)), 'PBKDF2', false, ['deriveBits']);
  const bits = await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations }, key, HASH_BITS);
  return new Uint8Array(bits);
}

// The base64 hash of `password` with the base64 `salt`.
export async function hashAppPassword(password, salt, iterations = LOCK_ITERATIONS) {
  const saltBytes = decodeBase64Strict(salt);
  if (!saltBytes) throw userError(LOCK_HASH_TEXT.invalidRecord);
  return encodeBase64(await derive(password, saltBytes, iterations));
}

// A fresh record for `secret`: { salt, hash, iterations }.
export async function createSecretRecord(secret) {
  const salt = encodeBase64(crypto.getRandomValues(new Uint8Array(SALT_BYTES)));
  return { salt, hash: await hashAppPassword(secret, salt, LOCK_ITERATIONS), iterations: LOCK_ITERATIONS };
}

// Whether `secret` matches `record`. A record whose salt or iterations cannot
// be used fails with an error; a stored hash of any other length never matches.
export async function verifySecret(secret, record) {
  const salt = decodeBase64Strict(record?.salt);
  if (!salt || salt.length !== SALT_BYTES) throw userError(LOCK_HASH_TEXT.invalidRecord);
  const iterations = iterationsOf(record);
  const stored = decodeBase64Strict(record?.hash);
  const derived = await derive(secret, salt, iterations);
  return stored !== null && constantTimeEqual(derived, stored);
}
