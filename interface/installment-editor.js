// The installment forms: a new or an existing plan ("Rincian cicilan", from
// which a plan can also be archived), and paying an instalment. A payment form
// records at most one payment however often it is sent.
import { accountChoices } from './account-model.js';
import { createItem, editedItem, saveItem, transactItems } from './db.js';
import { explainRefusals } from './field-refusals.js';
import { formatIdr } from './formats.js';
import {
  INSTALLMENT_KIND, INSTALLMENT_TEXT, checkedInstallment, checkedPayment, installmentPaid, installmentPayments, installmentRemaining,
} from './installment-model.js';
import { payInstallment } from './installment-payment.js';
import { ABOVE_ZERO, amountRefusalText } from './rupiah-input.js';
import { dateKey } from './summary.js';
import { escapeHtml, inputField, selectField, showDetails } from './ui.js';
import { userError } from './user-error.js';
import { randomUuid } from './uuid.js';

export const INSTALLMENT_EDITOR_TEXT = Object.freeze({
  addTitle: 'Tambah cicilan',
  editTitle: 'Rincian cicilan',
  help: 'Catat kewajiban dan angsuran tanpa memenuhi layar utama.',
  added: 'Cicilan ditambahkan.',
  updated: 'Cicilan diperbarui.',
  payTitle: 'Bayar cicilan',
  paid: 'Pembayaran cicilan dan pengeluaran tercatat.',
  overRemaining: 'Pembayaran tidak boleh melebihi sisa cicilan.',
  gone: 'Cicilan sudah dihapus atau akun berubah.',
  archive: 'Arsipkan cicilan',
  archiveTitle: 'Arsipkan cicilan?',
  archiveAction: 'Arsipkan',
  cancel: 'Batal',
  archived: 'Cicilan diarsipkan.',
});

const AMOUNT_ATTRIBUTES = 'type="number" min="1" step="1" required inputmode="numeric"';
const refusal = (text) => userError(text, { validation: true });

function planFields(plan, items) {
  const value = (field) => escapeHtml(plan?.[field] ?? '');
  const paidLine = plan
    ? `Terbayar ${formatIdr(installmentPaid(plan))} dalam ${installmentPayments(plan)} kali pembayaran.`
    : '';
  return inputField('title', 'Nama cicilan', {
    attributes: `type="text" required maxlength="80" placeholder="Misalnya laptop" value="${value('title')}"`,
  })
    + inputField('provider', 'Penyedia', {
      attributes: `type="text" maxlength="80" placeholder="Bank atau layanan pembiayaan" value="${value('provider')}"`,
      full: true,
    })
    + inputField('total', 'Total kewajiban (Rp)', { attributes: `${AMOUNT_ATTRIBUTES} value="${value('totalIdr')}"`, help: paidLine, phoneFull: true })
    + inputField('monthly', 'Angsuran per bulan (Rp)', { attributes: `${AMOUNT_ATTRIBUTES} value="${value('monthlyIdr')}"`, phoneFull: true })
    + inputField('firstDueDate', 'Jatuh tempo pertama', {
      attributes: `type="date" required value="${escapeHtml(plan?.firstDueDate ?? dateKey())}"`,
      phoneFull: true,
    })
    + selectField('accountId', 'Bayar dari', accountChoices(items, { kept: plan?.accountId ?? '' }), { selected: plan?.accountId ?? '', phoneFull: true })
    + (plan ? `<button type="button" class="text-button danger-text installment-archive">${INSTALLMENT_EDITOR_TEXT.archive}</button>` : '');
}

function paymentFields(plan) {
  const remaining = installmentRemaining(plan);
  const monthly = Number.isSafeInteger(plan.monthlyIdr) && plan.monthlyIdr > 0 ? plan.monthlyIdr : remaining;
  const suggested = Math.min(monthly, remaining);
  return inputField('amount', 'Jumlah dibayar (Rp)', { attributes: `type="number" min="1" max="${remaining}" step="1" required inputmode="numeric" value="${suggested}"`, phoneFull: true })
    + inputField('date', 'Tanggal pembayaran', { attributes: `type="date" required value="${escapeHtml(dateKey())}"`, phoneFull: true });
}

// `getItems` gives the page's item list.
export function createInstallmentEditor({ openForm, refresh, notify, getItems, doc = document }) {
  const fieldsElement = () => doc.getElementById('dialogFields');
  const storedPlan = (plan) => getItems().find((item) => item.id === plan?.id && item.kind === INSTALLMENT_KIND) ?? plan;

  function confirmArchive(plan, form) {
    const title = String(plan.title ?? '');
    showDetails({
      title: INSTALLMENT_EDITOR_TEXT.archiveTitle,
      subtitle: title,
      content: `<p class="confirm-text">${escapeHtml(`${title} tidak lagi ditampilkan. `
        + `${installmentPayments(plan)} pembayaran yang sudah tercatat tetap tersimpan sebagai pengeluaran.`)}</p>`,
      actions: [
        { label: INSTALLMENT_EDITOR_TEXT.cancel, run: () => {} },
        {
          label: INSTALLMENT_EDITOR_TEXT.archiveAction,
          primary: true,
          run: async () => {
            await transactItems((items) => {
              const stored = items.find((item) => item.id === plan.id && item.kind === INSTALLMENT_KIND);
              if (!stored) throw refusal(INSTALLMENT_EDITOR_TEXT.gone);
              return { put: [editedItem(stored, { archived: true })] };
            });
            form.close();
            await refresh().catch(() => {});
            notify(INSTALLMENT_EDITOR_TEXT.archived);
          },
        },
      ],
    });
  }

  function editInstallment(plan = null) {
    const items = getItems();
    const editing = plan ? storedPlan(plan) : null;
    const form = openForm({
      title: editing ? INSTALLMENT_EDITOR_TEXT.editTitle : INSTALLMENT_EDITOR_TEXT.addTitle,
      description: INSTALLMENT_EDITOR_TEXT.help,
      fields: planFields(editing, items),
      submit: async (data) => {
        const values = Object.fromEntries(['title', 'provider', 'total', 'monthly', 'firstDueDate', 'accountId'].map((name) => [name, data.get(name)]));
        const fields = checkedInstallment(values, editing);
        if (editing) {
          // Checked again against the copy stored now: a payment made meanwhile raised what was paid.
          await transactItems((stored) => {
            const current = stored.find((item) => item.id === editing.id && item.kind === INSTALLMENT_KIND);
            if (!current) throw refusal(INSTALLMENT_EDITOR_TEXT.gone);
            checkedInstallment(values, current);
            return { put: [editedItem(current, fields)] };
          });
        } else {
          await saveItem(createItem({ type: INSTALLMENT_KIND, ...fields, paidIdr: 0, paymentsCount: 0 }));
        }
        await refresh().catch(() => {});
        notify(editing ? INSTALLMENT_EDITOR_TEXT.updated : INSTALLMENT_EDITOR_TEXT.added);
      },
    });
    const fields = fieldsElement();
    explainRefusals(fields, {
      title: () => INSTALLMENT_TEXT.badPlan,
      total: () => amountRefusalText('Total cicilan', ABOVE_ZERO),
      monthly: () => amountRefusalText('Angsuran', ABOVE_ZERO),
      firstDueDate: () => INSTALLMENT_TEXT.badFirstDue,
    });
    fields.querySelector('.installment-archive')?.addEventListener('click', () => confirmArchive(editing, form));
  }

  function openPayment(plan) {
    const current = storedPlan(plan);
    const remaining = installmentRemaining(current);
    if (remaining === 0) return;
    // One id per form: a second press after the payment went through finds it and stops.
    const paymentId = randomUuid();
    openForm({
      title: INSTALLMENT_EDITOR_TEXT.payTitle,
      description: `${current.title ?? ''} · sisa ${formatIdr(remaining)}`,
      fields: paymentFields(current),
      submit: async (data) => {
        const payment = checkedPayment({ amount: data.get('amount'), date: data.get('date') });
        await payInstallment({ planId: current.id, paymentId, ...payment });
        // Both are stored; a view that fails to redraw now catches up on the next refresh.
        await refresh().catch(() => {});
        notify(INSTALLMENT_EDITOR_TEXT.paid);
      },
    });
    explainRefusals(fieldsElement(), {
      amount: (field) => (field.validity.rangeOverflow ? INSTALLMENT_EDITOR_TEXT.overRemaining : amountRefusalText('Pembayaran', ABOVE_ZERO)),
      date: () => INSTALLMENT_TEXT.badPaymentDate,
    });
  }

  return { editInstallment, openPayment };
}
