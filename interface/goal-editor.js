// The goal forms in the shared form dialog: the checklist editor with its step
// rows (new goals and goals with steps), the editor of a numeric goal, and
// "Perbarui progres". Edits are merged over the copy stored at the moment of
// saving, so a change synced meanwhile is kept.
import { editedItem, mutateItem, ownedItem } from './db.js';
import { number } from './formats.js';
import {
  GOAL_LIMITS, checklistGoalDraft, editorMonth, numericGoalFields, progressEntered,
} from './goal-rules.js';
import { persistNewItem } from './new-item.js';
import { goalProgress, isChecklistGoal, monthEnd, readMonthKey } from './summary.js';
import { escapeHtml, inputField, selectField } from './ui.js';
import { userError } from './user-error.js';

export const GOAL_EDITOR_TEXT = Object.freeze({
  addTitle: 'Tambah target',
  editTitle: 'Ubah target',
  checklistHelp: 'Buat daftar langkah yang ingin diselesaikan.',
  numericHelp: 'Perbaiki rincian target.',
  name: 'Nama target',
  namePlaceholder: 'Misalnya, menyiapkan dana darurat',
  period: 'Periode',
  periods: [['month', 'Bulanan'], ['year', 'Tahunan']],
  steps: 'Checklist langkah',
  stepDone: (index) => `Langkah ${index} selesai`,
  step: (index) => `Langkah ${index}`,
  firstStep: 'Tulis langkah pertama',
  nextStep: 'Langkah berikutnya',
  removeStep: 'Hapus langkah',
  addStep: '+ Tambah langkah',
  stepsHint: 'Centang langkah yang sudah selesai. Maksimal 20.',
  targetValue: 'Nilai target',
  unit: 'Satuan',
  dueDate: 'Tenggat',
  progressTitle: 'Perbarui progres',
  progressField: (unit) => `Sudah tercapai (${unit})`,
  progressHelp: (target, unit) => `Target: ${[number(target), unit].filter(Boolean).join(' ')}`,
  progressSaved: 'Progres target sudah diperbarui',
  updated: 'Target diperbarui.',
  gone: 'Target sudah dihapus atau akun berubah.',
});
const TEXT = GOAL_EDITOR_TEXT;

const gone = () => userError(TEXT.gone, { validation: true });

// --- the step rows -----------------------------------------------------------------

function stepRow(step, { first, placeholder }) {
  const remove = first ? ''
    : `<button type="button" class="icon-button step-remove" aria-label="${TEXT.removeStep}" title="${TEXT.removeStep}" data-step-remove>×</button>`;
  return `<li class="step-row" data-step-row data-step-id="${escapeHtml(step.id ?? '')}">`
    + `<input type="checkbox" class="step-done"${step.done === true ? ' checked' : ''}>`
    + `<input type="text" class="step-title" required maxlength="${GOAL_LIMITS.step}"`
    + `${placeholder ? ` placeholder="${escapeHtml(placeholder)}"` : ''} value="${escapeHtml(step.title ?? '')}">`
    + `${remove}</li>`;
}

function stepEditor(steps, { isNew }) {
  const rows = steps.length > 0 ? steps : [{ id: '', title: '', done: false }];
  const markup = rows.map((step, index) => stepRow(step, {
    first: index === 0,
    placeholder: index === 0 ? (isNew ? TEXT.firstStep : '') : TEXT.nextStep,
  })).join('');
  return '<fieldset class="field field-full step-editor" data-step-editor>'
    + `<legend class="field-label">${TEXT.steps}</legend>`
    + `<ol class="step-rows" data-step-rows>${markup}</ol>`
    + `<button type="button" class="ghost-button step-add" data-step-add>${TEXT.addStep}</button>`
    + `<small class="field-help">${TEXT.stepsHint}</small></fieldset>`;
}

// Adding, removing and renumbering rows; at most GOAL_LIMITS.steps of them.
function wireStepEditor(editor) {
  const list = editor.querySelector('[data-step-rows]');
  const add = editor.querySelector('[data-step-add]');
  const rows = () => [...list.querySelectorAll('[data-step-row]')];

  function renumber() {
    rows().forEach((row, index) => {
      row.querySelector('.step-done').setAttribute('aria-label', TEXT.stepDone(index + 1));
      row.querySelector('.step-title').setAttribute('aria-label', TEXT.step(index + 1));
    });
    add.disabled = rows().length >= GOAL_LIMITS.steps;
  }

  function addRow() {
    if (rows().length >= GOAL_LIMITS.steps) return;
    list.insertAdjacentHTML('beforeend', stepRow({ title: '', done: false }, { first: false, placeholder: TEXT.nextStep }));
    renumber();
    rows().at(-1).querySelector('.step-title').focus();
  }

  add.addEventListener('click', addRow);
  list.addEventListener('click', (event) => {
    const row = event.target.closest('[data-step-remove]')?.closest('[data-step-row]');
    if (!row) return;
    const all = rows();
    const previous = all[all.indexOf(row) - 1] ?? all[0];
    row.remove();
    renumber();
    (previous.isConnected ? previous : rows()[0]).querySelector('.step-title').focus();
  });
  // Enter in a step field starts the next step instead of sending the form.
  list.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || !event.target.matches('.step-title') || event.isComposing) return;
    event.preventDefault();
    addRow();
  });
  renumber();
}

function readSteps(fields) {
  return [...fields.querySelectorAll('[data-step-row]')].map((row) => ({
    id: row.dataset.stepId || null,
    title: row.querySelector('.step-title').value,
    done: row.querySelector('.step-done').checked,
  }));
}

// --- the forms ---------------------------------------------------------------------

const titleField = (title, { placeholder = '' } = {}) => inputField('title', TEXT.name, {
  attributes: `type="text" required maxlength="${GOAL_LIMITS.title}"`
    + `${placeholder ? ` placeholder="${escapeHtml(placeholder)}"` : ''} value="${escapeHtml(title ?? '')}"`,
  full: true,
});

function numericFields(goal) {
  const due = goal.dueDate || (readMonthKey(goal.month) ? monthEnd(goal.month) : '');
  return titleField(goal.title)
    + inputField('targetValue', TEXT.targetValue, {
      attributes: `type="number" min="0.01" step="0.01" required inputmode="decimal" value="${escapeHtml(goalProgress(goal).target || '')}"`,
      phoneFull: true,
    })
    + inputField('unit', TEXT.unit, {
      attributes: `type="text" required maxlength="${GOAL_LIMITS.unit}" value="${escapeHtml(goal.unit ?? '')}"`,
      phoneFull: true,
    })
    + inputField('dueDate', TEXT.dueDate, { attributes: `type="date" value="${escapeHtml(due)}"`, full: true });
}

function checklistFields(goal) {
  return titleField(goal?.title, { placeholder: TEXT.namePlaceholder })
    + selectField('period', TEXT.period, TEXT.periods, { selected: goal?.period === 'year' ? 'year' : 'month' })
    + stepEditor(isChecklistGoal(goal) ? goal.steps : [], { isNew: !goal });
}

// `getItems` gives the page's item list, `shownMonth` the month the tab shows, `revealItem`
// brings a saved goal into view.
export function createGoalEditor({ openForm, refresh, notify, revealItem, getItems, shownMonth, doc = document }) {
  const current = (goal) => getItems().find((item) => item.id === goal.id) ?? goal;

  async function saveEdit(id, fields, { announcement, reveal = true }) {
    const saved = await mutateItem(id, (stored) => editedItem(stored, fields));
    if (!saved) throw gone();
    if (reveal) revealItem(saved);
    await refresh();
    notify(announcement);
  }

  // The checklist editor for a new goal (`goal` null) or a goal with steps; the numeric
  // editor for a goal made from a sentence.
  function editGoal(goal = null) {
    const editing = goal ? current(goal) : null;
    if (editing && !isChecklistGoal(editing)) {
      openForm({
        title: TEXT.editTitle,
        description: TEXT.numericHelp,
        fields: numericFields(editing),
        submit: (data) => saveEdit(editing.id, numericGoalFields(Object.fromEntries(data), editing), { announcement: TEXT.updated }),
      });
      return;
    }
    const month = editorMonth(editing, shownMonth());
    openForm({
      title: editing ? TEXT.editTitle : TEXT.addTitle,
      description: TEXT.checklistHelp,
      fields: checklistFields(editing),
      submit: async (data) => {
        const draft = checklistGoalDraft({
          title: data.get('title'),
          period: data.get('period'),
          steps: readSteps(doc.getElementById('dialogFields')),
        }, { editing, month });
        if (editing) {
          const { type, ...fields } = draft;
          await saveEdit(editing.id, fields, { announcement: TEXT.updated });
          return;
        }
        await persistNewItem({ ...draft, issues: [] }, { revealItem, refresh, notify });
      },
    });
    wireStepEditor(doc.querySelector('#dialogFields [data-step-editor]'));
  }

  // "Perbarui progres" of a numeric goal.
  function updateProgress(goal) {
    const shown = current(goal);
    const { current: value, target, unit } = goalProgress(shown);
    openForm({
      title: TEXT.progressTitle,
      description: shown.title ?? '',
      fields: inputField('current', TEXT.progressField(unit), {
        attributes: `type="number" min="0" max="${GOAL_LIMITS.progress}" step="0.01" required inputmode="decimal"`
          + ` value="${escapeHtml(value)}"`,
        help: TEXT.progressHelp(target, unit),
        full: true,
      }),
      submit: async (data) => {
        // Checked against the copy stored now: its target is the one the value may reach.
        const stored = await ownedItem(shown.id);
        if (!stored) throw gone();
        const fields = progressEntered(stored, data.get('current'));
        await saveEdit(shown.id, fields, { announcement: TEXT.progressSaved, reveal: false });
      },
    });
  }

  return { editGoal, updateProgress };
}
