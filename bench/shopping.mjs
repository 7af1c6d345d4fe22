// Shopping store figures, in headless Chromium (real IndexedDB) and in Node
// (fake-indexeddb), with 20 000 items stored in all: 200 open plans, 5 000
// finished trips with their schedules, and transactions and schedules for the rest.
// - initializeShoppingStore on a later start (converted before; the schedule repair only),
//   given the page's list as the shopping tab does, and without it; for scale, one write
//   transaction that changes nothing (every write reads the whole store);
// - initializeShoppingStore on the first start, converting 200 plans and 5 000 history
//   entries from the older local-storage lists;
// - createReceiptCheckout of a 30-line receipt into a plan of 100 items.
// Prints figures; asserts nothing.
//
//   node bench/shopping.mjs             # the packed documents of build/pilvo
//   PILVO_ROOT=interface node bench/…   # the documents on disk
import 'fake-indexeddb/auto';

import { launchBrowser, newPage, startServer } from '../tests/helpers/browser.mjs';

const ITEMS = 20_000;
const PLANS = 200;
const HISTORY = 5_000;
const PLAN_ITEMS = 100;
const RECEIPT_LINES = 30;
const RUNS = 7;
const DAY = 86_400_000;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fixed = (value) => value.toFixed(1);

// Runs inside the page and in Node alike, so it names nothing outside itself: `base` is
// where the interface modules are.
async function measure({ sizes, base }) {
  const [db, store] = await Promise.all([import(`${base}db.js`), import(`${base}shopping-store.js`)]);
  const { ITEMS: items, PLANS: plans, HISTORY: history, PLAN_ITEMS: planItems, RECEIPT_LINES: lines, RUNS: runs, DAY: day } = sizes;
  const now = Date.parse('2026-03-18T01:00:00Z');
  const iso = (ms) => new Date(ms).toISOString();
  const dateOf = (ms) => iso(ms).slice(0, 10);
  const time = async (run) => {
    const begin = performance.now();
    await run();
    return performance.now() - begin;
  };
  const put = (drafts) => db.transactItems(() => ({ put: drafts }));
  const fill = async (count) => {
    const drafts = [];
    for (let index = 0; index < count; index += 1) {
      drafts.push(index % 4 === 0
        ? db.createItem({ type: 'reminder', title: `kegiatan ${index}`, eventAt: iso(now - (index % 700) * day), recurrence: null })
        : db.createItem({ type: 'expense', amountIdr: 5000 + index, description: `transaksi ${index}`, occurredAt: iso(now - (index % 700) * day), category: 'Belanja' }));
    }
    await put(drafts);
  };
  const planDraft = (index) => ({ title: `Rencana ${index}`, date: dateOf(now + (index % 60) * day), time: '09:00', budget: 100000, recurrence: index % 2 ? 'monthly' : 'once' });
  const historyDraft = (index) => ({
    title: `Belanja ${index}`, completedAt: iso(now - (index % 700) * day - index), amountIdr: 50000 + index, expenseId: null,
    items: [{ title: 'beras', quantity: 1, status: 'bought', actualPriceIdr: 15000 }],
  });
  const clear = () => db.transactItems((all) => ({ remove: all.map((item) => item.id) }));

  // A later start: plans and history stored, converted before.
  await clear();
  const stored = [];
  for (let index = 0; index < plans; index += 1) {
    const plan = { ...db.createItem({ type: 'shoppingPlan', ...planDraft(index) }) };
    const schedule = db.createItem({ type: 'reminder', title: 'Belanja', subtitle: plan.title, shoppingPlanId: plan.id, eventAt: iso(now + (index % 60) * day), recurrence: null });
    stored.push({ ...plan, seriesId: plan.id, reminderId: schedule.id, repeatDay: 1 }, schedule);
  }
  for (let index = 0; index < history; index += 1) {
    const entry = db.createItem({ type: 'shoppingHistory', ...historyDraft(index) });
    stored.push(entry, db.createItem({ type: 'reminder', title: 'Belanja', subtitle: entry.title, shoppingHistoryId: entry.id, shoppingPlanId: null, eventAt: entry.completedAt, recurrence: null }));
  }
  await put(stored);
  await fill(items - stored.length);
  await store.initializeShoppingStore({ now, storage: { getItem: () => null } });
  // As the shopping tab calls it: with the list the page holds.
  const shown = await db.listItems();
  const later = [];
  for (let run = 0; run < runs; run += 1) later.push(await time(() => store.initializeShoppingStore({ now, storage: { getItem: () => null }, items: shown })));
  const laterRead = [];
  for (let run = 0; run < runs; run += 1) laterRead.push(await time(() => store.initializeShoppingStore({ now, storage: { getItem: () => null } })));
  const noOp = [];
  for (let run = 0; run < runs; run += 1) noOp.push(await time(() => db.transactItems(() => ({}))));

  // The first start: the same lists in the older local storage, converted.
  const first = [];
  const legacy = {
    'pilvo-shopping-plans': JSON.stringify(Array.from({ length: plans }, (_, index) => ({ id: `lama-${index}`, ...planDraft(index) }))),
    'pilvo-shopping-history': JSON.stringify(Array.from({ length: history }, (_, index) => ({ id: `riwayat-${index}`, ...historyDraft(index) }))),
  };
  for (let run = 0; run < Math.min(runs, 3); run += 1) {
    await clear();
    await fill(items - plans - history * 2);
    first.push(await time(() => store.initializeShoppingStore({ now, storage: { getItem: (key) => legacy[key] ?? null } })));
  }

  // Checkout into a plan of 100 items, each run its own plan.
  await clear();
  await fill(items - runs * (planItems + 2));
  const targets = [];
  for (let run = 0; run < runs; run += 1) {
    const plan = await store.saveShoppingPlan({ ...planDraft(run), date: dateOf(now + run * day), time: `0${run}:30` });
    await put(Array.from({ length: planItems }, (_, index) => db.createItem({
      type: 'shopping', shoppingPlanId: plan.id, title: `barang ${index}`, quantity: 1, unit: 'pcs', estimatedPriceIdr: 1000, actualPriceIdr: null, status: 'pending', checked: false,
    })));
    targets.push(plan.id);
  }
  const checkout = [];
  for (let run = 0; run < runs; run += 1) {
    const fingerprint = (run + 1).toString(16).padStart(64, '0');
    const receiptLines = Array.from({ length: lines }, (_, index) => ({ title: `barang ${index * 3}`, amountIdr: 2000 }));
    checkout.push(await time(() => store.createReceiptCheckout({
      merchant: 'Toko', amountIdr: lines * 2000 + 500, date: dateOf(now), items: receiptLines, planId: targets[run], fingerprint,
    }, { now })));
  }
  return { later, laterRead, noOp, first, checkout, count: (await db.listItems()).length };
}

function report(where, result) {
  console.log(`${where}: ${result.count} items stored at the end`);
  const line = (label, values) => console.log(`  ${label}: median ${fixed(median(values))} ms (${values.map(fixed).join(', ')})`);
  line(`initializeShoppingStore, later start (${PLANS} plans, ${HISTORY} history entries), given the page's list`, result.later);
  line('the same without the list (reads the store for the repair)', result.laterRead);
  line('for scale: one write transaction that changes nothing', result.noOp);
  line('initializeShoppingStore, first start converting them', result.first);
  line(`createReceiptCheckout, ${RECEIPT_LINES} lines into a plan of ${PLAN_ITEMS} items`, result.checkout);
}

const sizes = { ITEMS, PLANS, HISTORY, PLAN_ITEMS, RECEIPT_LINES, RUNS, DAY };

const [browser, server] = await Promise.all([launchBrowser(), startServer({ root: process.env.PILVO_ROOT })]);
try {
  const { context, page } = await newPage(browser, { viewport: { width: 1280, height: 900 }, timezoneId: 'Asia/Jakarta' });
  await page.goto(server.url);
  await page.waitForFunction(() => window.__PILVO_APP_READY === true);
  const inPage = await page.evaluate(measure, { sizes, base: '/' });
  await context.close();
  report('Chromium', inPage);
} finally {
  await browser.close();
  await server.stop();
}

report('Node (fake-indexeddb)', await measure({ sizes, base: new URL('../interface/', import.meta.url).href }));
