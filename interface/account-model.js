// The places the user's money sits (bank accounts, wallets, cash), without a
// page: kinds, known providers and their logos, balances, the total, the
// choices a transaction can name and the checks of the account form. Accounts
// are items of kind `account`; an archived one is neither listed, offered nor
// totalled, but keeps its balance.
import { firstCharacters } from './plain-text.js';
import { isValidTransaction } from './summary.js';
import { userError } from './user-error.js';

export const ACCOUNT_KIND = 'account';
export const NO_ACCOUNT_NAME = 'Tunai';
const NO_ACCOUNT_CHOICE = 'Tanpa rekening';
const NAME_ORDER = new Intl.Collator('id-ID');

export const accountKinds = Object.freeze({ bank: 'Bank', ewallet: 'Dompet digital', cash: 'Tunai' });
export const DEFAULT_ACCOUNT_KIND = 'bank';
export const accountKindOf = (value) => (Object.hasOwn(accountKinds, value) ? value : DEFAULT_ACCOUNT_KIND);

// Providers the system knows. Those with `image` have our own mark at LOGO_FOLDER/<id>.svg.
export const logoPresets = Object.freeze([
  { id: 'bca', name: 'BCA', mark: 'BCA', kind: 'bank', image: true },
  { id: 'bri', name: 'BRI', mark: 'BRI', kind: 'bank', image: true },
  { id: 'bni', name: 'BNI', mark: 'BNI', kind: 'bank', image: true },
  { id: 'mandiri', name: 'Mandiri', mark: 'M', kind: 'bank', image: true },
  { id: 'btn', name: 'BTN', mark: 'BTN', kind: 'bank', image: true },
  { id: 'gopay', name: 'GoPay', mark: 'Go', kind: 'ewallet', image: true },
  { id: 'dana', name: 'DANA', mark: 'DANA', kind: 'ewallet', image: false },
  { id: 'ovo', name: 'OVO', mark: 'OVO', kind: 'ewallet', image: false },
  { id: 'shopeepay', name: 'ShopeePay', mark: 'SP', kind: 'ewallet', image: false },
].map((preset) => Object.freeze(preset)));

export const LOGO_FOLDER = '/assets/account-logos/';
// The logo choice that shows the name's initials.
export const INITIAL_LOGO = 'initial';
// Only these stored images are ever drawn: a synced record could carry any text.
const LOGO_IMAGE = /^data:image\/(?:png|webp);base64,[A-Za-z0-9+/]+={0,2}$/;

export const isLogoImage = (value) => typeof value === 'string' && LOGO_IMAGE.test(value);
export const presetById = (id) => logoPresets.find((preset) => preset.id === id) ?? null;
const sameName = (a, b) => String(a ?? '').trim().toLocaleLowerCase('id-ID') === String(b ?? '').trim().toLocaleLowerCase('id-ID');
export const presetByName = (name) => logoPresets.find((preset) => sameName(preset.name, name)) ?? null;

// The first two characters of the name in upper case; "?" for no name.
export function initials(name) {
  const text = String(name ?? '').trim();
  return text ? firstCharacters(text, 2).toLocaleUpperCase('id-ID') : '?';
}

const presetLogo = (preset) => (preset.image
  ? { image: `${LOGO_FOLDER}${preset.id}.svg`, preset: preset.id }
  : { text: preset.mark, kind: preset.kind, preset: preset.id });

// What stands for an account: `{ image }` (a document path or a stored data URL) or `{ text,
// kind }` (a text mark, drawn in the colour of its kind).
export function accountLogo(account) {
  if (isLogoImage(account?.logoDataUrl)) return { image: account.logoDataUrl };
  const chosen = account?.logoPreset;
  // Records from before the logo choice carry no field: a known provider's name picks its logo.
  const preset = chosen === undefined || chosen === null ? presetByName(account?.name) : chosen === INITIAL_LOGO ? null : presetById(chosen);
  return preset ? presetLogo(preset) : { text: initials(account?.name), kind: accountKindOf(account?.accountKind) };
}

// "•••• 1234", or "Tanpa nomor" when the number holds no digit.
export function maskedNumber(number) {
  const digits = String(number ?? '').replace(/\D/g, '');
  return digits ? `•••• ${digits.slice(-4)}` : 'Tanpa nomor';
}

// The parts of the line under an account's name, shown joined by " · ": the kind, and the
// masked number for banks and wallets.
export function accountDetail(account) {
  const kind = accountKindOf(account?.accountKind);
  return kind === 'cash' ? [accountKinds.cash] : [accountKinds[kind], maskedNumber(account?.number)];
}

export const isOpenAccount = (item) => item?.kind === ACCOUNT_KIND && item.archived !== true;
const openAccounts = (items) => (Array.isArray(items) ? items.filter(isOpenAccount) : []);
const byName = (a, b) => NAME_ORDER.compare(String(a.name ?? ''), String(b.name ?? ''));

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

// The open accounts sorted by name, each with its balance: one pass over the items however
// many accounts there are.
export function accountsWithBalances(items) {
  const accounts = openAccounts(items).sort(byName);
  const balances = new Map(accounts.map((account) => [account.id, openingOf(account)]));
  for (const item of accounts.length > 0 ? items : []) {
    if (balances.has(item?.accountId) && isValidTransaction(item)) balances.set(item.accountId, balances.get(item.accountId) + signed(item));
  }
  return accounts.map((account) => ({ account, balance: balances.get(account.id) }));
}

export function totalAccountBalance(items) {
  return accountsWithBalances(items).reduce((sum, { balance }) => sum + balance, 0);
}

// [value, text] pairs for a select: no account first, then the open accounts by name. A
// `kept` id no longer offered (archived or gone) stays as a choice, named `keptName` (the name
// a record was saved with), else by its stored account.
export function accountChoices(items, { kept = '', keptName = '' } = {}) {
  const choices = [['', NO_ACCOUNT_CHOICE], ...openAccounts(items).sort(byName).map((account) => [account.id, String(account.name ?? '')])];
  if (kept && !choices.some(([id]) => id === kept)) {
    const stored = Array.isArray(items) ? items.find((item) => item?.kind === ACCOUNT_KIND && item.id === kept) : null;
    choices.push([kept, keptName || String(stored?.name ?? '') || NO_ACCOUNT_NAME]);
  }
  return choices;
}

export function accountName(items, id) {
  const account = id ? openAccounts(items).find((item) => item.id === id) : null;
  return account ? String(account.name ?? '') : NO_ACCOUNT_NAME;
}

// --- the account form --------------------------------------------------------------

export const ACCOUNT_TEXT = Object.freeze({
  noCashName: 'Isi nama tempat menyimpan uang.',
  badNameOrNumber: 'Isi nama dan nomor rekening/dompet yang benar.',
});

export const MAX_ACCOUNT_NAME = 60;
export const MAX_ACCOUNT_NUMBER = 32;
// An optional "+", then 4 to 32 digits, blanks or hyphens.
const ACCOUNT_NUMBER = /^\+?[\d -]{4,32}$/;

// The kind, name and number as stored, or the refusal the form shows. Cash keeps no number.
export function checkedAccountIdentity({ accountKind, name, number }) {
  const kind = accountKindOf(accountKind);
  const trimmedName = String(name ?? '').trim();
  const trimmedNumber = kind === 'cash' ? '' : String(number ?? '').trim();
  const nameFits = trimmedName !== '' && [...trimmedName].length <= MAX_ACCOUNT_NAME;
  if (kind === 'cash' && !nameFits) throw userError(ACCOUNT_TEXT.noCashName, { validation: true });
  if (!nameFits || (kind !== 'cash' && (trimmedNumber.length > MAX_ACCOUNT_NUMBER || !ACCOUNT_NUMBER.test(trimmedNumber)))) {
    throw userError(ACCOUNT_TEXT.badNameOrNumber, { validation: true });
  }
  return { accountKind: kind, name: trimmedName, number: trimmedNumber };
}
