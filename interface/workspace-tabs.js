// The workspace tab strip: which tab and panel are shown, the strip's clicks
// and keys, its paging on phones, and the registry through which each tab's
// module plugs in.
//
// A tab's module registers one entry; the strip keeps none of a tab's state.
//   {
//     name,           the tab: button `tab-<name>` carrying data-tab, panel `panel-<name>`
//     kinds,          item kinds whose saved items are revealed on this tab (optional)
//     reads,          item kinds `render` draws the panel from, when they are all it needs: the
//                     page's first screen then reads only these before the whole list (optional)
//     render(items),  draws the panel from the page's item list (optional)
//     reveal(item),   puts a saved item's day or month in view before the tab is selected (optional)
//     resetTime(),    returns to today after a new day or a change of time zone (optional)
//     shown(),        the tab was just selected (optional)
//   }
// An item of a kind no entry claims is revealed on the first entry registered.
// A tab without an entry can still be selected; its panel stays as the page has it.
import { updateDeadlines } from './deadline.js';
import { smoothScroll, tabKeyTarget, transitionMainView } from './ui.js';

// Dispatched on the document at every selection, also of the tab already shown; detail { name }.
export const TAB_EVENT = 'pilvo:tab';
// Up to this viewport width the strip shows three tabs per page and pages to the selected one.
const PHONE_WIDTH = 700;
const TABS_PER_PAGE = 3;

export function createWorkspaceTabs({ doc = document, win = window } = {}) {
  const root = doc.documentElement;
  const strip = doc.querySelector('.tabs');
  const entries = [];

  const tabButtons = () => [...doc.querySelectorAll('[data-tab]')];
  const visibleStripTabs = () => (strip ? [...strip.querySelectorAll('[data-tab]')] : [])
    .filter((tab) => !tab.hidden && tab.getClientRects().length > 0);
  const panelOf = (name) => doc.getElementById(`panel-${name}`);

  function announce(name, panel) {
    doc.dispatchEvent(new CustomEvent(TAB_EVENT, { detail: { name } }));
    if (panel) updateDeadlines(panel);
  }

  function bringIntoView(button) {
    if (!strip || !strip.contains(button) || strip.getClientRects().length === 0) return;
    if (win.innerWidth <= PHONE_WIDTH) {
      const index = visibleStripTabs().indexOf(button);
      if (index < 0) return;
      const left = Math.floor(index / TABS_PER_PAGE) * strip.clientWidth;
      strip.scrollTo({ left, behavior: smoothScroll() ? 'smooth' : 'auto' });
    } else if (strip.scrollWidth - strip.clientWidth > 2) {
      // Only the strip scrolls, to the nearer edge: the page itself stays where it is.
      const shown = strip.getBoundingClientRect();
      const { left, right } = button.getBoundingClientRect();
      if (left < shown.left) strip.scrollBy({ left: left - shown.left });
      else if (right > shown.right) strip.scrollBy({ left: right - shown.right });
    }
  }

  // A tab whose button is hidden (a menu the user removed) can still be selected this way.
  function selectTab(name, { focus = false } = {}) {
    const button = tabButtons().find((tab) => tab.dataset.tab === name);
    if (!button) return;
    const panel = panelOf(name);
    if (root.dataset.activeTab === name && panel && !panel.hidden) {
      if (focus) button.focus();
      announce(name, panel);
      return;
    }
    root.dataset.activeTab = name;
    for (const tab of tabButtons()) {
      const selected = tab.dataset.tab === name;
      tab.setAttribute('aria-selected', String(selected));
      tab.tabIndex = selected ? 0 : -1;
      const own = panelOf(tab.dataset.tab);
      if (own) own.hidden = !selected;
    }
    bringIntoView(button);
    if (focus) button.focus({ preventScroll: true });
    entries.find((entry) => entry.name === name)?.shown?.();
    announce(name, panel);
  }

  function revealItem(item) {
    if (!item) return;
    const entry = entries.find((candidate) => candidate.kinds?.includes(item.kind)) ?? entries[0];
    if (!entry) return;
    entry.reveal?.(item);
    selectTab(entry.name);
  }

  function wireStrip() {
    if (!strip) return;
    strip.addEventListener('click', (event) => {
      const tab = event.target.closest('[data-tab]');
      if (tab) transitionMainView(tab.dataset.tab, () => selectTab(tab.dataset.tab));
    });
    strip.addEventListener('keydown', (event) => {
      const tabs = visibleStripTabs();
      const index = tabs.indexOf(event.target.closest('[data-tab]'));
      const target = index < 0 ? null : tabKeyTarget(event.key, index, tabs.length);
      if (target === null) return;
      event.preventDefault();
      const next = tabs[target].dataset.tab;
      transitionMainView(next, () => selectTab(next, { focus: true }));
    });
  }

  wireStrip();

  return {
    register(entry) {
      entries.push(entry);
    },
    selectTab,
    revealItem,
    render(items) {
      for (const entry of entries) entry.render?.(items);
    },
    // The kinds the tab on screen draws from, or null when it needs the whole list.
    shownReads() {
      return entries.find((entry) => entry.name === root.dataset.activeTab)?.reads ?? null;
    },
    // Draws only the tab on screen, from `items` of the kinds it reads.
    renderShown(items) {
      entries.find((entry) => entry.name === root.dataset.activeTab)?.render?.(items);
    },
    resetTime() {
      for (const entry of entries) entry.resetTime?.();
    },
    // The tab the page starts on: the one its markup marks as selected.
    selectInitial() {
      const first = tabButtons().find((tab) => tab.getAttribute('aria-selected') === 'true')?.dataset.tab;
      selectTab(first ?? entries[0]?.name);
    },
  };
}
