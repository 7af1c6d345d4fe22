// What the finance tab shows of single transactions: the history rows with
// their actions, and the transactions of one category for the details dialog.
// Every stored text is escaped.
import { NO_ACCOUNT_NAME } from './account-model.js';
import { attachmentLinks } from './attachments.js';
import { DAY_MONTH_YEAR, formatIdr, signedAmount } from './formats.js';
import { textOf } from './plain-text.js';
import { categoryOf } from './summary.js';
import { formatTime, instantOf } from './time-zone.js';
import { emptyState, escapeHtml, icon, iconAction } from './ui.js';

export const HISTORY_TEXT = Object.freeze({
  emptyTitle: 'Belum ada transaksi di sini',
  emptyHelp: 'Catat pemasukan atau pengeluaran untuk bulan yang dipilih.',
  edit: 'Ubah transaksi',
  remove: 'Hapus transaksi',
});

const DAY_MONTH = Object.freeze({ day: 'numeric', month: 'short' });


function rowMeta(transaction) {
  const store = textOf(transaction.merchant).trim();
  const repeatsDescription = store.toLocaleLowerCase('id') === textOf(transaction.description).trim().toLocaleLowerCase('id');
  const parts = [
    categoryOf(transaction),
    formatTime(transaction.occurredAt, DAY_MONTH),
    textOf(transaction.account).trim() || NO_ACCOUNT_NAME,
  ];
  return `${store && !repeatsDescription ? `${store} · ` : ''}${parts.join(' · ')}`;
}

function transactionRow(transaction, highlighted) {
  const id = escapeHtml(transaction.id);
  const description = textOf(transaction.description);
  const income = transaction.type === 'income';
  return `<article class="transaction-row${highlighted ? ' transaction-revealed' : ''}" data-transaction-id="${id}"${highlighted ? ' tabindex="-1"' : ''}>`
    + `<span class="transaction-icon ${income ? 'income' : 'expense'}">${icon(income ? 'arrow-down-left' : 'arrow-up-right')}</span>`
    + '<div class="transaction-main">'
    + `<p class="transaction-title">${escapeHtml(description)}</p>`
    + `<p class="transaction-meta">${escapeHtml(rowMeta(transaction))}</p>`
    + attachmentLinks(transaction.attachments)
    + '</div>'
    + `<strong class="transaction-amount ${income ? 'income' : 'expense'}">${escapeHtml(signedAmount(transaction))}</strong>`
    + '<div class="transaction-actions">'
    + iconAction('edit', `Ubah ${description}`, `data-finance-edit="${id}"`, { tooltip: HISTORY_TEXT.edit })
    + iconAction('trash', `Hapus ${description}`, `data-finance-delete="${id}"`, { tooltip: HISTORY_TEXT.remove })
    + '</div></article>';
}

// The month's transactions (newest first) that pass `filter` (`all`, `income`, `expense`).
export function historyMarkup(transactions, { filter = 'all', highlightedId = null } = {}) {
  const shown = filter === 'all' ? transactions : transactions.filter((transaction) => transaction.type === filter);
  if (shown.length === 0) return emptyState('wallet', HISTORY_TEXT.emptyTitle, HISTORY_TEXT.emptyHelp);
  return shown.map((transaction) => transactionRow(transaction, transaction.id === highlightedId)).join('');
}

// The month's transactions of one type and category, largest first, newest first on a tie.
export function categoryTransactions(transactions, type, category) {
  return transactions
    .filter((transaction) => transaction.type === type && categoryOf(transaction) === category)
    .sort((a, b) => b.amountIdr - a.amountIdr || instantOf(b.occurredAt) - instantOf(a.occurredAt));
}

export function categoryTransactionsMarkup(transactions) {
  const rows = transactions.map((transaction) => {
    const details = [formatTime(transaction.occurredAt, DAY_MONTH_YEAR), textOf(transaction.merchant).trim(), textOf(transaction.account).trim()]
      .filter(Boolean).join(' · ');
    return '<li class="category-transaction">'
      + `<div><p class="transaction-title">${escapeHtml(textOf(transaction.description))}</p>`
      + `<p class="transaction-meta">${escapeHtml(details)}</p></div>`
      + `<strong class="transaction-amount ${transaction.type === 'income' ? 'income' : 'expense'}">${escapeHtml(formatIdr(transaction.amountIdr))}</strong></li>`;
  });
  return `<ul class="category-transactions">${rows.join('')}</ul>`;
}
