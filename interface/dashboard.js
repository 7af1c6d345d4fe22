// The workspace below the conversation: the tab strip with its panels (through
// the tab registry of workspace-tabs), the shared form dialog, bringing a saved
// item into view, the header date, the schedule tab as the first tab, the
// finance tab and its statement import.
import { initializeFinanceTab } from './finance-tab.js';
import { initializeScheduleTab } from './schedule-tab.js';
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
// Heard on the document: a category or store list changed. The form pickers will send it.
const FINANCE_CHOICES_EVENT = 'pilvo:finance-choices-changed';

const HEADER_DATE_FORMAT = new Intl.DateTimeFormat('id-ID', { day: 'numeric', month: 'short', year: 'numeric' });

// Tabs whose modules are still to come keep the panels the page gives them; saved items of
// their kinds are already brought into view on them.
const WAITING_TABS = Object.freeze([
  { name: 'todo' },
  { name: 'goals', kinds: ['goal'] },
  { name: 'alarms', kinds: ['alarm'] },
  { name: 'cycle' },
  { name: 'more' },
]);

export function initializeDashboard({ refresh = async () => {}, notify = () => {}, doc = document } = {}) {
  const openForm = createFormDialog();
  const tabs = createWorkspaceTabs({ doc });
  const schedule = initializeScheduleTab({ tabs, openForm, refresh, notify, doc });
  initializeFinanceTab({ tabs, openForm, refresh, notify, doc });
  initializeStatementImport({ refresh, notify, doc });
  for (const entry of WAITING_TABS) tabs.register(entry);

  function writeHeaderDate() {
    const header = doc.getElementById('headerDate');
    if (header) header.textContent = HEADER_DATE_FORMAT.format(wallNow());
  }

  doc.getElementById('openCalendar')?.addEventListener('click', schedule.openToday);
  doc.addEventListener(FINANCE_CHOICES_EVENT, () => {
    refresh()?.catch?.(() => {});
  });
  writeHeaderDate();
  tabs.selectInitial();

  return {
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
  };
}
