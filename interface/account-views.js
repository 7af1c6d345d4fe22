// The markup of the finance tab's accounts and installments sections, and of
// an account's logo. Every stored text is escaped; a stored image is drawn only
// when it is a PNG or WebP data URL (account-model's rule).
import { accountDetail, accountLogo, accountsWithBalances } from './account-model.js';
import { formatIdr } from './formats.js';
import { installmentOverview } from './installment-model.js';
import { escapeHtml, icon } from './ui.js';

export const SECTION_TEXT = Object.freeze({
  accountsTotal: 'Total saldo rekening, dompet & tunai',
  noAccounts: 'Belum ada rekening atau dompet.',
  installmentsTotal: 'Sisa seluruh cicilan',
  noInstallments: 'Belum ada cicilan.',
  noProvider: 'Cicilan',
  due: 'Jatuh tempo',
  paidOff: 'Lunas',
  details: 'Rincian',
  pay: 'Bayar',
});

// `logo` is what accountLogo gives: an image (decorative: the name stands beside it) or a text mark.
export function logoMarkup(logo) {
  if (logo.image) return `<span class="account-logo"><img src="${escapeHtml(logo.image)}" alt="" width="64" height="64" decoding="async"></span>`;
  return `<span class="account-logo account-logo-text" data-logo-kind="${escapeHtml(logo.kind ?? '')}"`
    + ` data-mark-length="${Math.min(4, [...logo.text].length)}">${escapeHtml(logo.text)}</span>`;
}

const totalLine = (label, amount) => `<p class="overview-total"><span>${escapeHtml(label)}</span><strong>${escapeHtml(formatIdr(amount))}</strong></p>`;
const quietLine = (text) => `<p class="overview-empty">${escapeHtml(text)}</p>`;

function accountRow({ account, balance }) {
  const name = String(account.name ?? '');
  return `<li><button type="button" class="account-row" data-account-edit="${escapeHtml(account.id)}" aria-label="${escapeHtml(`Ubah ${name}`)}">`
    + logoMarkup(accountLogo(account))
    + `<span class="account-main"><span class="account-name">${escapeHtml(name)}</span>`
    // Each part stays on one line: a narrow row breaks only between them.
    + `<span class="account-detail">${accountDetail(account).map((part) => `<span>${escapeHtml(part)}</span>`).join(' · ')}</span></span>`
    + `<strong class="account-balance${balance < 0 ? ' is-negative' : ''}">${escapeHtml(formatIdr(balance))}</strong>`
    + `<span class="account-chevron">${icon('chevron-right')}</span></button></li>`;
}

// The open accounts by name with their balances under the total.
export function accountsMarkup(items) {
  const accounts = accountsWithBalances(items);
  if (accounts.length === 0) return quietLine(SECTION_TEXT.noAccounts);
  const total = accounts.reduce((sum, { balance }) => sum + balance, 0);
  return totalLine(SECTION_TEXT.accountsTotal, total) + `<ul class="account-list">${accounts.map(accountRow).join('')}</ul>`;
}

function installmentRow({ plan, dueDate, remaining, percent }) {
  const id = escapeHtml(plan.id);
  const title = String(plan.title ?? '');
  const provider = String(plan.provider ?? '').trim() || SECTION_TEXT.noProvider;
  const state = remaining > 0 ? `${SECTION_TEXT.due} ${dueDate}` : SECTION_TEXT.paidOff;
  const titleId = `installment-title-${id}`;
  return `<li class="installment-row${remaining > 0 ? '' : ' is-paid-off'}">`
    + `<div class="installment-main"><p class="installment-title" id="${titleId}">${escapeHtml(title)}</p>`
    + `<p class="installment-meta"><span>${escapeHtml(provider)}</span> · <span class="installment-state">${escapeHtml(state)}</span></p></div>`
    + `<strong class="installment-remaining">${escapeHtml(formatIdr(remaining))}</strong>`
    + `<progress class="installment-progress breakdown-bar" max="100" value="${percent}" aria-label="${escapeHtml(`${title} terbayar ${percent}%`)}"></progress>`
    + '<div class="installment-actions">'
    + `<button type="button" class="text-button" data-installment-edit="${id}" aria-describedby="${titleId}">${SECTION_TEXT.details}</button>`
    + (remaining > 0 ? `<button type="button" class="primary-button installment-pay" data-installment-pay="${id}" aria-describedby="${titleId}">${SECTION_TEXT.pay}</button>` : '')
    + '</div></li>';
}

// The open plans, the soonest due first, under what is left of all of them.
export function installmentsMarkup(items) {
  const { plans, remaining } = installmentOverview(items);
  if (plans.length === 0) return quietLine(SECTION_TEXT.noInstallments);
  return totalLine(SECTION_TEXT.installmentsTotal, remaining) + `<ul class="installment-list">${plans.map(installmentRow).join('')}</ul>`;
}
