// Guarded reads and writes of text preferences in local storage. Private
// modes, a full quota or a blocked storage must never stop the interface:
// a failed read counts as unset and a failed write is skipped.

export function preferenceStorage() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readPreference(key, storage = preferenceStorage()) {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writePreference(key, value, storage = preferenceStorage()) {
  try {
    storage?.setItem(key, String(value));
  } catch {
    // The choice still applies to this page; it is only not remembered.
  }
}
