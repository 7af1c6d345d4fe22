// Whole-rupiah amounts typed into forms: reading them, and the sentence that
// refuses one.
import { userError } from './user-error.js';

// The amount a field holds as a safe integer, or NaN for an empty, fractional or too large
// one. Minus zero reads as zero.
export function readRupiah(value) {
  const text = String(value ?? '').trim();
  const amount = text === '' ? Number.NaN : Number(text);
  return Number.isSafeInteger(amount) ? amount + 0 : Number.NaN;
}

// The bounds the forms name in their refusals.
export const ABOVE_ZERO = 'di atas nol';
export const ZERO_OR_MORE = 'nol atau lebih';

// "{label} harus berupa Rupiah bulat {bound}."
export const amountRefusalText = (label, bound) => `${label} harus berupa Rupiah bulat ${bound}.`;

// The amount of `value` when it is a whole rupiah within `bound`, else the refusal as a
// form's validation error.
export function checkedRupiah(value, { label, bound }) {
  const amount = readRupiah(value);
  const fits = bound === ZERO_OR_MORE ? amount >= 0 : amount > 0;
  if (!fits) throw userError(amountRefusalText(label, bound), { validation: true });
  return amount;
}
