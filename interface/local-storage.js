// Guarded access to the page's local and session storage, where preferences
// and small records live: a storage that is missing, blocked or full never
// stops the interface. Reads then give null and writes report false.

// The page's local storage, or null where there is none or it cannot be reached.
export function localStore() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

// The page's session storage (this browsing session only), or null.
export function sessionStore() {
  try {
    return globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

export function readStored(key, storage = localStore()) {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

// Stores the text `value` under `key`; null removes the key. True when it was written.
export function writeStored(key, value, storage = localStore()) {
  try {
    if (value === null) storage.removeItem(key);
    else storage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

// A JSON value; what is missing or cannot be read as JSON gives null.
export function readStoredJson(key, storage = localStore()) {
  const text = readStored(key, storage);
  if (!text) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

// Stores `value` as JSON; null or undefined removes the key.
export function writeStoredJson(key, value, storage = localStore()) {
  return writeStored(key, value == null ? null : JSON.stringify(value), storage);
}
