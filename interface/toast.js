// Short status messages at the bottom of the screen.

export const TOAST_MS = 2800;

// Returns `showToast(message)`, the `notify` callback handed to other modules.
export function initializeToast(element) {
  let timer = 0;
  return function showToast(message) {
    element.textContent = String(message ?? '');
    element.hidden = false;
    clearTimeout(timer);
    timer = setTimeout(() => {
      element.hidden = true;
    }, TOAST_MS);
  };
}
