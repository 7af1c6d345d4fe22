// Charts drawn by us: a smooth trend line in SVG and the weekly cash-flow
// bars. Each comes as markup with its figures also in a table for screen
// readers, points and weeks that take focus and show their tooltip, and every
// label escaped. Motion is the style sheet's, under the motion preference.
import { formatCompactIdr } from './formats.js';
import { escapeHtml } from './ui.js';

const TEXT = Object.freeze({
  noData: 'Belum ada data',
  noTransactions: 'Belum ada transaksi pada bulan ini.',
  income: 'Pemasukan',
  expense: 'Pengeluaran',
  perWeek: 'Pemasukan dan pengeluaran per pekan',
  date: 'Tanggal',
  zero: 'Rp 0',
});

// Trend chart geometry, in the units of its 590 × 220 view box.
const VIEW = Object.freeze({ width: 590, height: 220, left: 55, span: 480, bottom: 175, rise: 140, areaBottom: 180 });
const GRID_LINES = [35, 105, 175];
const DENSE_POINTS = 16;

const round = (value) => Math.round(value * 100) / 100;
const clamp = (value, low, high) => Math.min(high, Math.max(low, value));
const quiet = (text) => `<p class="chart-empty">${escapeHtml(text)}</p>`;

// A monotone cubic curve through the points: it never overshoots between two neighbours.
export function trendPath(points) {
  const list = Array.isArray(points) ? points : [];
  if (list.length === 0) return '';
  const [first] = list;
  let path = `M${round(first.x)} ${round(first.y)}`;
  if (list.length === 1) return path;
  const slopes = [];
  for (let index = 0; index < list.length - 1; index += 1) {
    const dx = list[index + 1].x - list[index].x;
    slopes.push(dx === 0 ? 0 : (list[index + 1].y - list[index].y) / dx);
  }
  const tangents = list.map((_, index) => {
    if (index === 0) return slopes[0];
    if (index === list.length - 1) return slopes[index - 1];
    const before = slopes[index - 1];
    const after = slopes[index];
    return before * after <= 0 ? 0 : 2 / (1 / before + 1 / after);
  });
  for (let index = 1; index < list.length; index += 1) {
    const from = list[index - 1];
    const to = list[index];
    const third = (to.x - from.x) / 3;
    path += ` C${round(from.x + third)} ${round(from.y + third * tangents[index - 1])}`
      + ` ${round(to.x - third)} ${round(to.y - third * tangents[index])} ${round(to.x)} ${round(to.y)}`;
  }
  return path;
}

function screenReaderTable(caption, headers, rows) {
  const head = headers.length > 0 ? `<thead><tr>${headers.map((text) => `<th scope="col">${escapeHtml(text)}</th>`).join('')}</tr></thead>` : '';
  const body = rows.map(([label, ...cells]) => `<tr><th scope="row">${escapeHtml(label)}</th>`
    + `${cells.map((cell) => `<td>${escapeHtml(cell)}</td>`).join('')}</tr>`).join('');
  return `<table class="visually-hidden"><caption>${escapeHtml(caption)}</caption>${head}<tbody>${body}</tbody></table>`;
}

// `values`: { label, value, hasTransaction } in order; `format` writes a value for people.
export function trendChart(values, title, format = (value) => String(value), hasData = true) {
  const list = Array.isArray(values) ? values.filter((entry) => Number.isFinite(Number(entry?.value))) : [];
  if (!hasData || list.length === 0) return quiet(TEXT.noData);
  const numbers = list.map((entry) => Number(entry.value));
  const low = Math.min(0, ...numbers);
  const high = Math.max(1, ...numbers);
  const range = high - low;
  const count = list.length;
  const points = list.map((entry, index) => ({
    x: VIEW.left + (index * VIEW.span) / Math.max(1, count - 1),
    y: VIEW.bottom - ((numbers[index] - low) / range) * VIEW.rise,
  }));
  const line = trendPath(points);
  const gradient = `area-${Math.random().toString(36).slice(2, 10)}`;
  const area = `${line} L${round(points.at(-1).x)} ${VIEW.areaBottom} L${round(points[0].x)} ${VIEW.areaBottom} Z`;
  const hitRadius = count > DENSE_POINTS ? 8 : 14;
  const labelStep = Math.max(1, Math.ceil((count - 1) / 5));
  const labelled = (index) => index === 0 || index === count - 1 || index % labelStep === 0;

  const grid = GRID_LINES.map((y) => `<line class="trend-grid" x1="45" x2="550" y1="${y}" y2="${y}"/>`).join('');
  const marks = list.map((entry, index) => {
    const { x, y } = points[index];
    const shown = escapeHtml(format(numbers[index]));
    const label = escapeHtml(`${entry.label ?? ''}: ${format(numbers[index])}`);
    return `<g class="trend-point" tabindex="0" role="img" aria-label="${label}">`
      + `<circle class="trend-hit" cx="${round(x)}" cy="${round(y)}" r="${hitRadius}"/>`
      + `<circle class="trend-dot" cx="${round(x)}" cy="${round(y)}" r="${entry.hasTransaction === false ? 1.8 : 3.5}"/>`
      + `<g class="trend-tip" aria-hidden="true"><rect x="${round(clamp(x - 58, 5, 465))}" y="${round(Math.max(0, y - 35))}" width="112" height="25" rx="12"/>`
      + `<text x="${round(clamp(x, 61, 521))}" y="${round(Math.max(17, y - 18))}" text-anchor="middle">${shown}</text></g></g>`;
  }).join('');
  const axis = list.map((entry, index) => `<text class="trend-label${labelled(index) ? '' : ' is-quiet'}"`
    + ` x="${round(points[index].x)}" y="208" text-anchor="middle">${escapeHtml(entry.label ?? '')}</text>`).join('');
  const axisRow = list.map((entry, index) => `<span${labelled(index) ? '' : ' class="is-quiet"'}>${escapeHtml(entry.label ?? '')}</span>`).join('');

  return `<figure class="trend-chart"><svg class="trend-svg" viewBox="0 0 ${VIEW.width} ${VIEW.height}" role="group" aria-label="${escapeHtml(title)}">`
    + `<defs><linearGradient id="${gradient}" x1="0" x2="0" y1="0" y2="1">`
    + '<stop class="trend-stop" offset="0" stop-opacity="0.4"/><stop class="trend-stop" offset="1" stop-opacity="0"/></linearGradient></defs>'
    + `${grid}<path class="trend-area" d="${area}" fill="url(#${gradient})"/>`
    + `<path class="trend-line" d="${line}" fill="none" stroke-width="3"/>${marks}<g aria-hidden="true">${axis}</g></svg>`
    + `<div class="trend-axis" aria-hidden="true">${axisRow}</div>`
    + `${screenReaderTable(title, [], list.map((entry, index) => [entry.label ?? '', format(numbers[index])]))}</figure>`;
}

// The top of the axis: the first of 1, 2, 5 or 10 times the power of ten at or below
// `high` that reaches it (740 000 becomes 1 000 000, 180 000 becomes 200 000).
export function axisScale(high) {
  let magnitude = 10 ** Math.floor(Math.log10(high));
  // Math.log10 may land a hair off a power of ten.
  if (magnitude * 10 <= high) magnitude *= 10;
  if (magnitude > high) magnitude /= 10;
  return [1, 2, 5, 10].map((step) => step * magnitude).find((top) => top >= high);
}

const share = (value, scale) => `${round(Math.min(100, (value / scale) * 100))}%`;

// `weeks`: { label, income, expense } per seven-day block; `format` writes an amount.
export function cashFlowChart(weeks, format) {
  const list = Array.isArray(weeks) ? weeks : [];
  const amount = (value) => (Number.isFinite(value) && value > 0 ? value : 0);
  const high = Math.max(0, ...list.flatMap((week) => [amount(week.income), amount(week.expense)]));
  if (high === 0) return quiet(TEXT.noTransactions);
  const scale = axisScale(high);
  const income = list.reduce((sum, week) => sum + amount(week.income), 0);
  const expense = list.reduce((sum, week) => sum + amount(week.expense), 0);

  const totals = '<div class="cash-totals">'
    + `<span class="cash-total"><i class="cash-dot income" aria-hidden="true"></i>${escapeHtml(TEXT.income)} <strong>${escapeHtml(format(income))}</strong></span>`
    + `<span class="cash-total"><i class="cash-dot expense" aria-hidden="true"></i>${escapeHtml(TEXT.expense)} <strong>${escapeHtml(format(expense))}</strong></span></div>`;
  const axis = '<div class="cash-axis" aria-hidden="true">'
    + `<span>${escapeHtml(formatCompactIdr(scale))}</span><span>${escapeHtml(formatCompactIdr(scale / 2))}</span><span>${escapeHtml(TEXT.zero)}</span></div>`;
  const columns = list.map((week, index) => {
    const label = escapeHtml(week.label ?? '');
    const incomeText = escapeHtml(format(amount(week.income)));
    const expenseText = escapeHtml(format(amount(week.expense)));
    return `<div class="cash-week" tabindex="0" role="img" style="--week: ${index}"`
      + ` aria-label="${escapeHtml(TEXT.date)} ${label}. ${escapeHtml(TEXT.income)} ${incomeText}. ${escapeHtml(TEXT.expense)} ${expenseText}.">`
      + '<div class="cash-bars">'
      + `<span class="cash-bar income" style="height: ${share(amount(week.income), scale)}"></span>`
      + `<span class="cash-bar expense" style="height: ${share(amount(week.expense), scale)}"></span></div>`
      + `<span class="cash-week-label" aria-hidden="true">${label}</span>`
      + `<span class="cash-tip" aria-hidden="true"><span>Masuk ${incomeText}</span><span>Keluar ${expenseText}</span></span></div>`;
  }).join('');
  const plot = `<div class="cash-plot" role="group" aria-label="${escapeHtml(TEXT.perWeek)}" style="--weeks: ${list.length}">`
    + '<span class="cash-grid top" aria-hidden="true"></span><span class="cash-grid middle" aria-hidden="true"></span>'
    + `<span class="cash-grid bottom" aria-hidden="true"></span>${columns}</div>`;
  const table = screenReaderTable(TEXT.perWeek, [TEXT.date, TEXT.income, TEXT.expense],
    list.map((week) => [week.label ?? '', format(amount(week.income)), format(amount(week.expense))]));
  return `<div class="cash-chart">${totals}<div class="cash-body">${axis}${plot}</div>${table}</div>`;
}
