// The two lock cards as the page shows them, by dialog id ("appLockScreen",
// "accountPinScreen"): what a card shows, filling and submitting it, and
// waiting for its answer. Inputs are `#<id>-<field>`, the submit `#<id>-submit`.

// { open, title, description, message, submit (null when hidden), submitEnabled,
//   fields, cancel, actions (text buttons shown), lock (the root's data-app-lock) }.
export function lockCardState(page, id) {
  return page.evaluate((dialogId) => {
    const dialog = document.getElementById(dialogId);
    const message = dialog.querySelector('.lock-message');
    const submit = dialog.querySelector('.lock-submit');
    return {
      open: dialog.open,
      title: dialog.querySelector('.lock-title')?.textContent ?? null,
      description: dialog.querySelector('.lock-description')?.textContent ?? null,
      message: message && !message.hidden ? message.textContent : null,
      submit: submit && !submit.hidden ? submit.textContent : null,
      submitEnabled: submit ? !submit.disabled : false,
      fields: [...dialog.querySelectorAll('[data-lock-field]:not([hidden])')].map((row) => row.dataset.lockField),
      cancel: !dialog.querySelector('[data-lock-action="cancel"]').hidden,
      actions: [...dialog.querySelectorAll('.lock-links [data-lock-action]:not([hidden])')].map((button) => button.textContent),
      lock: document.documentElement.getAttribute('data-app-lock'),
    };
  }, id);
}

// Waits until the card is open and titled `title`.
export function lockCardShows(page, id, title) {
  return page.waitForFunction(([dialogId, wanted]) => {
    const dialog = document.getElementById(dialogId);
    return dialog.open && dialog.querySelector('.lock-title').textContent === wanted;
  }, [id, title]);
}

// Fills the card's fields by name and submits. The card lets the browser paint
// once before its hash work; the page clock is moved past that frame.
export async function submitLockCard(page, id, values) {
  for (const [name, value] of Object.entries(values)) await page.fill(`#${id}-${name}`, value);
  await page.click(`#${id}-submit`);
  await page.clock.runFor(50);
}

// Waits until the work of the last submit is done: the card closed or no longer busy.
export function lockCardSettled(page, id) {
  return page.waitForFunction((dialogId) => {
    const dialog = document.getElementById(dialogId);
    return !dialog.open || !dialog.querySelector('form').hasAttribute('aria-busy');
  }, id);
}

// Submits and answers what the card shows then.
export async function enterLockCard(page, id, values) {
  await submitLockCard(page, id, values);
  await lockCardSettled(page, id);
  return lockCardState(page, id);
}

export function unlocked(page) {
  return page.waitForFunction(() => !document.documentElement.hasAttribute('data-app-lock'));
}
