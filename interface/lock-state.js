// Whether a lock hides the interface. The root's `data-app-lock` is "boot"
// from the page's head script until the locks have decided, and "active"
// while a lock card is shown; the device lock and the account PIN each hold
// it by name, and it goes only when neither does, so one lock handing over to
// the other never shows the interface in between.
export const LOCK_ATTRIBUTE = 'data-app-lock';

const holders = new Set();
const listeners = new Set();

export function isLocked(doc = document) {
  return doc.documentElement.hasAttribute(LOCK_ATTRIBUTE);
}

function publish(doc, locked) {
  const root = doc.documentElement;
  const wasLocked = root.hasAttribute(LOCK_ATTRIBUTE);
  if (locked) root.setAttribute(LOCK_ATTRIBUTE, 'active');
  else root.removeAttribute(LOCK_ATTRIBUTE);
  if (wasLocked !== locked) for (const listener of listeners) listener(locked);
}

// `holder` names the lock ("device", "account").
export function holdLock(holder, doc = document) {
  holders.add(holder);
  publish(doc, true);
}

// Also ends the start-up mark once a lock has decided that it does not apply.
export function releaseLock(holder, doc = document) {
  holders.delete(holder);
  if (holders.size === 0) publish(doc, false);
}

// `listener(locked)` on every change; returns the function that removes it.
export function onLockChange(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
