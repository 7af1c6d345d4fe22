// The interface kit every screen module uses: text escaping, the icon set and
// icon bank, row actions, empty states, form fields, the task panel, dialogs
// (the shared form dialog and the details dialog), the settings dialog, scroll
// following, the motion rules and changes of the main view. Each concern lives
// in its own ui-* module; screen modules import them from here.
export { escapeHtml } from './ui-escape.js';
export { createScrollRegion } from './ui-scroll.js';
export { hydrateIcons, icon, iconBank } from './ui-icons.js';
export { emptyState, iconAction, inputField, selectField } from './ui-markup.js';
export { createTaskPanel } from './ui-task-panel.js';
export { MOTION_KEY, animateEnter, animateViewChange, initializeMotion, smoothScroll } from './ui-motion.js';
export { transitionMainView } from './ui-view-transition.js';
export { DETAIL_TEXT, DIALOG_CLOSE_EVENT, confirmDetails, createDialog, createFormDialog, showDetails } from './ui-dialogs.js';
export { initializeSettings } from './ui-settings.js';
export { tabKeyTarget } from './ui-tablist.js';
