// The details dialog `goalDetailsDialog` of a checklist goal: every step as a
// check button, the progress bar and "Ubah target". It follows the page's item
// list while open and closes itself when its goal is gone.
import { goalDetailsMarkup, goalDetailsSubtitle } from './goal-cards.js';
import { DIALOG_CLOSE_EVENT, createDialog, icon } from './ui.js';

const TEXT = Object.freeze({
  close: 'Tutup rincian target',
  edit: 'Ubah target',
  done: 'Tutup',
});

// `onEdit(goal)` opens the editor, `onStep(button)` ticks the step of a pressed step button;
// `onClose()` runs whenever the dialog closes.
export function createGoalDetails({ onEdit, onStep, onClose, doc = document }) {
  let dialog = null;
  let control = null;
  let shown = null;
  let written = '';

  function build() {
    dialog = doc.createElement('dialog');
    dialog.id = 'goalDetailsDialog';
    dialog.className = 'sheet-dialog goal-details-dialog';
    dialog.setAttribute('aria-labelledby', 'goalDetailsTitle');
    dialog.setAttribute('aria-describedby', 'goalDetailsSubtitle');
    dialog.innerHTML = '<header class="dialog-header"><div class="dialog-heading">'
      + '<h2 id="goalDetailsTitle" class="dialog-title"></h2><p id="goalDetailsSubtitle" class="dialog-description"></p></div>'
      + `<button type="button" class="icon-button" data-dialog-close aria-label="${TEXT.close}" title="${TEXT.close}">${icon('x')}</button>`
      + '</header><div id="goalDetailsBody" class="dialog-body goal-details-body"></div>'
      + '<footer class="dialog-footer">'
      + `<button type="button" class="ghost-button" data-dialog-close>${TEXT.done}</button>`
      + `<button type="button" class="primary-button" data-goal-details-edit>${TEXT.edit}</button></footer>`;
    doc.body.append(dialog);
    control = createDialog(dialog);
    dialog.addEventListener(DIALOG_CLOSE_EVENT, () => {
      shown = null;
      written = '';
      onClose();
    });
    dialog.addEventListener('click', (event) => {
      const step = event.target.closest('[data-goal-step]');
      if (step) onStep(step);
    });
    dialog.querySelector('[data-goal-details-edit]').addEventListener('click', () => {
      const goal = shown;
      control.close();
      // The form dialog opens once this one has handed focus back.
      requestAnimationFrame(() => onEdit(goal));
    });
  }

  function draw(goal) {
    shown = goal;
    dialog.querySelector('#goalDetailsTitle').textContent = goal.title ?? '';
    dialog.querySelector('#goalDetailsSubtitle').textContent = goalDetailsSubtitle(goal);
    const markup = goalDetailsMarkup(goal);
    // Unchanged steps keep their nodes, and so the focus on them.
    if (markup !== written) {
      dialog.querySelector('#goalDetailsBody').innerHTML = markup;
      written = markup;
    }
  }

  return {
    get element() {
      return dialog;
    },
    open(goal) {
      if (!dialog) build();
      draw(goal);
      control.open(() => dialog.querySelector('.goal-step'));
    },
    // Redraws from the current goal, or closes when it no longer exists (null).
    update(goal) {
      if (!dialog?.open) return;
      if (goal) draw(goal);
      else control.close();
    },
  };
}
