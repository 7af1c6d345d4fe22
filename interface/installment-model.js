// Installment plans without a page: the next due date, what is left, the
// share paid, the plans to show and the checks of the plan and payment forms.
// Plans are items of kind `installment`; an archived one is not shown.
import { ABOVE_ZERO, checkedRupiah } from './rupiah-input.js';
import { localDate, monthlyOccurrenceKey, shiftMonthKey } from './summary.js';
import { userError } from './user-error.js';

export const INSTALLMENT_KIND = 'installment';

export const INSTALLMENT_TEXT = Object.freeze({
  badPlan: 'Periksa nama dan nilai angsuran cicilan.',
  belowPaid: 'Total cicilan tidak boleh lebih kecil dari jumlah yang sudah dibayar.',
  badFirstDue: 'Pilih tanggal jatuh tempo yang benar.',
  badPaymentDate: 'Tanggal pembayaran tidak valid.',
  changed: 'Sisa cicilan berubah. Buka kembali rinciannya.',
});

const refusal = (text) => userError(text, { validation: true });
// A stored whole number above zero, else 0.
const positiveWhole = (value) => (Number.isSafeInteger(value) && value > 0 ? value : 0);

// A real calendar date in YYYY-MM-DD.
export function isDateKey(value) {
  try {
    localDate(value);
    return true;
  } catch {
    return false;
  }
}

// The due date of the next instalment: the first due date's day of month, `paymentsCount`
// months on, capped at that month's last day (31 January, one payment: 28 or 29 February;
// two: 31 March). '' for a first due date that is not a date.
export function installmentDueDate(firstDueDate, paymentsCount = 0) {
  if (!isDateKey(firstDueDate)) return '';
  return monthlyOccurrenceKey(Number(firstDueDate.slice(8)), shiftMonthKey(firstDueDate.slice(0, 7), positiveWhole(paymentsCount)));
}

export const installmentPaid = (plan) => positiveWhole(plan?.paidIdr);
export const installmentPayments = (plan) => positiveWhole(plan?.paymentsCount);
export const installmentRemaining = (plan) => Math.max(0, positiveWhole(plan?.totalIdr) - installmentPaid(plan));

// 0..100, whole: the share of the total paid so far.
export function installmentPercent(plan) {
  const total = positiveWhole(plan?.totalIdr);
  return total === 0 ? 0 : Math.min(100, Math.round((installmentPaid(plan) / total) * 100));
}

export const isOpenInstallment = (item) => item?.kind === INSTALLMENT_KIND && item.archived !== true;

// The plans to show with their next due date and what is left, the soonest due first; plans
// paid off keep their place by the date they would next have fallen due.
export function installmentOverview(items) {
  const plans = (Array.isArray(items) ? items : []).filter(isOpenInstallment).map((plan) => ({
    plan,
    dueDate: installmentDueDate(plan.firstDueDate, plan.paymentsCount),
    remaining: installmentRemaining(plan),
    percent: installmentPercent(plan),
  }));
  plans.sort((a, b) => (a.dueDate < b.dueDate ? -1 : a.dueDate > b.dueDate ? 1 : 0));
  return { plans, remaining: plans.reduce((sum, entry) => sum + entry.remaining, 0) };
}

// The plan form's fields as stored, in the order the form checks them. `editing` is the
// stored plan being changed, if any.
export function checkedInstallment({ title, provider, total, monthly, firstDueDate, accountId }, editing = null) {
  const totalIdr = checkedRupiah(total, { label: 'Total cicilan', bound: ABOVE_ZERO });
  const monthlyIdr = checkedRupiah(monthly, { label: 'Angsuran', bound: ABOVE_ZERO });
  const trimmedTitle = String(title ?? '').trim();
  if (!trimmedTitle || monthlyIdr > totalIdr) throw refusal(INSTALLMENT_TEXT.badPlan);
  if (editing && totalIdr < installmentPaid(editing)) throw refusal(INSTALLMENT_TEXT.belowPaid);
  if (!isDateKey(firstDueDate)) throw refusal(INSTALLMENT_TEXT.badFirstDue);
  return {
    title: trimmedTitle,
    provider: String(provider ?? '').trim(),
    totalIdr,
    monthlyIdr,
    firstDueDate,
    accountId: String(accountId ?? ''),
  };
}

// The payment form's amount and date.
export function checkedPayment({ amount, date }) {
  const amountIdr = checkedRupiah(amount, { label: 'Pembayaran', bound: ABOVE_ZERO });
  if (!isDateKey(date)) throw refusal(INSTALLMENT_TEXT.badPaymentDate);
  return { amountIdr, date };
}
