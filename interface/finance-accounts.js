// The finance tab's accounts section and "Cicilan": where the money sits with
// its running balances, and the installment plans with their next due dates.
// The finance tab calls `render` on each of its renders. The forms live in
// account-editor and installment-editor, the rules in account-model (the
// account choices of a select included) and installment-model; the rules this
// module is known for are re-exported here.
import { createAccountEditor } from './account-editor.js';
import { accountsMarkup, installmentsMarkup } from './account-views.js';
import { createInstallmentEditor } from './installment-editor.js';

export { accountBalance, accountKinds, logoPresets, totalAccountBalance } from './account-model.js';
export { installmentDueDate } from './installment-model.js';

export function initializeFinanceAccounts({ openForm, refresh, notify, doc = document }) {
  const $ = (id) => doc.getElementById(id);
  const accountsHost = $('financeAccountsOverview');
  const installmentsHost = $('financeInstallmentsOverview');
  let items = [];
  const getItems = () => items;
  const editAccount = createAccountEditor({ openForm, refresh, notify, getItems, doc });
  const { editInstallment, openPayment } = createInstallmentEditor({ openForm, refresh, notify, getItems, doc });
  // Markup last written per host: an unchanged section keeps its nodes and focus.
  const written = new Map();

  function fill(host, markup) {
    if (!host) return;
    host.hidden = false;
    const body = host.querySelector('[data-overview-body]') ?? host;
    if (written.get(host) === markup) return;
    written.set(host, markup);
    body.innerHTML = markup;
  }

  const byId = (kind, id) => items.find((item) => item.kind === kind && item.id === id) ?? null;

  $('addFinanceAccount')?.addEventListener('click', () => editAccount());
  $('addInstallment')?.addEventListener('click', () => editInstallment());
  accountsHost?.addEventListener('click', (event) => {
    const row = event.target.closest('[data-account-edit]');
    const account = row ? byId('account', row.dataset.accountEdit) : null;
    if (account) editAccount(account);
  });
  installmentsHost?.addEventListener('click', (event) => {
    const edit = event.target.closest('[data-installment-edit]');
    const pay = event.target.closest('[data-installment-pay]');
    const plan = byId('installment', (edit ?? pay)?.dataset[edit ? 'installmentEdit' : 'installmentPay']);
    if (plan && edit) editInstallment(plan);
    else if (plan) openPayment(plan);
  });

  return {
    render(list) {
      // The sections follow the items only: the tab's redraws for another month or filter
      // pass the same list and cost nothing here.
      const next = Array.isArray(list) ? list : [];
      if (next === items && written.size > 0) return;
      items = next;
      fill(accountsHost, accountsMarkup(items));
      fill(installmentsHost, installmentsMarkup(items));
    },
  };
}
