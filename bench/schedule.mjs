// Times the countdown bars and the clash check in Chromium, on the interface's own origin
// (served by the project's server). Prints figures only; nothing is asserted.
//   PILVO_BINARY=build-sched/pilvo node bench/schedule.mjs
import { deleteStore } from '../tests/fixtures/db-page/serve.mjs';
import { openSchedulePage, routeSchedulePage } from '../tests/fixtures/schedule-page/serve.mjs';
import { launchBrowser, newPage, startServer } from '../tests/helpers/browser.mjs';

const served = await startServer({ root: 'interface' });
const browser = await launchBrowser();
try {
  const { context, page } = await newPage(browser, { timezoneId: 'Asia/Jakarta' });
  await routeSchedulePage(context, served.origin);
  await openSchedulePage(page, served.origin);
  await deleteStore(page);
  const rows = await page.evaluate(async () => {
    const { runScheduleBench } = await import('/__schedule-test/schedule-bench.mjs');
    return runScheduleBench(window.pilvo);
  });
  console.log(`Chromium ${browser.version()}`);
  console.table(rows);
  await deleteStore(page);
} finally {
  await browser.close();
  await served.stop();
}
