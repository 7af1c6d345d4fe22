// The month's money by category: the category ring with its list, the two
// rings of the composition view, and the breakdown with shares and bars. Each
// category carries data-finance-category so a click lists its transactions.
import { formatIdr, number } from './formats.js';
import { emptyState, escapeHtml } from './ui.js';

export const TYPE_WORDS = Object.freeze({ expense: 'pengeluaran', income: 'pemasukan' });
export const TYPE_TITLES = Object.freeze({ expense: 'Pengeluaran', income: 'Pemasukan' });
export const RING_COLOURS = Object.freeze(['var(--brand)', '#35b89f', '#f0ac63', '#817ce1', '#d775ab', '#54a8c9', '#9db954']);

const typeOf = (type) => (type === 'income' ? 'income' : 'expense');
const categoriesOf = (report, type) => (type === 'income' ? report?.incomeCategories : report?.categories) ?? [];
const totalOf = (report, type) => (type === 'income' ? report?.income : report?.expense) ?? 0;
const colourAt = (index) => RING_COLOURS[index % RING_COLOURS.length];
const round = (value) => Math.round(value * 1000) / 1000;

function categoryAttributes(name, type) {
  return `data-finance-category="${escapeHtml(name)}" data-finance-category-type="${type}"`;
}

// The ring of one type: consecutive arcs per category in report order.
export function financeRatioChart(report, type = 'expense') {
  const kind = typeOf(type);
  const categories = categoriesOf(report, kind);
  const total = totalOf(report, kind);
  if (!(total > 0) || categories.length === 0) {
    return emptyState('wallet', `Belum ada ${TYPE_WORDS[kind]}`, 'Rasio muncul setelah ada transaksi.');
  }
  let start = 0;
  const arcs = categories.map((category, index) => {
    const end = index === categories.length - 1 ? 100 : start + (category.value / total) * 100;
    const arc = `${colourAt(index)} ${round(start)}% ${round(end)}%`;
    start = end;
    return arc;
  });
  const items = categories.map((category, index) => {
    const amount = formatIdr(category.value);
    return `<li><button type="button" class="ratio-item" ${categoryAttributes(category.name, kind)}`
      + ` aria-label="${escapeHtml(`Lihat transaksi ${category.name}, ${amount}`)}">`
      + `<i class="ratio-dot" style="background: ${colourAt(index)}" aria-hidden="true"></i>`
      + `<span class="ratio-name">${escapeHtml(category.name)}</span>`
      + `<span class="ratio-share">${number(Math.round((category.value / total) * 100))}%</span>`
      + `<strong class="ratio-amount">${escapeHtml(amount)}</strong></button></li>`;
  }).join('');
  return '<div class="ratio-chart">'
    + `<div class="ratio-ring" role="img" aria-label="${escapeHtml(`Rasio ${TYPE_WORDS[kind]} menurut kategori. Total ${formatIdr(total)}`)}"`
    + ` style="background: conic-gradient(${arcs.join(', ')})"></div>`
    + `<ul class="ratio-list">${items}</ul></div>`;
}

// Expense and income side by side, each total over its ring.
export function financeCompositionChart(report) {
  return '<div class="composition">'
    + ['expense', 'income'].map((type) => '<section class="composition-panel">'
      + `<h5 class="composition-title">${TYPE_TITLES[type]}</h5>`
      + `<p class="composition-total">${escapeHtml(formatIdr(totalOf(report, type)))}</p>`
      + `${financeRatioChart(report, type)}</section>`).join('')
    + '</div>';
}

// One row per category in report order: its amount, its share and a bar of that share.
export function categoryBreakdown(report, type = 'expense') {
  const kind = typeOf(type);
  const total = totalOf(report, kind);
  const word = TYPE_WORDS[kind];
  if (!(total > 0)) return emptyState('wallet', `Belum ada ${word}`, 'Kategori akan muncul setelah transaksi dicatat.');
  const rows = categoriesOf(report, kind).map((category) => {
    const share = (category.value / total) * 100;
    const shown = `${number(Math.round(share * 10) / 10)}%`;
    return '<li class="breakdown-row">'
      + `<button type="button" class="breakdown-button" ${categoryAttributes(category.name, kind)}`
      + ` aria-label="${escapeHtml(`Lihat transaksi ${category.name}`)}">`
      + `<span class="breakdown-name">${escapeHtml(category.name)}</span>`
      + `<strong class="breakdown-amount">${escapeHtml(formatIdr(category.value))}</strong>`
      + `<span class="breakdown-share">${shown}</span></button>`
      + `<progress class="breakdown-bar" max="100" value="${share}"`
      + ` aria-label="${escapeHtml(`${category.name} · ${shown} dari total ${word}`)}"></progress></li>`;
  }).join('');
  return `<p class="breakdown-total"><span>Total ${word}</span><strong>${escapeHtml(formatIdr(total))}</strong></p>`
    + `<ul class="breakdown-list">${rows}</ul>`;
}
