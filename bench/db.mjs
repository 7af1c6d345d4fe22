// Times the record store over 10 000 items: in Chromium against the real IndexedDB (served
// by the project's server, when it is built), and in Node against fake-indexeddb, an
// in-memory model whose figures show the store's own overhead rather than a browser's.
// Prints figures only; nothing is asserted.
import 'fake-indexeddb/auto';
import { access } from 'node:fs/promises';
import * as db from '../interface/db.js';
import { runDbBench } from './db-bench.mjs';

const OWNERS = [null, 'bench-user'];
const label = (where, owner) => `${where}, ${owner ? 'signed in (queue written)' : 'anonymous'}`;

async function chromiumBench() {
  const harness = new URL('../tests/helpers/browser.mjs', import.meta.url);
  const server = new URL('../build/pilvo', import.meta.url);
  try {
    await access(harness);
    await access(server);
  } catch {
    console.log('Chromium run skipped: tests/helpers/browser.mjs or build/pilvo is missing.');
    return;
  }
  const { startServer, launchBrowser, newPage } = await import(harness.href);
  const { deleteStore, openDbPage, routeDbPage } = await import('../tests/fixtures/db-page/serve.mjs');
  const served = await startServer({ root: 'interface' });
  const browser = await launchBrowser();
  try {
    const { context, page } = await newPage(browser, { timezoneId: 'Asia/Jakarta' });
    await routeDbPage(context, served.origin);
    await openDbPage(page, served.origin);
    for (const owner of OWNERS) {
      await deleteStore(page);
      const rows = await page.evaluate((options) => window.runDbBench(options), { owner });
      console.log(`\n${label(`Chromium ${browser.version()}`, owner)}`);
      console.table(rows);
    }
  } finally {
    await browser.close();
    await served.stop();
  }
}

async function nodeBench() {
  for (const owner of OWNERS) {
    await new Promise((resolve, reject) => {
      const request = indexedDB.deleteDatabase(db.DB_NAME);
      request.onsuccess = resolve;
      request.onerror = () => reject(request.error);
    });
    const rows = await runDbBench(db, { owner });
    console.log(`\n${label('Node, fake-indexeddb', owner)}`);
    console.table(rows);
  }
}

await chromiumBench();
await nodeBench();
