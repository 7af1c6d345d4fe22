// The command line: one text area and the send button.
import { isLocked } from './lock-state.js';

export const EMPTY_COMMAND = 'Ketik atau ucapkan perintah dulu';

export function initializeCommandForm({ form, input, sendButton, notify, assistant, processCommand, prepareAlarm = null }) {
  const follow = () => {
    sendButton?.classList.toggle('is-ready', Boolean(input.value.trim()));
    // Grow with the text up to the height the style sheet allows.
    input.style.height = 'auto';
    input.style.height = `${input.scrollHeight}px`;
  };
  input.addEventListener('input', follow);
  // Enter sends, Shift+Enter starts a new line; a composing input method keeps its Enter.
  input.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.shiftKey || event.isComposing) return;
    event.preventDefault();
    form.requestSubmit();
  });
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    // A sentence sent while a lock is shown (a relay filling the form) stays in the field.
    if (isLocked()) return;
    const command = input.value.trim();
    if (!command) {
      notify(EMPTY_COMMAND);
      return;
    }
    input.value = '';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    // Audio may only be unlocked inside the user's gesture, so before anything is awaited.
    assistant.prepare();
    prepareAlarm?.();
    processCommand(command).catch((error) => {
      console.error('Perintah gagal diproses', error);
    });
  });
  follow();
}
