// The user's lists of finance categories and stores: the names to offer, and
// adding, renaming, hiding and ordering them. A list is one choice type
// (`category` or `merchant`) in one scope (`income`, or `expense` for
// anything else). What the user changed is kept in choice records, synced like
// every other item; the names themselves come from the defaults, the stored
// transactions and those records.
import { createItem, editedItem, listItems, newestCreatedFirst, transactItems } from './db.js';
import { readStoredJson } from './local-storage.js';
import { collapseSpaces } from './plain-text.js';
import { isValidTransaction } from './summary.js';
import { userError } from './user-error.js';

export const DEFAULT_FINANCE_CATEGORIES = Object.freeze({
  expense: Object.freeze(['Belanja', 'Makanan & minuman', 'Transportasi', 'Tagihan', 'Lainnya']),
  income: Object.freeze(['Gaji', 'Pemasukan lain', 'Lainnya']),
});

// Extra category names an older version kept on the device; read, never written.
export const LEGACY_CATEGORIES_KEY = 'pilvo-categories-Kategori';

export const CHOICE_KIND = 'financeChoice';
export const CHOICE_ORDER_KIND = 'financeChoiceOrder';
// The transaction field each choice type names.
const CHOICE_FIELDS = Object.freeze({ category: 'category', merchant: 'merchant' });
const MAX_NAME_LENGTH = 60;

export const FINANCE_CHOICE_TEXT = Object.freeze({
  unknownType: 'Jenis pilihan tidak dikenal.',
  badLength: 'Nama harus berisi 1–60 karakter.',
  duplicate: 'Nama ini sudah ada.',
  listChanged: 'Daftar pilihan berubah. Buka kembali pemilih.',
});

const refusal = (text) => userError(text, { validation: true });
const STORE_ORDER = new Intl.Collator('id');

// Names are kept trimmed with inner white space collapsed, and compared by their key.
export const normalizeChoiceName = collapseSpaces;
export const choiceKey = (name) => normalizeChoiceName(name).toLocaleLowerCase('id-ID');
export const choiceScope = (transactionType) => (transactionType === 'income' ? 'income' : 'expense');

const knownType = (choiceType) => Object.hasOwn(CHOICE_FIELDS, choiceType);
const hasTransactionType = (record) => record.transactionType !== undefined && record.transactionType !== null;
// The name a record was first made for: what an own record overrides an older one by.
const identityOf = (record) => choiceKey(record.baseName || record.name);

function legacyNames() {
  const stored = readStoredJson(LEGACY_CATEGORIES_KEY);
  return Array.isArray(stored) ? stored.filter((name) => typeof name === 'string') : [];
}

// What one list is made from, gathered in a single pass over the items (newest created first).
function listSources(items, choiceType, scope) {
  const field = CHOICE_FIELDS[choiceType];
  // Scopes of the transactions using each name in this field: where older names belong.
  const usage = new Map();
  const transactionNames = [];
  const own = [];
  const older = [];
  let order = null;
  for (const item of items) {
    if (isValidTransaction(item)) {
      const key = choiceKey(item[field]);
      if (!key) continue;
      const itemScope = choiceScope(item.type);
      if (!usage.has(key)) usage.set(key, new Set());
      usage.get(key).add(itemScope);
      if (itemScope === scope) transactionNames.push(item[field]);
    } else if (item?.kind === CHOICE_KIND && item.choiceType === choiceType) {
      if (!hasTransactionType(item)) older.push(item);
      else if (choiceScope(item.transactionType) === scope) own.push(item);
    } else if (item?.kind === CHOICE_ORDER_KIND && item.choiceType === choiceType
      && choiceScope(item.transactionType) === scope && Array.isArray(item.names)) {
      if (!order || String(item.updatedAt ?? '') > String(order.updatedAt ?? '')) order = item;
    }
  }
  const belongs = (name) => {
    const key = choiceKey(name);
    if (usage.has(key)) return usage.get(key).has(scope);
    if (choiceType !== 'category') return scope === 'expense';
    const defaults = ['income', 'expense'].filter((candidate) => DEFAULT_FINANCE_CATEGORIES[candidate].some((entry) => choiceKey(entry) === key));
    return defaults.length > 0 ? defaults.includes(scope) : scope === 'expense';
  };
  const overridden = new Set(own.map(identityOf));
  const olderInScope = new Set(older.filter((record) => !overridden.has(identityOf(record)) && belongs(record.name)));
  // The scope's records in item order, own and older alike.
  const records = items.filter((item) => own.includes(item) || olderInScope.has(item));
  return { records, transactionNames, order, belongs };
}

function offeredNames(items, choiceType, transactionType) {
  if (!knownType(choiceType)) return [];
  const scope = choiceScope(transactionType);
  const { records, transactionNames, order, belongs } = listSources(items, choiceType, scope);

  const excluded = new Set();
  for (const record of records) {
    for (const name of [record.baseName, record.name, ...(Array.isArray(record.aliases) ? record.aliases : [])]) {
      const key = choiceKey(name);
      if (key) excluded.add(key);
    }
  }
  const shownRecords = records.filter((record) => record.hidden !== true);
  const carried = new Set(shownRecords.map((record) => normalizeChoiceName(record.name)));

  // Concatenated rather than spread: years of transactions are too many arguments for a call.
  const candidates = (choiceType === 'category' ? [...DEFAULT_FINANCE_CATEGORIES[scope], ...legacyNames().filter(belongs)] : [])
    .concat(transactionNames, shownRecords.map((record) => record.name));

  // A renamed name gives way to its new one and a hidden one disappears, even while
  // transactions still use it: only a shown record's exact name passes an excluded key.
  const seen = new Set();
  let names = [];
  for (const candidate of candidates) {
    const name = normalizeChoiceName(candidate);
    const key = choiceKey(name);
    if (!key || seen.has(key)) continue;
    if (excluded.has(key) && !carried.has(name)) continue;
    seen.add(key);
    names.push(name);
  }
  if (choiceType === 'merchant') names.sort(STORE_ORDER.compare);
  if (order) {
    const position = new Map();
    order.names.forEach((name, index) => {
      if (!position.has(choiceKey(name))) position.set(choiceKey(name), index);
    });
    const rank = (name) => position.get(choiceKey(name)) ?? Number.POSITIVE_INFINITY;
    names = names.map((name, index) => ({ name, index }))
      .sort((a, b) => rank(a.name) - rank(b.name) || a.index - b.index)
      .map((entry) => entry.name);
  }
  return names;
}

// The names to offer for one list, in the user's order.
export function financeChoices(items, choiceType, transactionType = 'expense') {
  return offeredNames(Array.isArray(items) ? items : [], choiceType, transactionType);
}

export async function latestFinanceChoices(choiceType, transactionType = 'expense') {
  return financeChoices(await listItems(), choiceType, transactionType);
}

// The store's items inside a write, in the order listItems gives them, so a list offered
// there is the list the user saw.
const inListOrder = (items) => [...items].sort(newestCreatedFirst);

function scopeRecordsOf(items, choiceType, scope) {
  return listSources(items, choiceType, scope).records;
}

function orderRecordOf(items, choiceType, scope) {
  return listSources(items, choiceType, scope).order;
}

function checkedName(choiceType, name) {
  if (!knownType(choiceType)) throw refusal(FINANCE_CHOICE_TEXT.unknownType);
  const normalized = normalizeChoiceName(name);
  const length = [...normalized].length;
  if (length < 1 || length > MAX_NAME_LENGTH) throw refusal(FINANCE_CHOICE_TEXT.badLength);
  return normalized;
}

// Adds `name` to a list, or renames `previousName` to it: the choice record, every
// transaction of the list's scope still named the old way and the user's order change in
// one store transaction. Resolves the stored name.
export async function saveFinanceChoice(choiceType, name, previousName = '', transactionType = 'expense') {
  const next = checkedName(choiceType, name);
  const previous = normalizeChoiceName(previousName);
  const scope = choiceScope(transactionType);
  const nextKey = choiceKey(next);
  const previousKey = choiceKey(previous);
  const renamed = previousKey !== '' && previousKey !== nextKey;
  return transactItems((stored) => {
    const items = inListOrder(stored);
    const offered = offeredNames(items, choiceType, scope);
    if (offered.some((entry) => choiceKey(entry) === nextKey && choiceKey(entry) !== previousKey)) {
      throw refusal(FINANCE_CHOICE_TEXT.duplicate);
    }
    const records = scopeRecordsOf(items, choiceType, scope);
    const record = previous
      ? records.find((entry) => choiceKey(entry.name) === previousKey || choiceKey(entry.baseName) === previousKey)
      : records.find((entry) => entry.hidden === true && choiceKey(entry.name) === nextKey);
    const put = [];
    if (record) {
      const aliases = Array.isArray(record.aliases) ? record.aliases : [];
      put.push(editedItem(record, { name: next, hidden: false, aliases: renamed ? [...aliases, previous] : aliases }));
    } else {
      put.push(createItem({
        type: CHOICE_KIND,
        choiceType,
        transactionType: scope,
        baseName: previous || next,
        name: next,
        aliases: renamed ? [previous] : [],
        hidden: false,
      }));
    }
    if (renamed) {
      const field = CHOICE_FIELDS[choiceType];
      for (const item of items) {
        if (item.kind === 'finance' && choiceScope(item.type) === scope && choiceKey(item[field]) === previousKey) {
          put.push(editedItem(item, { [field]: next }));
        }
      }
      const order = orderRecordOf(items, choiceType, scope);
      if (order) {
        put.push(editedItem(order, { names: order.names.map((entry) => (choiceKey(entry) === previousKey ? next : entry)) }));
      }
    }
    return { put, result: next };
  });
}

// Takes `name` off a list. Transactions keep their category or store.
export async function hideFinanceChoice(choiceType, name, transactionType = 'expense') {
  if (!knownType(choiceType)) throw refusal(FINANCE_CHOICE_TEXT.unknownType);
  const hidden = normalizeChoiceName(name);
  if (!hidden) return;
  const key = choiceKey(hidden);
  const scope = choiceScope(transactionType);
  await transactItems((stored) => {
    const items = inListOrder(stored);
    const record = scopeRecordsOf(items, choiceType, scope).find((entry) => entry.hidden !== true && choiceKey(entry.name) === key);
    const put = [record
      ? editedItem(record, { hidden: true })
      : createItem({ type: CHOICE_KIND, choiceType, transactionType: scope, baseName: hidden, name: hidden, aliases: [], hidden: true })];
    const order = orderRecordOf(items, choiceType, scope);
    if (order && order.names.some((entry) => choiceKey(entry) === key)) {
      put.push(editedItem(order, { names: order.names.filter((entry) => choiceKey(entry) !== key) }));
    }
    return { put };
  });
}

// Stores the user's order of a list; `names` must be exactly the list offered now.
export async function reorderFinanceChoices(choiceType, names, transactionType = 'expense') {
  if (!knownType(choiceType)) throw refusal(FINANCE_CHOICE_TEXT.unknownType);
  const scope = choiceScope(transactionType);
  const wanted = Array.isArray(names) ? names.map(normalizeChoiceName) : [];
  await transactItems((stored) => {
    const items = inListOrder(stored);
    const offered = new Set(offeredNames(items, choiceType, scope).map(choiceKey));
    const keys = new Set(wanted.map(choiceKey));
    if (wanted.length !== offered.size || keys.size !== wanted.length || [...keys].some((key) => !offered.has(key))) {
      throw refusal(FINANCE_CHOICE_TEXT.listChanged);
    }
    const order = orderRecordOf(items, choiceType, scope);
    return {
      put: [order
        ? editedItem(order, { names: wanted })
        : createItem({ type: CHOICE_ORDER_KIND, choiceType, transactionType: scope, names: wanted })],
    };
  });
}
