// Paying an instalment: the payment on the plan and its expense, written in one
// store transaction or not at all.
import { ACCOUNT_KIND, NO_ACCOUNT_NAME } from './account-model.js';
import { createItem, editedItem, transactItems } from './db.js';
import { INSTALLMENT_KIND, INSTALLMENT_TEXT, installmentPaid, installmentPayments, installmentRemaining } from './installment-model.js';
import { localDate } from './summary.js';
import { toInstant } from './time-zone.js';
import { userError } from './user-error.js';

export const PAYMENT_CATEGORY = 'Tagihan';
export const PAYMENT_SOURCE = 'Pembayaran cicilan';

// The name the expense is saved with: the paying account's, archived or not, else "Tunai".
function payingAccountName(items, accountId) {
  const account = accountId ? items.find((item) => item.kind === ACCOUNT_KIND && item.id === accountId) : null;
  return String(account?.name ?? '') || NO_ACCOUNT_NAME;
}

// Records `amountIdr` paid on `date` (a date key) for the plan `planId`. `paymentId` names this
// one payment: the form makes it once, so pressing again after a payment went through records
// nothing more. Resolves the expense, or null when the payment was already recorded.
export async function payInstallment({ planId, amountIdr, date, paymentId }) {
  const occurredAt = toInstant(localDate(date)).toISOString();
  return transactItems((items) => {
    if (items.some((item) => item.id === paymentId)) return { result: null };
    const plan = items.find((item) => item.id === planId && item.kind === INSTALLMENT_KIND);
    if (!plan || !(amountIdr > 0) || amountIdr > installmentRemaining(plan)) {
      throw userError(INSTALLMENT_TEXT.changed, { validation: true });
    }
    const accountId = String(plan.accountId ?? '');
    const expense = {
      ...createItem({
        type: 'expense',
        amountIdr,
        description: `Cicilan ${plan.title ?? ''}`,
        category: PAYMENT_CATEGORY,
        occurredAt,
        accountId,
        account: payingAccountName(items, accountId),
        installmentId: plan.id,
        sourceText: PAYMENT_SOURCE,
      }),
      id: paymentId,
    };
    const paid = editedItem(plan, { paidIdr: installmentPaid(plan) + amountIdr, paymentsCount: installmentPayments(plan) + 1 });
    return { put: [paid, expense], result: expense };
  });
}
