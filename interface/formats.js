// How numbers, amounts and dates are shown, in the Indonesian locale.
import { localDate } from './summary.js';

const DAY_FORMAT = new Intl.DateTimeFormat('id-ID', { weekday: 'long', day: 'numeric', month: 'long' });
const FULL_DAY_FORMAT = new Intl.DateTimeFormat('id-ID', { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });
const SHORT_DAY_FORMAT = new Intl.DateTimeFormat('id-ID', { day: 'numeric', month: 'short' });
const MONTH_FORMAT = new Intl.DateTimeFormat('id-ID', { month: 'long', year: 'numeric' });
const NUMBER_FORMAT = new Intl.NumberFormat('id-ID', { maximumFractionDigits: 2 });
const MINUS = '\u2212';

// Date label options: "18 Mar 2026".
export const DAY_MONTH_YEAR = Object.freeze({ day: 'numeric', month: 'short', year: 'numeric' });

// Month names as the month controls and pickers print them.
export const MONTH_NAMES = Object.freeze([
  'Januari', 'Februari', 'Maret', 'April', 'Mei', 'Juni', 'Juli', 'Agustus', 'September', 'Oktober', 'November', 'Desember',
]);

// Made on first use: pages that never show an amount skip building it.
let idrFormat = null;

// Every amount shown: "Rp", a space and dot-grouped whole rupiah.
export function formatIdr(value) {
  idrFormat ??= new Intl.NumberFormat('id-ID', {
    style: 'currency',
    currency: 'IDR',
    minimumFractionDigits: 0,
    maximumFractionDigits: 0,
  });
  const amount = typeof value === 'bigint' ? value : Number(value);
  return idrFormat.format(typeof amount === 'bigint' || Number.isFinite(amount) ? amount : 0);
}

// A transaction's amount with its direction: "+Rp 25.000" for income, "−Rp 25.000" for an expense.
export const signedAmount = (transaction) => `${transaction.type === 'income' ? '+' : MINUS}${formatIdr(transaction.amountIdr)}`;

// Short amounts for chart axes: "Rp 1 jt", "Rp 500 rb", "Rp 1,5 M".
let compactFormat = null;
export function formatCompactIdr(value) {
  compactFormat ??= new Intl.NumberFormat('id-ID', { notation: 'compact', maximumFractionDigits: 1 });
  return `Rp ${compactFormat.format(Number.isFinite(value) ? value : 0)}`;
}

// Plain numbers, with at most two fraction digits.
export const number = (value) => NUMBER_FORMAT.format(value);

const KIBIBYTE = 1024;
const ONE_DECIMAL = new Intl.NumberFormat('id-ID', { maximumFractionDigits: 1 });

// A file's size: "512 B", "96 KB", "1,5 MB" (in steps of 1 024 bytes, as the size limits are).
export function fileSize(bytes) {
  const value = Math.max(0, Number(bytes) || 0);
  if (value < KIBIBYTE) return `${Math.round(value)} B`;
  if (value < KIBIBYTE * KIBIBYTE) return `${ONE_DECIMAL.format(value / KIBIBYTE)} KB`;
  return `${ONE_DECIMAL.format(value / (KIBIBYTE * KIBIBYTE))} MB`;
}

// Wall-clock dates carry the chosen zone's fields as local fields, so they are
// formatted in the device's own zone. An unreadable key gives an empty label.
function formatKey(format, key) {
  try {
    return format.format(localDate(key));
  } catch {
    return '';
  }
}

// "Rabu, 18 Maret".
export const dayLabel = (key) => formatKey(DAY_FORMAT, key);
// The day with its year: "Rabu, 18 Maret 2026".
export const fullDayLabel = (key) => formatKey(FULL_DAY_FORMAT, key);
// Day and short month: "31 Mar".
export const shortDayLabel = (key) => formatKey(SHORT_DAY_FORMAT, key);
export const monthLabel = (key) => formatKey(MONTH_FORMAT, `${key}-01`);
