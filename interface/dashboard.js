// The workspace below the conversation: the tab strip with its panels (through
// the tab registry of workspace-tabs), the shared form dialog, bringing a saved
// item into view, the header date, the schedule tab as the first tab, the
// finance tab with its statement import, the goals tab and the shopping tab.
import { newestCreatedFirst } from './db.js';
import { initializeFinanceAccounts } from './finance-accounts.js';
import { FINANCE_CHOICES_EVENT } from './finance-choice-manager.js';
import { initializeFinanceTab } from './finance-tab.js';
import { initializeGoalsTab } from './goals-tab.js';
import { initializeScheduleTab } from './schedule-tab.js';
import { initializeShoppingTab } from './shopping-tab.js';
import { initializeStatementImport } from './statement-import.js';
import { wallNow } from './time-zone.js';
import { createFormDialog } from './ui.js';
import { createWorkspaceTabs } from './workspace-tabs.js';

export { financeRatioChart } from './finance-composition.js';
export { dayLabel, monthLabel, number } from './formats.js';
export { pastDates } from './schedule-agenda.js';
export { activityIconOptions, activityOptions } from './schedule-editor.js';

// Dispatched on the document after every render; detail: the item list rendered.
export const RECORDS_EVENT = 'pilvo:records';

const HEADER_DATE_FORMAT = new Intl.DateTimeFormat('id-ID', { day: 'numeric', month: 'short', year: 'numeric' });

// Tabs whose modules are still to come keep the panels the page gives them; saved items of
// their kinds are already brought into view on them.
const WAITING_TABS = Object.freeze([
  { name: 'cycle' },
  { name: 'more' },
]);

export function initializeDashboard({ refresh = async () => {}, notify = () => {}, doc = document } = {}) {
  const openForm = createFormDialog();
  const tabs = createWorkspaceTabs({ doc });
  const schedule = initializeScheduleTab({ tabs, openForm, refresh, notify, doc });
  const accounts = initializeFinanceAccounts({ openForm, refresh, notify, doc });
  initializeFinanceTab({ tabs, openForm, refresh, notify, accounts, doc });
  initializeGoalsTab({ tabs, openForm, refresh, notify, doc });
  initializeShoppingTab({ tabs, openForm, refresh, notify, doc });
  initializeStatementImport({ refresh, notify, doc });
  for (const entry of WAITING_TABS) tabs.register(entry);

  function writeHeaderDate() {
    const header = doc.getElementById('headerDate');
    if (header) header.textContent = HEADER_DATE_FORMAT.format(wallNow());
  }

  doc.getElementById('openCalendar')?.addEventListener('click', schedule.openToday);
  // A category or store list changed: every view re-reads the items.
  doc.addEventListener(FINANCE_CHOICES_EVENT, () => {
    refresh()?.catch?.(() => {});
  });
  writeHeaderDate();
  tabs.selectInitial();

  return {
    // The tab registry, for the tabs whose modules start beside the workspace (the to-do list).
    tabs,
    selectTab: tabs.selectTab,
    revealItem: tabs.revealItem,
    openForm,
    openDay: schedule.openDay,
    openHistory: schedule.openHistory,
    editSchedule: schedule.editSchedule,
    resetTime() {
      tabs.resetTime();
      writeHeaderDate();
    },
    render(items) {
      const list = Array.isArray(items) ? items : [];
      tabs.render(list);
      doc.dispatchEvent(new CustomEvent(RECORDS_EVENT, { detail: list }));
    },
    // The first screen: when the tab on screen draws from a few kinds, only those are read
    // (`readKind(kind)` gives one kind's items, newest first) and only that tab is drawn;
    // false when it needs the whole list, which `render` then brings.
    async renderFirstScreen(readKind) {
      const kinds = tabs.shownReads();
      if (!kinds) return false;
      const lists = await Promise.all(kinds.map((kind) => readKind(kind)));
      tabs.renderShown(lists.length === 1 ? lists[0] : lists.flat().sort(newestCreatedFirst));
      return true;
    },
  };
}
