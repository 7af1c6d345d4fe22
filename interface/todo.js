// The "To do" tab: a checklist of small tasks for one chosen day, with the day
// choice, adding, ticking and reopening, and each task's options (rename or
// move to another day, delete). It registers itself in the workspace tab
// registry and draws only while shown.
import { deleteItem, editedItem, mutateItem } from './db.js';
import { fullDayLabel } from './formats.js';
import { saveNewItem } from './new-item.js';
import { createPanelWriter } from './panel-writer.js';
import { dateKey, isDateKey, shiftDayKey } from './summary.js';
import { MAX_TASK_TITLE, TODO_KIND, newTask, taskCountText, taskTitle, tasksOfDay } from './todo-tasks.js';
import { confirmDetails, escapeHtml, icon, inputField, showDetails } from './ui.js';
import { userError } from './user-error.js';

const TEXT = Object.freeze({
  badTitle: 'Isi tugas maksimal 160 karakter.',
  added: 'Tugas ditambahkan.',
  addFailed: 'Tugas belum tersimpan. Coba lagi.',
  done: 'Tugas selesai.',
  reopened: 'Tugas belum selesai.',
  checkFailed: 'Status tugas belum tersimpan. Coba lagi.',
  markDone: 'Tandai selesai',
  markOpen: 'Tandai belum selesai',
  options: 'Opsi tugas ',
  empty: (day) => `Belum ada tugas untuk ${day}.`,
  isDone: 'Sudah selesai',
  isOpen: 'Belum selesai',
  edit: 'Ubah',
  remove: 'Hapus',
  editTitle: 'Ubah tugas',
  editHelp: 'Perbarui nama atau pindahkan ke hari lain.',
  nameField: 'Nama tugas',
  dayField: 'Tanggal',
  badEdit: 'Isi nama dan tanggal tugas yang valid.',
  gone: 'Tugas tidak ditemukan. Buka ulang daftar.',
  updated: 'Tugas diperbarui.',
  confirmRemove: 'Hapus tugas?',
  confirmRemoveHelp: 'Tugas ini akan dihapus dari daftar.',
  removeAction: 'Hapus tugas',
  removed: 'Tugas dihapus.',
});

const refusal = (text) => userError(text, { validation: true });

function taskRow(task) {
  const done = task.done === true;
  const title = task.title ?? '';
  const id = escapeHtml(task.id);
  const label = `${done ? TEXT.markOpen : TEXT.markDone}: ${title}`;
  return `<li class="todo-row${done ? ' is-complete' : ''}">`
    + `<button type="button" class="goal-step" role="checkbox" aria-checked="${done}" aria-label="${escapeHtml(label)}"`
    + ` data-todo-check="${id}"><span class="goal-step-box" aria-hidden="true">${icon('check')}</span>`
    + `<span class="goal-step-title">${escapeHtml(title)}</span></button>`
    + `<button type="button" class="icon-button todo-options" aria-label="${escapeHtml(TEXT.options + title)}"`
    + ` title="${escapeHtml(TEXT.options + title)}" data-todo-options="${id}">${icon('more')}</button></li>`;
}

// `tabs` is the workspace tab registry, `openForm` the shared form dialog.
export function initializeTodo({ tabs, openForm, refresh, notify, doc = document }) {
  const $ = (id) => doc.getElementById(id);
  const panel = $('panel-todo');
  const form = $('todoAdd');
  const field = $('todoTitle');
  const dateField = $('todoDate');
  const addButton = form?.querySelector('button[type="submit"]');
  // `today` is the day the list last took for today: the list follows a new day only from it.
  const startDay = dateKey();
  const state = { items: [], day: startDay, today: startDay };
  // Set while a task is being stored: a second press adds nothing.
  let adding = false;
  const { write, setText } = createPanelWriter(doc);
  const setStatus = (text) => setText('todoStatus', text);

  const taskOf = (id) => state.items.find((item) => item.id === id && item.kind === TODO_KIND) ?? null;

  // --- rendering -----------------------------------------------------------------

  function render() {
    if (!panel) return;
    const day = state.day;
    const dayText = fullDayLabel(day);
    const tasks = tasksOfDay(state.items, day);
    const count = tasks.open.length + tasks.done.length;
    if (dateField && dateField.value !== day) dateField.value = day;
    setText('todoDayHeading', dayText);
    setText('todoCount', taskCountText(tasks));
    setText('todoEmpty', count > 0 ? '' : TEXT.empty(dayText));
    $('todoEmpty').hidden = count > 0;
    $('todoActiveSection').hidden = tasks.open.length === 0;
    $('todoDoneSection').hidden = tasks.done.length === 0;
    write($('todoActiveList'), tasks.open.map(taskRow).join(''));
    write($('todoDoneList'), tasks.done.map(taskRow).join(''));
  }

  function renderIfShown() {
    if (panel && !panel.hidden) render();
  }

  // An invalid day is ignored; a valid one clears the status line.
  function showDay(day) {
    if (!isDateKey(day)) return;
    state.day = day;
    setStatus('');
    render();
  }

  // --- adding and ticking ------------------------------------------------------------

  async function add(event) {
    event.preventDefault();
    if (adding) return;
    const draft = newTask(field.value, state.day);
    if (!draft) {
      setStatus(TEXT.badTitle);
      field.focus();
      return;
    }
    adding = true;
    addButton.disabled = true;
    try {
      await saveNewItem(draft);
    } catch {
      // The typed text stays in the field for the next try.
      setStatus(TEXT.addFailed);
      return;
    } finally {
      adding = false;
      addButton.disabled = false;
    }
    field.value = '';
    setStatus(TEXT.added);
    await refresh().catch(() => {});
    field.focus();
  }

  async function check(button) {
    if (button.disabled) return;
    const id = button.dataset.todoCheck;
    const task = taskOf(id);
    if (!task) return;
    const done = task.done !== true;
    button.disabled = true;
    let saved;
    try {
      saved = await mutateItem(id, (stored) => editedItem(stored, { done, completedAt: done ? new Date().toISOString() : null }));
    } catch {
      button.disabled = false;
      setStatus(TEXT.checkFailed);
      return;
    }
    // A task deleted on another device meanwhile is simply gone from the list.
    if (!saved) {
      await refresh().catch(() => {});
      return;
    }
    await refresh().catch(() => {});
    setStatus(done ? TEXT.done : TEXT.reopened);
    const again = [...panel.querySelectorAll('[data-todo-check]')].find((candidate) => candidate.dataset.todoCheck === id);
    again?.focus({ preventScroll: true });
  }

  // --- options -------------------------------------------------------------------------

  function edit(task) {
    openForm({
      title: TEXT.editTitle,
      description: TEXT.editHelp,
      fields: inputField('title', TEXT.nameField, {
        attributes: `type="text" required maxlength="${MAX_TASK_TITLE}" value="${escapeHtml(task.title ?? '')}"`,
        full: true,
      })
        + inputField('day', TEXT.dayField, { attributes: `type="date" required value="${escapeHtml(task.day ?? '')}"`, full: true }),
      submit: async (data) => {
        const title = taskTitle(data.get('title'));
        const day = String(data.get('day') ?? '');
        if (!title || !isDateKey(day)) throw refusal(TEXT.badEdit);
        const saved = taskOf(task.id) ? await mutateItem(task.id, (stored) => editedItem(stored, { title, day })) : null;
        if (!saved) throw refusal(TEXT.gone);
        state.day = day;
        setStatus('');
        await refresh().catch(renderIfShown);
        notify(TEXT.updated);
      },
    });
  }

  function confirmRemove(task) {
    // A failed deletion opens this question again with the kit's failure line.
    confirmDetails({
      title: TEXT.confirmRemove,
      subtitle: task.title ?? '',
      help: TEXT.confirmRemoveHelp,
      action: TEXT.removeAction,
      run: async () => {
        await deleteItem(task.id);
        await refresh().catch(() => {});
        notify(TEXT.removed);
      },
    });
  }

  // Each action's dialog opens on the next frame, once the options have handed focus back.
  const later = (run) => () => {
    requestAnimationFrame(run);
  };

  function options(task) {
    showDetails({
      title: task.title ?? '',
      subtitle: fullDayLabel(task.day),
      content: `<p class="todo-state">${task.done === true ? TEXT.isDone : TEXT.isOpen}</p>`,
      actions: [
        { label: TEXT.edit, primary: true, run: later(() => edit(task)) },
        { label: TEXT.remove, run: later(() => confirmRemove(task)) },
      ],
    });
  }

  function onClick(event) {
    const target = event.target;
    const checkButton = target.closest('[data-todo-check]');
    if (checkButton) {
      check(checkButton);
      return;
    }
    const optionsButton = target.closest('[data-todo-options]');
    if (optionsButton) {
      const task = taskOf(optionsButton.dataset.todoOptions);
      if (task) options(task);
      return;
    }
    if (target.closest('#todoPrev')) showDay(shiftDayKey(state.day, -1));
    else if (target.closest('#todoNext')) showDay(shiftDayKey(state.day, 1));
    else if (target.closest('#todoToday')) showDay(dateKey());
  }

  panel?.addEventListener('click', onClick);
  form?.addEventListener('submit', add);
  dateField?.addEventListener('change', () => showDay(dateField.value || dateKey()));

  const entry = {
    name: 'todo',
    kinds: [TODO_KIND],
    render(items) {
      state.items = items;
      renderIfShown();
    },
    reveal(item) {
      if (isDateKey(item.day)) state.day = item.day;
    },
    resetTime() {
      const today = dateKey();
      if (state.day === state.today) state.day = today;
      state.today = today;
      renderIfShown();
    },
    shown: render,
  };
  tabs.register(entry);
  return { render: entry.render };
}
