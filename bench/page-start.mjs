// Time from navigation to __PILVO_APP_READY in headless Chromium, with an
// empty store and with 5 000 stored items. Prints the first (cold) load and
// the median of repeated loads.
//
//   node bench/page-start.mjs            # the packed documents of build/pilvo
//   PILVO_ROOT=interface node bench/…    # the documents on disk
import { launchBrowser, newPage, startServer } from '../tests/helpers/browser.mjs';

const RUNS = 9;
const ITEMS = 5_000;

// Records the moment the page declares itself ready, measured from navigation start.
function markReady() {
  let value;
  Object.defineProperty(window, '__PILVO_APP_READY', {
    configurable: true,
    get: () => value,
    set(next) {
      value = next;
      window.readyAtMs = performance.now();
    },
  });
}

async function load(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => window.readyAtMs !== undefined);
  return page.evaluate(() => window.readyAtMs);
}

// Schedules and expenses spread over a year, as a long-time user would have.
async function seed(page, count) {
  await page.evaluate(async (total) => {
    const db = await import('/db.js');
    const start = Date.UTC(2026, 0, 1);
    const items = Array.from({ length: total }, (_, index) => {
      const when = new Date(start + index * 97 * 60_000).toISOString();
      const draft = index % 2
        ? { type: 'reminder', title: `kegiatan ${index}`, eventAt: when, remindAt: when, durationMinutes: null, recurrence: null, sourceText: `kegiatan ${index}`, issues: [] }
        : { type: 'expense', description: `belanja ${index}`, amountIdr: 1000 + index, category: 'Belanja', account: 'Tunai', occurredAt: when, sourceText: `belanja ${index}`, issues: [] };
      return { ...db.createItem(draft), createdAt: when };
    });
    await db.transactItems(() => ({ put: items }));
    if ((await db.listItems()).length !== total) throw new Error('seeding failed');
  }, count);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;

// The first load of a fresh profile fetches every document; the reloads that
// follow find them in the browser's cache, as a returning user does.
async function measure(browser, server, items) {
  const { context, page } = await newPage(browser, { timezoneId: 'Asia/Jakarta' });
  await context.addInitScript(markReady);
  try {
    const first = await load(page, server.url);
    if (items) await seed(page, items);
    const runs = [];
    for (let run = 0; run < RUNS; run += 1) runs.push(await load(page, server.url));
    return { first, median: median(runs), min: Math.min(...runs), max: Math.max(...runs) };
  } finally {
    await context.close();
  }
}

const server = await startServer(process.env.PILVO_ROOT ? { root: process.env.PILVO_ROOT } : {});
const browser = await launchBrowser();
try {
  console.log(`Navigation to __PILVO_APP_READY, headless Chromium, median of ${RUNS} reloads`);
  for (const items of [0, ITEMS]) {
    const result = await measure(browser, server, items);
    const label = items ? `${items.toLocaleString('id-ID')} items` : 'empty store';
    console.log(`${label.padEnd(12)} median ${ms(result.median)} (min ${ms(result.min)}, max ${ms(result.max)})`);
    if (!items) console.log(`${''.padEnd(12)} first load of a fresh profile ${ms(result.first)}`);
  }
} finally {
  await browser.close();
  await server.stop();
}
