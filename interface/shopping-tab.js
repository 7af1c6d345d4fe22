// The shopping tab: the open plans and the finished trips as plain lists, one
// plan with its items and budget, and the plans and trips that their schedules
// open. It registers itself in the workspace tab registry; the shopping store
// is started the first time the tab is used, and again for another account.
import { currentOwner } from './db.js';
import { formatIdr } from './formats.js';
import { OPEN_SHOPPING_EVENT, OPEN_SHOPPING_HISTORY_EVENT } from './schedule-tab.js';
import { createShoppingForms } from './shopping-forms.js';
import { HISTORY_KIND, ITEM_KIND, PLAN_KIND, isBought, planOf, shoppingOf } from './shopping-records.js';
import {
  completeShoppingPlan, initializeShoppingStore, removeShoppingEntry, removeShoppingPlan, saveShoppingEntry,
} from './shopping-store.js';
import { historyDateText, historyDetailsMarkup, historyMarkup, planMarkup, plansMarkup } from './shopping-view.js';
import { DETAIL_TEXT, animateViewChange, confirmDetails, icon, showDetails, tabKeyTarget } from './ui.js';
import { messageForUser, refusal } from './user-error.js';

const TEXT = Object.freeze({
  title: 'Daftar belanja',
  lead: 'Rencana, barang, dan riwayat belanjamu.',
  newPlan: 'Rencana baru',
  views: 'Tampilan belanja',
  active: 'Aktif',
  history: 'Riwayat',
  loadFailed: 'Belanja belum berhasil dimuat.',
  completed: (amount) => `Belanja selesai · ${amount} masuk ke Keuangan.`,
  confirmPlan: 'Hapus rencana?',
  confirmPlanHelp: 'Barang dan jadwal rencana ini akan dihapus. Riwayat belanja tetap tersimpan.',
  removePlan: 'Hapus rencana',
  planRemoved: 'Rencana dihapus.',
  confirmItem: 'Hapus barang?',
  removeItem: 'Hapus barang',
  showPlan: 'Lihat rencana',
  makeMonthly: 'Jadikan bulanan',
});

// Dispatched on the document by a plan's "Unggah struk"; detail { planId }. The chat
// attachments open the photo chooser for that plan.
export const SHOPPING_RECEIPT_EVENT = 'pilvo:shopping-receipt';

const VIEWS = ['active', 'history'];
const TAB = 'shopping';

function panelSkeleton() {
  const view = (name, label) => `<button id="shoppingView-${name}" type="button" role="tab" data-shopping-view="${name}"`
    + ` aria-controls="shoppingBody" aria-selected="false" tabindex="-1">${label}<span class="shopping-view-count" data-view-count="${name}"></span></button>`;
  return '<header class="panel-header"><div class="panel-heading">'
    + `<h3 class="panel-title">${TEXT.title}</h3><p class="panel-lead">${TEXT.lead}</p></div>`
    + `<button id="addShoppingPlan" class="primary-button with-icon" type="button">${icon('plus')}${TEXT.newPlan}</button></header>`
    + `<div class="filter-group shopping-views" role="tablist" aria-label="${TEXT.views}">${view('active', TEXT.active)}${view('history', TEXT.history)}</div>`
    + '<p id="shoppingStatus" class="shopping-status-line" role="status" hidden></p>'
    + '<div id="shoppingBody" class="shopping-body" role="tabpanel" tabindex="-1"></div>';
}

// `tabs` is the workspace tab registry this tab joins; `openForm` the shared form dialog.
export function initializeShoppingTab({ tabs, openForm, refresh, notify, doc = document }) {
  const panel = doc.getElementById(`panel-${TAB}`);
  if (!panel) return null;
  panel.innerHTML = panelSkeleton();
  const body = doc.getElementById('shoppingBody');
  const status = doc.getElementById('shoppingStatus');
  const state = { items: [], view: 'active', planId: null, preparedFor: undefined, prepared: null };
  let written = '';

  const shopping = () => shoppingOf(state.items);
  const shownPlan = () => (state.planId ? planOf(state.items, state.planId) : null);

  function showStatus(text) {
    status.textContent = text;
    status.hidden = !text;
  }

  // The store is started once per account, when the tab is first used for it: the
  // conversion of older lists and the schedule repair wait until shopping is wanted.
  // Every write waits for the start, which rejects with the tab's load failure when it
  // failed; a failed start is forgotten, so the next use of the tab tries it again.
  function prepare() {
    const owner = currentOwner();
    if (state.prepared && state.preparedFor === owner) return state.prepared;
    state.preparedFor = owner;
    showStatus('');
    const start = initializeShoppingStore({ items: state.items }).then(
      // The start stands even when what it wrote cannot be read in yet.
      (changed) => (changed ? refresh().catch(() => showStatus(TEXT.loadFailed)) : undefined),
      () => {
        if (state.prepared === start) state.prepared = null;
        showStatus(TEXT.loadFailed);
        throw refusal(TEXT.loadFailed);
      },
    );
    state.prepared = start;
    return start;
  }

  // Starts the store without waiting; a failure is on the status line.
  const startStore = () => {
    prepare().catch(() => {});
  };

  // --- drawing -----------------------------------------------------------------------

  function renderViews({ plans, history }) {
    for (const button of panel.querySelectorAll('[data-shopping-view]')) {
      const selected = button.dataset.shoppingView === state.view;
      button.setAttribute('aria-selected', String(selected));
      button.tabIndex = selected ? 0 : -1;
    }
    const counts = { active: plans.length, history: history.length };
    for (const count of panel.querySelectorAll('[data-view-count]')) {
      const value = counts[count.dataset.viewCount];
      count.textContent = value > 0 ? String(value) : '';
    }
    body.setAttribute('aria-labelledby', `shoppingView-${state.view}`);
  }

  function render() {
    if (panel.hidden) return;
    const data = shopping();
    // A plan completed or removed elsewhere gives way to the first open plan.
    if (state.planId && !shownPlan()) state.planId = data.plans[0]?.id ?? null;
    renderViews(data);
    const plan = shownPlan();
    const markup = state.view === 'history' ? historyMarkup(data.history)
      : plan ? planMarkup(plan, state.items) : plansMarkup(data.plans, data.items);
    if (markup !== written) {
      written = markup;
      body.innerHTML = markup;
    }
  }

  function show(changes) {
    Object.assign(state, changes);
    render();
    animateViewChange(body);
  }

  const forms = createShoppingForms({
    openForm,
    refresh,
    notify,
    ready: prepare,
    showPlan: (id) => Object.assign(state, { view: 'active', planId: id }),
  });

  // --- actions ---------------------------------------------------------------------

  // A store refusal keeps the view as it is and shows its sentence.
  async function attempt(button, action) {
    if (button) button.disabled = true;
    try {
      await prepare();
      await action();
    } catch (error) {
      notify(messageForUser(error, DETAIL_TEXT.failed));
    } finally {
      if (button?.isConnected) button.disabled = false;
    }
  }

  async function complete(button, plan) {
    await attempt(button, async () => {
      const entry = await completeShoppingPlan(plan.id);
      Object.assign(state, { view: 'history', planId: null });
      await refresh();
      doc.getElementById('shoppingView-history')?.focus();
      notify(TEXT.completed(formatIdr(entry.amountIdr)));
    });
  }

  function openHistory(id) {
    const { plans, history } = shopping();
    const entry = history.find((candidate) => candidate.id === id);
    if (!entry) return;
    const open = plans.find((plan) => (entry.seriesId && plan.seriesId === entry.seriesId) || plan.id === entry.nextPlanId);
    showDetails({
      title: entry.title ?? '',
      subtitle: historyDateText(entry),
      content: historyDetailsMarkup(entry),
      actions: [open
        ? { label: TEXT.showPlan, primary: true, run: () => show({ view: 'active', planId: open.id }) }
        : { label: TEXT.makeMonthly, primary: true, run: () => forms.makeMonthly(entry) }],
    });
  }

  function onItemClick(target, plan) {
    const item = (attribute) => {
      const id = target.closest(`[${attribute}]`)?.getAttribute(attribute);
      return id ? state.items.find((candidate) => candidate.kind === ITEM_KIND && candidate.id === id) ?? null : null;
    };
    const toggled = item('data-toggle-item');
    if (toggled) {
      // Ticking asks for the price paid; unticking puts the item back on the list.
      if (!isBought(toggled)) forms.setPrice(plan, toggled);
      else attempt(target.closest('button'), async () => {
        await saveShoppingEntry(plan.id, { status: 'pending' }, toggled.id);
        await refresh();
      });
      return true;
    }
    const priced = item('data-price-item');
    if (priced) {
      forms.setPrice(plan, priced);
      return true;
    }
    const edited = item('data-edit-item');
    if (edited) {
      forms.editItem(plan, edited);
      return true;
    }
    const removed = item('data-remove-item');
    if (removed) {
      confirmDetails({
        title: TEXT.confirmItem,
        subtitle: removed.title ?? '',
        action: TEXT.removeItem,
        run: async () => {
          await prepare();
          await removeShoppingEntry(plan.id, removed.id);
          await refresh();
        },
      });
      return true;
    }
    return false;
  }

  function onPlanClick(target, plan) {
    if (target.closest('[data-show-plans]')) show({ planId: null });
    else if (target.closest('[data-edit-plan]')) forms.editPlan(plan);
    else if (target.closest('[data-add-item]')) forms.editItem(plan);
    else if (target.closest('[data-complete-plan]')) complete(target.closest('button'), plan);
    else if (target.closest('[data-shopping-upload]')) doc.dispatchEvent(new CustomEvent(SHOPPING_RECEIPT_EVENT, { detail: { planId: plan.id } }));
    else if (target.closest('[data-remove-plan]')) {
      confirmDetails({
        title: TEXT.confirmPlan,
        subtitle: plan.title ?? '',
        help: TEXT.confirmPlanHelp,
        action: TEXT.removePlan,
        run: async () => {
          await prepare();
          await removeShoppingPlan(plan.id);
          state.planId = null;
          await refresh();
          notify(TEXT.planRemoved);
        },
      });
    } else onItemClick(target, plan);
  }

  function onPanelClick(event) {
    const { target } = event;
    const view = target.closest('[data-shopping-view]');
    if (view) {
      if (VIEWS.includes(view.dataset.shoppingView)) show({ view: view.dataset.shoppingView });
      return;
    }
    if (target.closest('#addShoppingPlan')) {
      forms.editPlan();
      return;
    }
    const card = target.closest('[data-open-plan]');
    if (card) {
      show({ planId: card.dataset.openPlan });
      return;
    }
    const entry = target.closest('[data-open-history]');
    if (entry) {
      openHistory(entry.dataset.openHistory);
      return;
    }
    const plan = shownPlan();
    if (plan && target.closest('.shopping-plan')) onPlanClick(target, plan);
  }

  function onViewKey(event) {
    const views = [...panel.querySelectorAll('[data-shopping-view]')];
    const index = views.indexOf(event.target.closest('[data-shopping-view]'));
    const next = index < 0 ? null : tabKeyTarget(event.key, index, views.length);
    if (next === null) return;
    event.preventDefault();
    show({ view: views[next].dataset.shoppingView });
    views[next].focus();
  }

  // Opened from a schedule: the plan or the finished trip, once the store has started.
  async function open(changes, then = () => {}) {
    Object.assign(state, changes);
    // A failed start is on the status line; the tab opens all the same.
    await prepare().catch(() => {});
    await refresh().catch(() => {});
    tabs.selectTab(TAB);
    then();
  }

  panel.addEventListener('click', onPanelClick);
  panel.querySelector('.shopping-views').addEventListener('keydown', onViewKey);
  doc.addEventListener(OPEN_SHOPPING_EVENT, (event) => {
    const id = event.detail?.id;
    if (id) open({ view: 'active', planId: id });
  });
  doc.addEventListener(OPEN_SHOPPING_HISTORY_EVENT, (event) => {
    const id = event.detail?.id;
    if (id) open({ view: 'history', planId: null }, () => openHistory(id));
  });

  tabs.register({
    name: TAB,
    kinds: [PLAN_KIND, ITEM_KIND, HISTORY_KIND],
    render(items) {
      state.items = items;
      if (panel.hidden) return;
      startStore();
      render();
    },
    reveal(item) {
      if (item.kind === HISTORY_KIND) Object.assign(state, { view: 'history', planId: null });
      else Object.assign(state, { view: 'active', planId: item.kind === PLAN_KIND ? item.id : item.shoppingPlanId ?? null });
    },
    shown() {
      startStore();
      render();
    },
  });

  return { prepare };
}
