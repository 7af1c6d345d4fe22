// Finance figures in headless Chromium, with 20 000 items stored (two years of
// transactions and schedules, 500 transactions in each of the two months shown):
// - time to render the finance tab for a month of 500 transactions: a step of the
//   month control re-renders the whole tab (script, then script and layout);
// - time to select the finance tab from another tab;
// - financeSummary over the 20 000 items, in the page and in Node.
// Prints figures; asserts nothing.
//
//   node bench/finance.mjs             # the packed documents of build/pilvo
//   PILVO_ROOT=interface node bench/…  # the documents on disk
import { financeSummary } from '../interface/summary.js';
import { launchBrowser, startServer } from '../tests/helpers/browser.mjs';
import { fixed, median } from './figures.mjs';
import { openSeededPage } from './seeded-page.mjs';

const ITEMS = 20_000;
const PER_SHOWN_MONTH = 500;
const SCHEDULES = 4_000;
const RUNS = 21;
const SUMMARY_RUNS = 101;
const DAY = 86_400_000;

// The drafts of the stored items: `now` is the page's wall clock in milliseconds.
function drafts(now) {
  const list = [];
  const monthStart = new Date(now);
  monthStart.setUTCDate(1);
  const shown = [monthStart.getTime(), Date.UTC(monthStart.getUTCFullYear(), monthStart.getUTCMonth() - 1, 1)];
  const categories = ['Belanja', 'Makanan & minuman', 'Transportasi', 'Tagihan', 'Lainnya', 'Hobi', 'Kesehatan'];
  const money = (index, when) => ({
    type: index % 9 === 0 ? 'income' : 'expense',
    amountIdr: 5_000 + ((index * 7919) % 2_000_000),
    description: `transaksi ${index}`,
    merchant: index % 3 ? `Toko ${index % 40}` : '',
    category: categories[index % categories.length],
    occurredAt: new Date(when).toISOString(),
    account: 'Tunai',
    accountId: '',
    sourceText: `transaksi ${index}`,
  });
  for (const start of shown) {
    for (let index = 0; index < PER_SHOWN_MONTH; index += 1) list.push(money(list.length, start + (index % 27) * DAY + index * 1000));
  }
  for (let index = 0; index < SCHEDULES; index += 1) {
    list.push({ type: 'reminder', title: `kegiatan ${index}`, eventAt: new Date(now - 700 * DAY + index * 4 * 3_600_000).toISOString(), recurrence: null, issues: [] });
  }
  // The rest: transactions over the two years before the shown months.
  const rest = ITEMS - list.length;
  for (let index = 0; index < rest; index += 1) list.push(money(list.length, shown[1] - DAY - Math.floor((index / rest) * 700 * DAY)));
  return list;
}

const [browser, server] = await Promise.all([launchBrowser(), startServer({ root: process.env.PILVO_ROOT })]);
try {
  const { context, page } = await openSeededPage(browser, server, drafts);

  const select = await page.evaluate(async () => {
    const click = (id) => {
      const begin = performance.now();
      document.getElementById(id).click();
      return performance.now() - begin;
    };
    const times = [];
    for (let run = 0; run < 7; run += 1) {
      click('tab-schedule');
      await new Promise((resolve) => setTimeout(resolve, 250));
      times.push(click('tab-finance'));
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
    return times;
  });
  // The finance tab may have been selected inside a view transition; wait until it shows.
  await page.waitForSelector('#panel-finance:not([hidden])');
  const steps = await page.evaluate((runs) => {
    const script = [];
    const layout = [];
    const shownRows = [];
    for (let run = 0; run < runs; run += 1) {
      const button = document.querySelector(`#panel-finance .month-step[data-month-step="${run % 2 ? 1 : -1}"]`);
      const begin = performance.now();
      button.click();
      script.push(performance.now() - begin);
      void document.body.offsetHeight;
      layout.push(performance.now() - begin);
      shownRows.push(document.querySelectorAll('#financeList .transaction-row').length);
    }
    return { script, layout, shownRows };
  }, RUNS);
  const inPage = await page.evaluate(async (runs) => {
    const [{ financeSummary: summarize, monthKey }, db] = await Promise.all([import('/summary.js'), import('/db.js')]);
    const items = await db.listItems();
    const times = [];
    for (let run = 0; run < runs; run += 1) {
      const begin = performance.now();
      summarize(items, monthKey());
      times.push(performance.now() - begin);
    }
    return { count: items.length, times };
  }, SUMMARY_RUNS);
  await context.close();

  const nodeItems = drafts(Date.now()).map((draft, index) => ({ ...draft, id: `i${index}`, kind: draft.type === 'reminder' ? 'reminder' : 'finance' }));
  const month = new Date().toISOString().slice(0, 7);
  const nodeTimes = [];
  for (let run = 0; run < SUMMARY_RUNS; run += 1) {
    const begin = performance.now();
    financeSummary(nodeItems, month);
    nodeTimes.push(performance.now() - begin);
  }

  console.log(`Chromium ${browser.version()}, ${inPage.count} items stored, ${PER_SHOWN_MONTH} transactions in each month shown`);
  console.log(`finance tab render on a month step (rows shown: ${[...new Set(steps.shownRows)].join(', ')}): `
    + `median ${fixed(median(steps.script))} ms script, ${fixed(median(steps.layout))} ms with layout (first ${fixed(steps.layout[0])} ms, max ${fixed(Math.max(...steps.layout))} ms)`);
  console.log(`selecting the finance tab: median ${fixed(median(select))} ms (runs: ${select.map(fixed).join(', ')})`);
  console.log(`financeSummary over ${inPage.count} items in Chromium, ${SUMMARY_RUNS} runs: median ${fixed(median(inPage.times))} ms (first ${fixed(inPage.times[0])} ms)`);
  console.log(`financeSummary over ${nodeItems.length} items in Node ${process.version}, ${SUMMARY_RUNS} runs: median ${fixed(median(nodeTimes))} ms (first ${fixed(nodeTimes[0])} ms)`);
} finally {
  await browser.close();
  await server.stop();
}
