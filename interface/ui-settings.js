// The settings dialog: its tabs and the controls that open it.
import { createDialog, firstControl } from './ui-dialogs.js';
import { tabKeyTarget } from './ui-tablist.js';

export function initializeSettings() {
  const dialog = document.getElementById('settingsDialog');
  if (!dialog) return { open() {}, close() {}, openTab() {} };
  const control = createDialog(dialog);
  const tabs = [...dialog.querySelectorAll('.settings-tabs [role="tab"]')];
  const body = dialog.querySelector('.settings-body');
  const nameOf = (tab) => tab.id.replace('settings-tab-', '');

  function show(name) {
    const chosen = tabs.find((tab) => nameOf(tab) === name);
    if (!chosen) return null;
    for (const tab of tabs) {
      const selected = tab === chosen;
      tab.setAttribute('aria-selected', String(selected));
      tab.tabIndex = selected ? 0 : -1;
      const panel = document.getElementById(`settings-panel-${nameOf(tab)}`);
      if (panel) panel.hidden = !selected;
    }
    if (body) body.scrollTop = 0;
    return document.getElementById(`settings-panel-${name}`);
  }

  tabs.forEach((tab, index) => {
    tab.addEventListener('click', () => show(nameOf(tab)));
    tab.addEventListener('keydown', (event) => {
      const target = tabKeyTarget(event.key, index, tabs.length);
      if (target === null) return;
      event.preventDefault();
      const next = tabs[target];
      show(nameOf(next));
      next.focus();
    });
  });

  function open() {
    control.open(tabs.find((tab) => tab.getAttribute('aria-selected') === 'true'));
  }

  function openTab(name, focusTarget = null) {
    const panel = show(name);
    if (!panel) return;
    const first = () => focusTarget ?? firstControl(panel);
    if (dialog.open) first()?.focus();
    else control.open(first);
  }

  document.getElementById('openSettings')?.addEventListener('click', open);
  document.getElementById('speechHelp')?.addEventListener('click', () => {
    openTab('voice', document.getElementById('microphoneHeading'));
  });
  // Surfaces that take over the screen close the dialog before their own handler runs.
  for (const id of ['fullscreenRobot', 'speechFallback']) {
    document.getElementById(id)?.addEventListener('click', () => control.close(), true);
  }
  return { open, close: control.close, openTab };
}
