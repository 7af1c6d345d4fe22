// The finance tab: one month of income and expenses with the account total,
// the month's totals, the report card (weekly cash flow or the category
// rings), the history with its filter and the category breakdown. It registers
// itself in the workspace tab registry and draws only while shown.
import { deleteItem } from './db.js';
import { cashFlowChart } from './charts.js';
import { isOpenAccount, totalAccountBalance } from './account-model.js';
import { TYPE_TITLES, categoryBreakdown, financeCompositionChart } from './finance-composition.js';
import { createFinanceEditor } from './finance-editor.js';
import { categoryTransactions, categoryTransactionsMarkup, historyMarkup } from './finance-history.js';
import { formatIdr, monthLabel, number } from './formats.js';
import { monthChoice } from './month-picker.js';
import { createPanelWriter } from './panel-writer.js';
import { financeSummary, monthKey } from './summary.js';
import { instantOf, wallNow } from './time-zone.js';
import { animateViewChange, confirmDetails, showDetails } from './ui.js';

const TEXT = Object.freeze({
  trendTitle: 'Arus kas',
  compositionTitle: 'Komposisi keuangan',
  trendPeriod: 'pemasukan dan pengeluaran per pekan',
  compositionPeriod: 'berdasarkan kategori',
  withAccounts: 'Bank, dompet & tunai',
  withoutAccounts: 'Tambahkan rekening',
  deleted: 'Transaksi dihapus.',
  deleteFailed: 'Transaksi belum berhasil dihapus.',
  confirmDelete: 'Hapus transaksi?',
  confirmDeleteHelp: 'Transaksi ini hilang dari riwayat dan semua ringkasan.',
  confirmDeleteAction: 'Hapus transaksi',
});

const FILTERS = ['all', 'income', 'expense'];
const CHART_VIEWS = ['trend', 'composition'];
const CATEGORY_TYPES = ['expense', 'income'];

// `tabs` is the workspace tab registry, `openForm` the shared form dialog. `accounts`, when
// given, draws the accounts and installments sections into `financeAccountsOverview` and
// `financeInstallmentsOverview` on every render of this tab (its `render(items)`).
export function initializeFinanceTab({ tabs, openForm, refresh, notify, accounts = null, doc = document }) {
  const $ = (id) => doc.getElementById(id);
  const panel = $('panel-finance');
  const state = {
    items: [],
    financeFilter: 'all',
    categoryType: 'expense',
    financeChartView: 'trend',
    highlightedFinanceId: null,
    // Set by a reveal: the row to bring into view once it is drawn.
    pendingFocusId: null,
  };
  const { write, setText, pressOnly } = createPanelWriter(doc);
  const monthControl = monthChoice($('financeMonth'), { onChange: () => renderFinance() });
  const shownMonth = monthControl.shown;

  // --- rendering -----------------------------------------------------------------

  function renderReport(month, report) {
    const trend = state.financeChartView === 'trend';
    setText('cashChartTitle', trend ? TEXT.trendTitle : TEXT.compositionTitle);
    setText('cashChartPeriod', `${monthLabel(month)} · ${trend ? TEXT.trendPeriod : TEXT.compositionPeriod}`);
    pressOnly($('financeChartViews'), 'data-chart-view', state.financeChartView);
    write($('cashChart'), trend ? cashFlowChart(report.weeks, formatIdr) : financeCompositionChart(report));
    setText('cashChartNote', '');
    const reports = $('financeReports');
    if (reports) reports.hidden = report.transactions.length === 0;
  }

  function renderCategories(report) {
    pressOnly($('financeCategoryFilters'), 'data-category-type', state.categoryType);
    return write($('categoryChart'), categoryBreakdown(report, state.categoryType));
  }

  function renderTotals(report) {
    const { items } = state;
    setText('totalAccountsBalance', formatIdr(totalAccountBalance(items)));
    setText('totalAccountsCaption', items.some(isOpenAccount) ? TEXT.withAccounts : TEXT.withoutAccounts);
    const incomeCount = report.transactions.filter((transaction) => transaction.type === 'income').length;
    setText('monthIncome', formatIdr(report.income));
    setText('monthExpense', formatIdr(report.expense));
    setText('monthBalance', formatIdr(report.balance));
    setText('incomeCaption', `${number(incomeCount)} transaksi masuk`);
    setText('expenseCaption', `${number(report.transactions.length - incomeCount)} transaksi keluar`);
    setText('financeCount', number(report.transactions.length));
  }

  function bringRevealedIntoView() {
    const id = state.pendingFocusId;
    const row = id ? [...($('financeList')?.querySelectorAll('[data-transaction-id]') ?? [])].find((element) => element.dataset.transactionId === id) : null;
    if (!row) return;
    state.pendingFocusId = null;
    if (doc.documentElement.hasAttribute('data-native-popup')) return;
    requestAnimationFrame(() => {
      row.scrollIntoView({ block: 'center' });
      row.focus({ preventScroll: true });
    });
  }

  function renderFinance() {
    if (!panel) return null;
    const month = shownMonth();
    const report = financeSummary(state.items, month);
    accounts?.render(state.items);
    renderTotals(report);
    renderReport(month, report);
    renderCategories(report);
    pressOnly($('financeFilters'), 'data-filter', state.financeFilter);
    write($('financeList'), historyMarkup(report.transactions, {
      filter: state.financeFilter,
      highlightedId: state.highlightedFinanceId,
    }));
    bringRevealedIntoView();
    return report;
  }

  // Draws now when the panel is shown; a hidden panel draws when it is selected.
  function renderIfShown() {
    if (panel && !panel.hidden) renderFinance();
  }

  // --- actions -------------------------------------------------------------------

  const editFinance = createFinanceEditor({
    openForm,
    refresh,
    notify,
    revealItem: (item) => tabs.revealItem(item),
    getItems: () => state.items,
    shownMonth,
    doc,
  });

  function openCategory(name, type) {
    const month = shownMonth();
    const transactions = categoryTransactions(financeSummary(state.items, month).transactions, type, name);
    showDetails({
      title: name,
      subtitle: `${TYPE_TITLES[type]} · ${monthLabel(month)} · ${number(transactions.length)} transaksi`,
      content: categoryTransactionsMarkup(transactions),
    });
  }

  // Deleting asks first; the row's button stays disabled while the deletion runs.
  function confirmDelete(transaction, button) {
    confirmDetails({
      title: TEXT.confirmDelete,
      subtitle: `${transaction.description ?? ''} · ${formatIdr(transaction.amountIdr)}`,
      help: TEXT.confirmDeleteHelp,
      action: TEXT.confirmDeleteAction,
      run: async () => {
        button.disabled = true;
        try {
          await deleteItem(transaction.id);
        } catch {
          button.disabled = false;
          notify(TEXT.deleteFailed);
          return;
        }
        // The item is gone; a view that fails to redraw now catches up on the next refresh.
        await refresh().catch(() => {});
        notify(TEXT.deleted);
      },
    });
  }

  function transactionOf(id) {
    return state.items.find((item) => item.id === id && item.kind === 'finance') ?? null;
  }

  function onPanelClick(event) {
    const target = event.target;
    const filter = target.closest('#financeFilters [data-filter]');
    if (filter) {
      const next = filter.dataset.filter;
      if (!FILTERS.includes(next) || next === state.financeFilter) return;
      state.financeFilter = next;
      renderFinance();
      animateViewChange($('financeList'));
      return;
    }
    const view = target.closest('#financeChartViews [data-chart-view]');
    if (view) {
      if (!CHART_VIEWS.includes(view.dataset.chartView)) return;
      state.financeChartView = view.dataset.chartView;
      renderFinance();
      return;
    }
    const categoryType = target.closest('#financeCategoryFilters [data-category-type]');
    if (categoryType) {
      if (!CATEGORY_TYPES.includes(categoryType.dataset.categoryType)) return;
      state.categoryType = categoryType.dataset.categoryType;
      if (renderCategories(financeSummary(state.items, shownMonth()))) animateViewChange($('categoryChart'));
      return;
    }
    const category = target.closest('#cashChart [data-finance-category], #categoryChart [data-finance-category]');
    if (category) {
      openCategory(category.dataset.financeCategory, category.dataset.financeCategoryType === 'income' ? 'income' : 'expense');
      return;
    }
    const edit = target.closest('[data-finance-edit]');
    if (edit) {
      const transaction = transactionOf(edit.dataset.financeEdit);
      if (transaction) editFinance(transaction);
      return;
    }
    const remove = target.closest('[data-finance-delete]');
    if (remove) {
      const transaction = transactionOf(remove.dataset.financeDelete);
      if (transaction) confirmDelete(transaction, remove);
      return;
    }
    if (target.closest('#addFinance')) editFinance();
  }

  function reveal(item) {
    state.highlightedFinanceId = item.id;
    state.pendingFocusId = item.id;
    state.financeFilter = 'all';
    const time = instantOf(item.occurredAt);
    if (!Number.isNaN(time)) monthControl.show(monthKey(wallNow(new Date(time))));
    // A hidden tab draws when the registry selects it next.
    renderIfShown();
  }

  panel?.addEventListener('click', onPanelClick);

  tabs.register({
    name: 'finance',
    kinds: ['finance'],
    render(items) {
      state.items = items;
      renderIfShown();
    },
    reveal,
    shown() {
      monthControl.refreshLabel();
      renderFinance();
    },
  });

  return { editFinance };
}
