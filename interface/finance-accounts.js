// The places the user's money sits (bank accounts, wallets, cash): balances,
// the total, and the choices a transaction can name. Accounts are items of
// kind `account`; an archived one is neither offered nor totalled.
import { isValidTransaction } from './summary.js';

export const ACCOUNT_KIND = 'account';
export const NO_ACCOUNT_NAME = 'Tunai';
const NO_ACCOUNT_CHOICE = 'Tanpa rekening';
const NAME_ORDER = new Intl.Collator('id-ID');

export const isOpenAccount = (item) => item?.kind === ACCOUNT_KIND && item.archived !== true;
const openAccounts = (items) => (Array.isArray(items) ? items.filter(isOpenAccount) : []);

const openingOf = (account) => (Number.isSafeInteger(account?.openingBalanceIdr) ? account.openingBalanceIdr : 0);
const signed = (transaction) => (transaction.type === 'income' ? transaction.amountIdr : -transaction.amountIdr);

// The opening balance plus every valid transaction naming the account, whatever its month.
export function accountBalance(account, items) {
  let balance = openingOf(account);
  for (const item of Array.isArray(items) ? items : []) {
    if (item?.accountId === account?.id && isValidTransaction(item)) balance += signed(item);
  }
  return balance;
}

// One pass over the items, however many accounts there are.
export function totalAccountBalance(items) {
  const accounts = openAccounts(items);
  if (accounts.length === 0) return 0;
  const open = new Set(accounts.map((account) => account.id));
  let total = accounts.reduce((sum, account) => sum + openingOf(account), 0);
  for (const item of items) {
    if (open.has(item?.accountId) && isValidTransaction(item)) total += signed(item);
  }
  return total;
}

// [value, text] pairs for a select: no account first, then the open accounts by name.
export function accountChoices(items) {
  const accounts = openAccounts(items).sort((a, b) => NAME_ORDER.compare(String(a.name ?? ''), String(b.name ?? '')));
  return [['', NO_ACCOUNT_CHOICE], ...accounts.map((account) => [account.id, String(account.name ?? '')])];
}

export function accountName(items, id) {
  const account = id ? openAccounts(items).find((item) => item.id === id) : null;
  return account ? String(account.name ?? '') : NO_ACCOUNT_NAME;
}
