// The month control of the finance and goals tabs. The native month input
// stays the single holder of the value (YYYY-MM); the control beside it only
// writes to it and announces each change with a bubbling `change` event, so a
// tab re-renders through its ordinary listener.
import { MONTH_NAMES } from './formats.js';
import { monthKey, pad, readMonthKey, shiftMonthKey } from './summary.js';
import { DIALOG_CLOSE_EVENT, createDialog } from './ui.js';

const TEXT = Object.freeze({
  previous: 'Bulan sebelumnya',
  next: 'Bulan berikutnya',
  choose: 'Pilih bulan',
  current: 'Pilih bulan, sekarang',
  close: 'Tutup',
  previousYear: 'Tahun sebelumnya',
  nextYear: 'Tahun berikutnya',
});

const monthText = ({ year, monthIndex }) => `${MONTH_NAMES[monthIndex]} ${year}`;

function button(doc, { className, text, label, data = {} }) {
  const element = doc.createElement('button');
  element.type = 'button';
  element.className = className;
  element.textContent = text;
  if (label) {
    element.setAttribute('aria-label', label);
    element.title = label;
  }
  for (const [name, value] of Object.entries(data)) element.dataset[name] = value;
  return element;
}

// The dialog "Pilih bulan": a year row and the twelve months. Made on first use and kept,
// but only in the page while open.
function createMonthDialog(input, choose) {
  const doc = input.ownerDocument;
  const dialog = doc.createElement('dialog');
  dialog.className = 'sheet-dialog month-dialog';
  const titleId = `${input.id || 'month'}Dialog-title`;
  dialog.setAttribute('aria-labelledby', titleId);
  const header = doc.createElement('header');
  header.className = 'dialog-header';
  const title = doc.createElement('h2');
  title.className = 'dialog-title';
  title.id = titleId;
  title.textContent = TEXT.choose;
  const close = button(doc, { className: 'icon-button month-dialog-close', text: '×', label: TEXT.close });
  close.dataset.dialogClose = '';
  header.append(title, close);

  const yearRow = doc.createElement('div');
  yearRow.className = 'month-year-row';
  const yearText = doc.createElement('strong');
  yearText.className = 'month-year';
  yearText.setAttribute('aria-live', 'polite');
  yearRow.append(
    button(doc, { className: 'icon-button', text: '‹', label: TEXT.previousYear, data: { yearStep: '-1' } }),
    yearText,
    button(doc, { className: 'icon-button', text: '›', label: TEXT.nextYear, data: { yearStep: '1' } }),
  );
  const grid = doc.createElement('div');
  grid.className = 'month-grid';
  grid.append(...MONTH_NAMES.map((name, index) => button(doc, { className: 'month-choice', text: name, data: { month: String(index + 1) } })));
  dialog.append(header, yearRow, grid);

  const control = createDialog(dialog);
  let shownYear = 0;

  function draw() {
    yearText.textContent = String(shownYear);
    const chosen = readMonthKey(input.value);
    for (const choice of grid.children) {
      choice.setAttribute('aria-pressed', String(chosen?.year === shownYear && chosen.monthIndex + 1 === Number(choice.dataset.month)));
    }
  }

  yearRow.addEventListener('click', (event) => {
    const step = event.target.closest('[data-year-step]');
    if (!step) return;
    // A month input holds four-digit years only.
    shownYear = Math.min(9999, Math.max(1, shownYear + Number(step.dataset.yearStep)));
    draw();
  });
  grid.addEventListener('click', (event) => {
    const choice = event.target.closest('[data-month]');
    if (!choice) return;
    control.close();
    choose(`${pad(shownYear, 4)}-${pad(choice.dataset.month)}`);
  });
  dialog.addEventListener(DIALOG_CLOSE_EVENT, () => dialog.remove());

  return function open() {
    shownYear = (readMonthKey(input.value) ?? readMonthKey(monthKey())).year;
    draw();
    doc.body.append(dialog);
    control.open(() => grid.querySelector('[aria-pressed="true"]') ?? grid.firstElementChild);
  };
}

// Adds the control after `input` once and returns the function that redraws its label,
// which is also set on the input as `refreshMonthLabel`.
export function enhanceMonthInput(input) {
  if (input.dataset.enhanced) return input.refreshMonthLabel;
  const doc = input.ownerDocument;
  input.dataset.enhanced = 'true';
  input.tabIndex = -1;
  input.classList.add('visually-hidden');

  const control = doc.createElement('div');
  control.className = 'month-control';
  const previous = button(doc, { className: 'icon-button month-step', text: '‹', label: TEXT.previous, data: { monthStep: '-1' } });
  const current = button(doc, { className: 'month-current', text: '' });
  current.setAttribute('aria-haspopup', 'dialog');
  const next = button(doc, { className: 'icon-button month-step', text: '›', label: TEXT.next, data: { monthStep: '1' } });
  control.append(previous, current, next);
  input.after(control);

  function refreshMonthLabel() {
    const shown = readMonthKey(input.value);
    if (!shown) return;
    current.textContent = monthText(shown);
    current.setAttribute('aria-label', `${TEXT.current} ${monthText(shown)}`);
  }

  function choose(value) {
    input.value = value;
    refreshMonthLabel();
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }

  const openDialog = createMonthDialog(input, (value) => {
    choose(value);
    current.focus();
  });
  control.addEventListener('click', (event) => {
    const step = event.target.closest('[data-month-step]');
    if (step) choose(shiftMonthKey(readMonthKey(input.value) ? input.value : monthKey(), Number(step.dataset.monthStep)));
    else if (event.target.closest('.month-current')) openDialog();
  });

  input.refreshMonthLabel = refreshMonthLabel;
  refreshMonthLabel();
  return refreshMonthLabel;
}

// A tab's month input with its control. `shown()` is the month the input holds, or this month
// when it holds none (written back, so the control shows it too); `show(month)` puts a month
// key into it; `onChange()` runs after each change made through the control or the input.
export function monthChoice(input, { onChange }) {
  function shown() {
    if (!input) return monthKey();
    if (!readMonthKey(input.value)) {
      input.value = monthKey();
      input.refreshMonthLabel?.();
    }
    return input.value;
  }

  if (input) {
    enhanceMonthInput(input);
    shown();
    input.addEventListener('change', () => {
      shown();
      input.refreshMonthLabel();
      onChange();
    });
  }

  return {
    shown,
    show(month) {
      if (!input || !readMonthKey(month)) return;
      input.value = month;
      input.refreshMonthLabel();
    },
    refreshLabel() {
      input?.refreshMonthLabel();
    },
  };
}
