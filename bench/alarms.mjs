// Main-thread time of the one-second alarm poll (the alarm module's own idle pass, on a
// detached copy of its panel) and of the ten-second reminder pass (schedule start
// reminders and the overdue announcement) with 20 000 items stored and a delivery ledger
// of two years' reminders (after its first delivery the overdue pass keeps the gap
// without walking the items), and of the deadline choice (the badge's, once per
// ten-second slot, and the first one on a list read anew), in Chromium with the page's own
// timers paused. Main-thread time is the renderer's task time (CDP Performance
// TaskDuration) over each call. Prints figures, asserts nothing.
import { launchBrowser, startServer } from '../tests/helpers/browser.mjs';
import { openSeededPage } from './seeded-page.mjs';

const COUNT = Number(process.env.ITEMS ?? 20000);
const RUNS = Number(process.env.RUNS ?? 30);
const LEDGER = Number(process.env.LEDGER ?? 8000);
const DAY = 86_400_000;

function drafts(now) {
  const list = [];
  for (let i = 0; i < COUNT; i += 1) {
    const at = new Date(now - (i % 730) * DAY + (i % 9) * 3_600_000).toISOString();
    const kind = i % 10;
    if (kind < 4) list.push({ type: 'reminder', title: `jadwal ${i}`, eventAt: at, remindAt: at, ...(i % 3 === 0 ? { completedOccurrences: [] } : {}) });
    else if (kind < 7) list.push({ type: 'expense', title: `belanja ${i}`, amountIdr: 25_000 + i, category: 'Makanan', occurredAt: at });
    else if (kind < 9) list.push({ type: 'todo', title: `tugas ${i}` });
    else list.push({ type: 'goal', title: `target ${i}`, month: at.slice(0, 7), dueDate: at.slice(0, 10), targetValue: 10, currentValue: 3, unit: 'kali' });
  }
  for (let i = 0; i < 20; i += 1) list.push({ type: 'alarm', title: `alarm ${i}`, ringAt: new Date(now + (i + 1) * 3_600_000).toISOString(), enabled: true, status: 'scheduled', recurrence: null });
  return list;
}

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], p95: sorted[Math.min(sorted.length - 1, Math.ceil(sorted.length * 0.95) - 1)] };
};

const [browser, server] = await Promise.all([launchBrowser(), startServer({ root: 'interface' })]);
try {
  const { context, page } = await openSeededPage(browser, server, drafts);
  // The page's own timers stop; the passes run only when called below.
  await page.clock.install();
  // Far enough ahead that a loaded machine cannot pass it before the pause arrives.
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 60_000);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const taskTime = async () => (await cdp.send('Performance.getMetrics')).metrics.find((metric) => metric.name === 'TaskDuration').value * 1000;
  await page.evaluate(async (ledgerSize) => {
    const [{ listItems }, { initializeAlarms }, { createReminderPass }, { createDeadlineReminder }, { claimReminder }] = await Promise.all([
      import('/db.js'), import('/alarms.js'), import('/reminder-pass.js'), import('/robot-deadline.js'), import('/reminder-settings.js'),
    ]);
    const { selectDeadlineAlert } = await import('/robot-deadline.js');
    // Two years of start reminders already given, all recorded in the shared ledger.
    const long = Date.now() - 800 * 86_400_000;
    await Promise.all(Array.from({ length: ledgerSize }, (_, i) => claimReminder(`start:given-${i}:x`, { gap: 0, now: long + i })));
    let items = await listItems();
    // The alarm module on a panel of its own (the page's is taken by the page's module);
    // a document without a window never starts its own timer.
    const detached = document.implementation.createHTMLDocument('bench');
    detached.body.innerHTML = '<section id="panel-alarms"></section>';
    const alarms = initializeAlarms({
      refresh: async () => {}, notify() {}, assistant: { prepare() {}, announce() {}, stop() {} },
      robot: { state: 'idle', exit: async () => {} }, tabs: { register() {} }, doc: detached,
    });
    window.benchPoll = () => alarms.poll();
    const assistant = { busy: false, reply() {} };
    const input = { value: '' };
    const getItems = () => items;
    const checkReminders = createReminderPass({ getItems, refresh: async () => { items = await listItems(); }, assistant, input });
    const announceOverdue = createDeadlineReminder({ getItems, assistant, robot: { state: 'idle', setDeadlineAlert() {} }, input });
    // The choice of the most urgent deadline: the badge makes it once per ten-second slot on
    // the page's list (run `i` is the i-th slot), and once on each list the page reads anew.
    window.benchChoice = (i) => selectDeadlineAlert(items, Date.now() + i * 10_000).count;
    window.benchChoiceNewList = () => selectDeadlineAlert([...items], Date.now()).count;
    window.benchReminders = async () => {
      await checkReminders();
      await announceOverdue();
    };
  }, LEDGER);
  const measure = async (name, runs = RUNS) => {
    const times = [];
    for (let i = 0; i < runs; i += 1) {
      const before = await taskTime();
      await page.evaluate(([fn, run]) => window[fn](run), [name, i]);
      times.push((await taskTime()) - before);
    }
    return stats(times);
  };
  const poll = await measure('benchPoll');
  const pass = await measure('benchReminders');
  const choice = await measure('benchChoice');
  const fresh = await measure('benchChoiceNewList', 5);
  console.log(`alarm poll (idle second), ${COUNT} items: median ${poll.median.toFixed(1)} ms, p95 ${poll.p95.toFixed(1)} ms main-thread`);
  console.log(`reminder pass (start reminders + overdue announcement), ${COUNT} items, ${LEDGER} ledger entries: median ${pass.median.toFixed(1)} ms, p95 ${pass.p95.toFixed(1)} ms main-thread`);
  console.log(`deadline choice (selectDeadlineAlert, one per ten-second slot on the same list), ${COUNT} items: median ${choice.median.toFixed(1)} ms, p95 ${choice.p95.toFixed(1)} ms main-thread`);
  console.log(`deadline choice on a list read anew, ${COUNT} items: median ${fresh.median.toFixed(1)} ms, p95 ${fresh.p95.toFixed(1)} ms main-thread`);
  await context.close();
} finally {
  await browser.close();
  await server.stop();
}
