// Workspace figures in headless Chromium:
// - time to render the schedule tab with 2 000 schedules (a month step of the
//   calendar re-renders the whole tab: today, tomorrow, 42 days, the chosen day),
//   and the history view, which also lists every past day;
// - largest contentful paint of the page with an empty store.
//
//   node bench/workspace.mjs             # the packed documents of build/pilvo
//   PILVO_ROOT=interface node bench/…    # the documents on disk
import { launchBrowser, newPage, startServer } from '../tests/helpers/browser.mjs';

const RUNS = 15;
const SCHEDULES = 2_000;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fixed = (value) => value.toFixed(1);

async function ready(page) {
  await page.waitForFunction(() => window.__PILVO_APP_READY === true);
}

// Schedules over about a year around today (several a day, some monthly).
async function seed(page, count) {
  await page.evaluate(async (total) => {
    const db = await import('/db.js');
    const start = Date.now() - 180 * 86_400_000;
    const items = Array.from({ length: total }, (_, index) => {
      const when = new Date(start + index * 263 * 60_000).toISOString();
      return db.createItem({
        type: 'reminder', title: `kegiatan ${index}`, subtitle: index % 3 ? '' : `sub ${index}`, eventAt: when,
        durationMinutes: index % 4 ? null : 45, recurrence: index % 50 === 0 ? { type: 'monthly', day: 1 + (index % 28) } : null,
        sourceText: `kegiatan ${index}`, issues: [],
      });
    });
    await db.transactItems(() => ({ put: items }));
  }, count);
}

async function renderTimes(page, selector) {
  return page.evaluate(({ runs, target }) => {
    const times = [];
    for (let index = 0; index < runs; index += 1) {
      const button = document.querySelector(index % 2 ? '#calendarPrev' : target);
      const begin = performance.now();
      button.click();
      times.push(performance.now() - begin);
    }
    return times;
  }, { runs: RUNS, target: selector });
}

async function largestContentfulPaint(browser, url) {
  const values = [];
  for (let run = 0; run < 7; run += 1) {
    const { context, page } = await newPage(browser, { viewport: { width: 1280, height: 900 } });
    await page.goto(url);
    await ready(page);
    values.push(await page.evaluate(() => new Promise((resolve) => {
      new PerformanceObserver((list) => resolve(list.getEntries().at(-1).startTime))
        .observe({ type: 'largest-contentful-paint', buffered: true });
    })));
    await context.close();
  }
  return values;
}

const [browser, server] = await Promise.all([launchBrowser(), startServer({ root: process.env.PILVO_ROOT })]);
try {
  const { context, page } = await newPage(browser, { viewport: { width: 1280, height: 900 } });
  await page.goto(server.url);
  await ready(page);
  await seed(page, SCHEDULES);
  await page.reload();
  await ready(page);
  const overview = await renderTimes(page, '#calendarNext');
  await page.click('.view-switch [data-view="history"]');
  const history = await renderTimes(page, '#calendarNext');
  await context.close();
  const lcp = await largestContentfulPaint(browser, server.url);
  console.log(`schedule tab render, ${SCHEDULES} schedules: median ${fixed(median(overview))} ms (first ${fixed(overview[0])} ms)`);
  console.log(`history view render, ${SCHEDULES} schedules: median ${fixed(median(history))} ms`);
  console.log(`largest contentful paint, empty store: median ${fixed(median(lcp))} ms (runs: ${lcp.map(fixed).join(', ')})`);
} finally {
  await browser.close();
  await server.stop();
}
