// Entry module of the main page: brings the interface up in a fixed order.
// Each step awaits the one before; modules still to come join at their place.
import { initializeAlarms } from './alarms.js';
import { initializeAssistant } from './assistant.js';
import { initializeAttachments } from './attachments.js';
import { buildContext } from './assistant-context.js';
import { initializeAccount } from './account.js';
import { initializeAccountPin } from './account-pin.js';
import { initializeAppLock } from './app-lock.js';
import { initializeChatAttachments } from './chat-attachments.js';
import { CLOUD_EVENT, cloudState, initializeCloud, startCloudUpdates } from './cloud.js';
import { initializeCommandForm } from './command-form.js';
import { createCommandPipeline } from './command-pipeline.js';
import { configureConnection } from './connection-indicator.js';
import { initializeDashboard } from './dashboard.js';
import { listItems, listItemsOfKind } from './db.js';
import { initializeDeadlines } from './deadline.js';
import { initializeDraftFlow } from './draft-flow.js';
import { onLockChange } from './lock-state.js';
import { configureGreeting } from './greeting.js';
import { createItemRefresh } from './item-refresh.js';
import { markReady, POPUP_EVENT, READY_FLAGS } from './mobile-host.js';
import { initializeNotifications } from './notifications.js';
import { initializeProactive } from './proactive.js';
import { createReminderPass, REMINDER_PERIOD_MS } from './reminder-pass.js';
import { initializeReminderSettings } from './reminder-settings.js';
import { createRobot } from './robot.js';
import { createDeadlineReminder, initializeRobotDeadlines, OVERDUE_PERIOD_MS } from './robot-deadline.js';
import { initializeSpeech } from './speech.js';
import { dateKey } from './summary.js';
import { TIME_ZONE_EVENT } from './time-zone.js';
import { initializeTodo } from './todo.js';
import { initializeToast } from './toast.js';
import { isNetworkFailure } from './user-error.js';
import { hydrateIcons, initializeMotion, initializeSettings } from './ui.js';

const ELEMENT_IDS = [
  'statusButton', 'connectionDot', 'connectionText', 'heroTitle', 'micButton', 'micLabel', 'speechFeedback',
  'speechStatus', 'speechFallback', 'speechNotice', 'speechSummary', 'speechHelp', 'commandForm', 'commandInput',
  'draftSection', 'draftTitle', 'draftType', 'draftDetails', 'draftWarning', 'cancelDraft', 'saveDraft',
  'notificationButton', 'toast',
];
const GREETING_PERIOD_MS = 60_000;
const RESUME_DELAY_MS = 50;
const TEXT = {
  storeUnavailable: 'Penyimpanan lokal tidak dapat dibuka',
  accountUnavailable: 'Data akun belum dapat ditampilkan. Coba buka ulang.',
  syncPending: 'Data akun belum tersinkron. Catatan di perangkat ini tetap aman.',
};

const elements = Object.fromEntries(ELEMENT_IDS.map((id) => [id, document.getElementById(id)]));
const showToast = initializeToast(elements.toast);
hydrateIcons();
// Views render from this list; it is re-read after every save and on every resume.
let dashboard = null;
let robotDeadlines = null;
let attachmentInput = null;
const { refresh, getItems } = createItemRefresh({
  read: listItems,
  publish: async (items) => {
    dashboard?.render(items);
    robotDeadlines?.update();
    await attachmentInput?.revealPending();
  },
});

// 1. Cloud settings and connection state.
await initializeCloud();

// 2. The account PIN decides for an account signed in at start; not waited for.
initializeAccountPin();

// 3. The device lock holds start-up until it is opened, unless an account is signed in.
await initializeAppLock({ skipWhenSignedIn: Boolean(cloudState.session?.user?.id) });

// 4. A page nudged sideways (a wide word, a zoom) always comes back to its left edge.
const keepLeftEdge = () => {
  if (window.scrollX !== 0) window.scrollTo({ left: 0, top: window.scrollY, behavior: 'instant' });
};
keepLeftEdge();
window.addEventListener('pageshow', keepLeftEdge);
requestAnimationFrame(keepLeftEdge);

// 6. The workspace with its tabs and the shared form dialog, and the attachments its records carry.
dashboard = initializeDashboard({ refresh, notify: showToast });
initializeAttachments();

// 7. The to-do list, a tab of the workspace.
initializeTodo({ tabs: dashboard.tabs, openForm: dashboard.openForm, refresh, notify: showToast });

// 8. The settings dialog, and 9. the account screen in it.
const settings = initializeSettings();
initializeAccount({ settings, refresh, notify: showToast, button: elements.statusButton });

// 10. The reminder settings in the settings dialog, and 11. notification permission.
initializeReminderSettings();
initializeNotifications({
  button: elements.notificationButton,
  status: document.getElementById('notificationStatus'),
  notify: showToast,
});

// 12. The character on the home page, with the most urgent deadline on its badge.
const robot = createRobot();
robotDeadlines = initializeRobotDeadlines({ robot, getItems });

// 13. The assistant, with the draft card it clears on "Chat baru"; listening
// pauses while it thinks or speaks.
let assistant = null;
let speechInput = null;
let alarmManager = null;
const drafts = initializeDraftFlow({
  elements,
  input: elements.commandInput,
  notify: showToast,
  refresh,
  reply: (text) => assistant.reply(text),
  scrollToLatest: () => assistant.scrollToLatest(),
  revealItem: (item) => dashboard.revealItem(item),
  prepareAlarm: () => alarmManager.prepare(),
  getItems,
});
assistant = initializeAssistant({
  robot,
  getContext: (message) => buildContext(message, getItems()),
  beforePlay: () => speechInput?.pauseForSpeech(),
  onActivityChange: (busy) => speechInput?.setAssistantBusy(busy),
  onClear: () => drafts.reset(),
});

// 14. Alarms: the tab, the ringing dialog and the poll that claims due alarms.
alarmManager = initializeAlarms({
  openForm: dashboard.openForm, refresh, notify: showToast, assistant, robot, tabs: dashboard.tabs,
});

// 17. Files dropped into the conversation.
attachmentInput = initializeChatAttachments({ openForm: dashboard.openForm, refresh, assistant, dashboard, notify: showToast });

// A command waits for the whole item list, which the assistant's context and the drafts read.
let wholeListRead = Promise.resolve();
const runPipeline = createCommandPipeline({ assistant, drafts, alarmManager: () => alarmManager, attachments: attachmentInput });
const processCommand = (command) => wholeListRead.then(() => runPipeline(command));
// Nothing is answered behind a lock: a lock that comes up cuts the answer off.
onLockChange((locked) => {
  if (locked) assistant.stop();
});
initializeCommandForm({
  form: elements.commandForm,
  input: elements.commandInput,
  sendButton: document.getElementById('sendButton'),
  notify: showToast,
  assistant,
  processCommand,
  prepareAlarm: () => alarmManager.prepare(),
});

// 18. A new time zone moves the greeting and every day boundary.
let shownDay = dateKey();
document.addEventListener(TIME_ZONE_EVENT, () => {
  dashboard.resetTime();
  configureGreeting(elements.heroTitle);
  shownDay = dateKey();
  refresh().catch(() => {});
});

// 19. Greeting, motion preference, countdown bars and connection indicator.
configureGreeting(elements.heroTitle);
initializeMotion();
initializeDeadlines();
configureConnection({
  dot: elements.connectionDot,
  text: elements.connectionText,
  footerStorage: document.getElementById('footerStorage'),
  uploadStatus: document.getElementById('uploadStatus'),
  cloudState,
});

// 20. Speech input hands what it hears to the command pipeline.
speechInput = initializeSpeech({ elements, robot, assistant, onCommand: processCommand });

// 21. Goal prompts and a greeting after a quiet spell.
initializeProactive({
  assistant, robot, alarmManager, getSpeech: () => speechInput, input: elements.commandInput, getItems,
});

// 22. First read. The tab on screen draws from the kinds it reads, by index, so the page is
// ready whatever else is stored; the whole list that every other view, pass and the assistant
// read follows at once after ready. A tab that needs the whole list waits for it, as before.
const readAll = () => refresh().catch(() => showToast(TEXT.storeUnavailable));
const firstScreen = await dashboard.renderFirstScreen(listItemsOfKind).catch(() => false);
if (!firstScreen) await readAll();

// 23. Account data changes and sync warnings (the first failure after a good sync only).
// A browser's own words for a lost connection are not shown: the general warning says it.
let syncWarningArmed = true;
window.addEventListener(CLOUD_EVENT, (event) => {
  const { state, changed, error } = event.detail ?? {};
  if ((state === 'updated' && changed > 0) || ['syncing', 'signed-out', 'synced', 'live'].includes(state)) {
    refresh().catch(() => showToast(TEXT.accountUnavailable));
  }
  if (state === 'sync-error' && syncWarningArmed) {
    syncWarningArmed = false;
    const message = typeof error === 'string' ? error : error?.message;
    showToast((!isNetworkFailure(error) && message) || TEXT.syncPending);
  }
  if (state === 'synced' || state === 'live') syncWarningArmed = true;
});

// 24.
markReady(READY_FLAGS.app);
if (firstScreen) wholeListRead = readAll();
startCloudUpdates();

// 25. Coming back to the page re-reads the items; a burst of triggers reads once.
let resumeTimer = 0;
const refreshSoon = () => {
  if (document.hidden) return;
  clearTimeout(resumeTimer);
  resumeTimer = setTimeout(() => {
    if (!document.hidden) refresh().catch(() => {});
  }, RESUME_DELAY_MS);
};
window.addEventListener('focus', refreshSoon);
document.addEventListener('visibilitychange', refreshSoon);
window.addEventListener(POPUP_EVENT, (event) => {
  if (event.detail?.active === false) refreshSoon();
});

// 27. Schedule reminders, the greeting and the day roll-over.
const checkReminders = createReminderPass({
  getItems, refresh, assistant, input: elements.commandInput, alarmActive: () => alarmManager.active, robotState: () => robot.state,
});
setInterval(() => {
  checkReminders().catch(() => {});
}, REMINDER_PERIOD_MS);
const announceOverdue = createDeadlineReminder({
  getItems, assistant, robot, alarmActive: () => alarmManager.active, listening: () => speechInput.listening, input: elements.commandInput,
});
setInterval(() => {
  announceOverdue().catch(() => {});
}, OVERDUE_PERIOD_MS);
setInterval(() => {
  configureGreeting(elements.heroTitle);
  const today = dateKey();
  if (today !== shownDay) {
    shownDay = today;
    dashboard.resetTime();
    refresh().catch(() => {});
  }
}, GREETING_PERIOD_MS);
