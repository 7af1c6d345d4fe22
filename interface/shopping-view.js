// What the shopping tab shows: the open plans as cards, one plan with its items
// and budget, the finished trips, and the details of one of them. Every stored
// text is escaped.
import { attachmentLinks } from './attachments.js';
import { deadlineMarkup, scheduleDisplayWindow } from './deadline.js';
import { formatIdr, number } from './formats.js';
import { textOf } from './plain-text.js';
import {
  ITEM_STATUSES, actualPrice, byCreation, isBought, isPlanSchedule, itemStatus, itemsOf, listOf, planSchedule,
  planWallTime, shoppingAmount, shoppingEstimate, unitEstimate,
} from './shopping-records.js';
import { formatTime, toInstant } from './time-zone.js';
import { emptyState, escapeHtml, icon, iconAction } from './ui.js';

const VIEW_TEXT = Object.freeze({
  noPlans: 'Belum ada rencana belanja.',
  noPlansHelp: 'Buat rencana, isi barang dan estimasinya, lalu selesaikan setelah berbelanja.',
  noHistory: 'Belum ada riwayat belanja.',
  noHistoryHelp: 'Rencana yang selesai tersimpan di sini bersama totalnya.',
  noItems: 'Tambahkan barang dan estimasi sebelum berangkat.',
  back: '← Semua daftar',
  monthly: 'Bulanan',
  once: 'Sekali',
  everyMonth: 'Setiap bulan',
  oneTime: 'Satu kali',
  items: 'Barang belanja',
  addItem: 'Tambah barang',
  budget: 'Budget belanja',
  noBudget: 'Belum diatur',
  estimate: 'Estimasi belanja',
  actual: 'Harga aktual',
  fillPrice: 'Isi harga',
  deadline: 'Tenggat belanja',
  complete: 'Belanja selesai',
  upload: 'Unggah struk',
  noItemDetails: 'Rincian barang tidak tersimpan pada transaksi versi lama.',
  paid: 'Total dibayar',
  budgetLabel: 'Budget',
});

export const SHOPPING_UNITS = Object.freeze([
  ['pcs', 'Pcs'], ['pack', 'Pack'], ['kg', 'Kg'], ['liter', 'Liter'], ['botol', 'Botol'], ['lainnya', 'Lainnya'],
]);

const CARD_DATE = Object.freeze({ day: 'numeric', month: 'short' });
const PLAN_DATE = Object.freeze({ weekday: 'short', day: 'numeric', month: 'short' });
const LONG_DATE = Object.freeze({ day: 'numeric', month: 'long', year: 'numeric' });

// The instant of a plan's trip, or null when its date or time cannot be read.
function tripInstant(plan) {
  const wall = planWallTime(plan.date, plan.time);
  return wall ? toInstant(wall) : null;
}

const tripText = (plan, options) => {
  const instant = tripInstant(plan);
  return instant ? formatTime(instant, options) : textOf(plan.date);
};

export const unitLabel = (unit) => SHOPPING_UNITS.find(([value]) => value === unit)?.[1] ?? textOf(unit);
const quantityText = (item) => `${number(typeof item.quantity === 'number' ? item.quantity : 0)} ${unitLabel(item.unit)}`.trim();
const lineAmount = (item) => shoppingAmount([item]);

// --- active plans -------------------------------------------------------------------

function planCard(plan, items) {
  const entries = itemsOf(items, plan.id);
  const bought = entries.filter(isBought).length;
  const budget = plan.budget > 0 ? formatIdr(plan.budget) : VIEW_TEXT.noBudget;
  return `<button type="button" class="shopping-card" data-open-plan="${escapeHtml(plan.id)}">`
    + `<span class="shopping-card-icon">${icon('cart')}</span>`
    + '<span class="shopping-card-main">'
    + `<strong class="shopping-card-title">${escapeHtml(plan.title)}</strong>`
    + `<span class="shopping-card-meta">${escapeHtml(tripText(plan, CARD_DATE))} · ${plan.recurrence === 'monthly' ? VIEW_TEXT.monthly : VIEW_TEXT.once}</span>`
    + '</span>'
    + `<span class="shopping-card-figures"><span>${escapeHtml(budget)}</span>`
    + `<small>${bought}/${entries.length} barang</small></span>`
    + '</button>';
}

export function plansMarkup(plans, items) {
  if (plans.length === 0) return emptyState('cart', VIEW_TEXT.noPlans, VIEW_TEXT.noPlansHelp);
  return `<div class="shopping-cards">${plans.map((plan) => planCard(plan, items)).join('')}</div>`;
}

// --- one plan --------------------------------------------------------------------------

function itemRow(item) {
  const id = escapeHtml(item.id);
  const title = textOf(item.title);
  const status = itemStatus(item);
  const bought = status === 'bought';
  const price = actualPrice(item);
  const meta = [quantityText(item), `Est. ${formatIdr(unitEstimate(item))}`, textOf(item.notes).trim()].filter(Boolean).join(' · ');
  const badge = status === 'out' || status === 'unavailable' ? `<span class="badge shopping-status">${escapeHtml(ITEM_STATUSES[status])}</span>` : '';
  return `<li class="shopping-item${bought ? ' is-bought' : ''}" data-item-id="${id}">`
    + `<button type="button" class="check-box" role="checkbox" aria-checked="${bought}" aria-label="${escapeHtml(`Tandai ${title} sudah dibeli`)}" data-toggle-item="${id}">${icon('check')}</button>`
    + '<div class="shopping-item-main">'
    + `<p class="shopping-item-title">${escapeHtml(title)}${badge}</p>`
    + `<p class="shopping-item-meta">${escapeHtml(meta)}</p>`
    + '</div>'
    + `<button type="button" class="chip-button shopping-price" aria-label="${escapeHtml(`Harga aktual ${title}`)}" data-price-item="${id}">`
    + `${escapeHtml(price === null ? VIEW_TEXT.fillPrice : formatIdr(lineAmount(item)))}</button>`
    + '<div class="shopping-item-actions">'
    + iconAction('edit', `Ubah ${title}`, `data-edit-item="${id}"`)
    + iconAction('trash', `Hapus ${title}`, `data-remove-item="${id}"`)
    + '</div></li>';
}

function budgetMarkup(plan, entries) {
  const budget = plan.budget > 0 ? plan.budget : 0;
  const estimate = shoppingEstimate(entries);
  const paid = shoppingAmount(entries.filter(isBought));
  const lines = [
    `<div><dt>${VIEW_TEXT.budget}</dt><dd>${escapeHtml(budget ? formatIdr(budget) : VIEW_TEXT.noBudget)}</dd></div>`,
    `<div><dt>${VIEW_TEXT.estimate}</dt><dd>${escapeHtml(formatIdr(estimate))}</dd></div>`,
    `<div><dt>${VIEW_TEXT.actual}</dt><dd>${escapeHtml(formatIdr(paid))}</dd></div>`,
  ];
  let meter = '';
  if (budget) {
    const over = paid > budget;
    meter = `<progress class="breakdown-bar${over ? ' is-over' : ''}" max="${budget}" value="${Math.min(paid, budget)}" aria-label="Budget terpakai"></progress>`
      + `<p class="shopping-budget-note${over ? ' is-over' : ''}">${escapeHtml(over ? `Melebihi budget ${formatIdr(paid - budget)}` : `Sisa budget ${formatIdr(budget - paid)}`)}</p>`
      + (budget < estimate ? `<p class="shopping-budget-note is-warning">${escapeHtml(`Estimasi melebihi budget ${formatIdr(estimate - budget)}`)}</p>` : '');
  }
  return `<dl class="detail-summary shopping-budget">${lines.join('')}</dl>${meter}`;
}

// The receipts a plan or a finished trip holds, as attachment links; a plan also offers
// to upload one more.
function receiptsMarkup(record, { upload = false } = {}) {
  const links = attachmentLinks(record.attachments);
  const button = upload
    ? `<button type="button" class="ghost-button with-icon" data-shopping-upload>${icon('camera')}${VIEW_TEXT.upload}</button>` : '';
  return links || button ? `<div class="shopping-receipts">${links}${button}</div>` : '';
}

// The deadline of the plan's trip: its stored schedule, or one built from the plan.
function tripDeadline(plan, items) {
  if (!tripInstant(plan)) return '';
  const schedule = items.find((item) => isPlanSchedule(item, plan)) ?? planSchedule(plan);
  return deadlineMarkup(scheduleDisplayWindow(schedule, items), { title: VIEW_TEXT.deadline });
}

export function planMarkup(plan, items) {
  const entries = itemsOf(items, plan.id).sort(byCreation);
  const bought = entries.filter(isBought);
  const title = textOf(plan.title);
  const instant = tripInstant(plan);
  const when = [tripText(plan, PLAN_DATE), instant ? formatTime(instant) : ''].filter(Boolean).join(' · ');
  const list = entries.length === 0
    ? `<p class="agenda-empty">${VIEW_TEXT.noItems}</p>`
    : `<ul class="shopping-items">${entries.map(itemRow).join('')}</ul>`;
  return `<article class="shopping-plan" data-plan-id="${escapeHtml(plan.id)}">`
    + `<button type="button" class="text-button shopping-back" data-show-plans>${VIEW_TEXT.back}</button>`
    + '<header class="shopping-plan-header"><div>'
    + `<h4 class="shopping-plan-title">${escapeHtml(title)}</h4>`
    + `<p class="shopping-plan-meta">${escapeHtml(when)} <span class="badge">${plan.recurrence === 'monthly' ? VIEW_TEXT.everyMonth : VIEW_TEXT.oneTime}</span></p>`
    + '</div><div class="shopping-plan-actions">'
    + iconAction('edit', `Ubah rencana ${title}`, 'data-edit-plan')
    + iconAction('trash', `Hapus rencana ${title}`, 'data-remove-plan')
    + '</div></header>'
    + receiptsMarkup(plan, { upload: true })
    + '<div class="shopping-plan-layout">'
    + '<section class="shopping-plan-items" aria-labelledby="shoppingItemsTitle">'
    + `<header class="shopping-section-header"><h5 id="shoppingItemsTitle">${VIEW_TEXT.items}</h5>`
    + `<span class="count-pill">${bought.length} / ${entries.length} dibeli</span></header>`
    + list
    + `<button type="button" class="ghost-button with-icon shopping-add-item" data-add-item>${icon('plus')}${VIEW_TEXT.addItem}</button>`
    + '</section>'
    + `<aside class="shopping-plan-summary" aria-label="${VIEW_TEXT.budget}">${budgetMarkup(plan, entries)}${tripDeadline(plan, items)}</aside>`
    + '</div>'
    + '<footer class="shopping-plan-footer">'
    + `<p><span>${VIEW_TEXT.paid} · ${bought.length} barang</span><strong>${escapeHtml(formatIdr(shoppingAmount(bought)))}</strong></p>`
    + `<button type="button" class="primary-button" data-complete-plan${bought.length === 0 ? ' disabled' : ''}>${VIEW_TEXT.complete}</button>`
    + '</footer></article>';
}

// --- history --------------------------------------------------------------------------

const boughtCount = (entry) => listOf(entry.items).filter((snapshot) => snapshot?.status === 'bought').length;

function historyRow(entry) {
  const title = textOf(entry.title);
  return `<li class="shopping-history-row">`
    + iconAction('eye', `Lihat riwayat ${title}`, `data-open-history="${escapeHtml(entry.id)}"`)
    + '<div class="shopping-item-main">'
    + `<p class="shopping-item-title">${escapeHtml(title)}</p>`
    + `<p class="shopping-item-meta">${escapeHtml(formatTime(entry.completedAt, LONG_DATE))} · ${boughtCount(entry)} dibeli</p>`
    + '</div>'
    + `<strong class="shopping-history-amount">${escapeHtml(formatIdr(entry.amountIdr))}</strong></li>`;
}

export function historyMarkup(history) {
  if (history.length === 0) return emptyState('history', VIEW_TEXT.noHistory, VIEW_TEXT.noHistoryHelp);
  return `<ul class="shopping-history">${history.map(historyRow).join('')}</ul>`;
}

function snapshotRow(snapshot) {
  const price = snapshot.actualPriceIdr ?? 0;
  const meta = `${quantityText(snapshot)} · ${ITEM_STATUSES[snapshot.status] ?? ITEM_STATUSES.pending}`;
  return '<li class="category-transaction">'
    + `<div><p class="transaction-title">${escapeHtml(textOf(snapshot.title))}</p>`
    + `<p class="transaction-meta">${escapeHtml(meta)}</p>`
    + (textOf(snapshot.notes).trim() ? `<p class="transaction-meta">${escapeHtml(snapshot.notes)}</p>` : '')
    + `</div><strong class="transaction-amount">${escapeHtml(formatIdr(lineAmount({ quantity: snapshot.quantity, actualPriceIdr: price })))}</strong></li>`;
}

// The body of the details dialog of one finished trip.
export function historyDetailsMarkup(entry) {
  const snapshots = listOf(entry.items).filter((snapshot) => snapshot && typeof snapshot === 'object');
  return '<dl class="detail-summary">'
    + `<div><dt>${VIEW_TEXT.paid}</dt><dd>${escapeHtml(formatIdr(entry.amountIdr))}</dd></div>`
    + `<div><dt>${VIEW_TEXT.budgetLabel}</dt><dd>${escapeHtml(entry.budget > 0 ? formatIdr(entry.budget) : '—')}</dd></div>`
    + '</dl>'
    + receiptsMarkup(entry)
    + (snapshots.length === 0
      ? `<p class="confirm-text">${VIEW_TEXT.noItemDetails}</p>`
      : `<ul class="category-transactions">${snapshots.map(snapshotRow).join('')}</ul>`);
}

export const historyDateText = (entry) => formatTime(entry.completedAt, { dateStyle: 'full' });
