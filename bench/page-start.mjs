// Time from navigation to __PILVO_APP_READY in headless Chromium, with an empty
// store and with two years of records (20 000 items of every kind, bench/year-mix.mjs),
// on a fresh profile (no document cached: the first load of a new profile) and a
// warm one (a reload). The two stores load in turns within each round, so a busy
// machine slows both alike; the ratios are of the medians of one run.
//
//   node bench/page-start.mjs                      # the packed documents of build/pilvo
//   PILVO_ROOT=interface node bench/…              # the documents on disk
//   PILVO_ITEMS=5000 PILVO_ROUNDS=15 node bench/…  # another store size, more rounds
import { availableParallelism, loadavg } from 'node:os';

import { launchBrowser, newPage, startServer } from '../tests/helpers/browser.mjs';
import { fixed, median } from './figures.mjs';
import { storeDrafts } from './seeded-page.mjs';
import { yearMix } from './year-mix.mjs';

const ITEMS = Number(process.env.PILVO_ITEMS) || 20_000;
const ROUNDS = Number(process.env.PILVO_ROUNDS) || 9;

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

async function readyTime(page, navigate) {
  await navigate();
  await page.waitForFunction(() => window.readyAtMs !== undefined);
  return page.evaluate(() => window.readyAtMs);
}

// One profile with its store filled, ready to be loaded fresh or warm.
async function openProfile(browser, server, items) {
  const { context, page } = await newPage(browser, { viewport: { width: 1280, height: 900 }, timezoneId: 'Asia/Jakarta' });
  await context.addInitScript(markReady);
  // A loaded machine can take long over a load with the whole store; a figure is still a figure.
  context.setDefaultTimeout(900_000);
  await readyTime(page, () => page.goto(server.url));
  if (items) await storeDrafts(page, yearMix(await page.evaluate(() => Date.now()), items));
  const count = await page.evaluate(async () => (await (await import('/db.js')).listItems()).length);
  if (count !== items) throw new Error(`${count} items stored instead of ${items}`);
  const cdp = await context.newCDPSession(page);
  return {
    context,
    // Every document fetched again, as by a new profile; the store stays.
    fresh: async () => {
      await cdp.send('Network.clearBrowserCache');
      return readyTime(page, () => page.goto(server.url));
    },
    warm: () => readyTime(page, () => page.reload()),
  };
}

const server = await startServer(process.env.PILVO_ROOT ? { root: process.env.PILVO_ROOT } : {});
const browser = await launchBrowser();
try {
  const stores = [{ label: 'empty store', items: 0 }, { label: `${ITEMS.toLocaleString('id-ID')} items`, items: ITEMS }];
  for (const store of stores) Object.assign(store, { profile: await openProfile(browser, server, store.items), fresh: [], warm: [] });
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const store of stores) {
      store.fresh.push(await store.profile.fresh());
      store.warm.push(await store.profile.warm());
    }
    console.log(`round ${round + 1}: ${stores.map((store) => `${store.label} fresh ${fixed(store.fresh.at(-1))} ms, warm ${fixed(store.warm.at(-1))} ms`).join('; ')}`);
  }
  console.log(`Navigation to __PILVO_APP_READY, headless Chromium ${browser.version()}, median of ${ROUNDS} rounds`
    + ` (load average ${loadavg()[0].toFixed(1)} on ${availableParallelism()} cores: figures on a busy machine run long)`);
  for (const kind of ['fresh', 'warm']) {
    for (const store of stores) {
      const values = store[kind];
      console.log(`${kind.padEnd(5)} ${store.label.padEnd(12)} median ${fixed(median(values))} ms (min ${fixed(Math.min(...values))}, max ${fixed(Math.max(...values))})`);
    }
    console.log(`${kind.padEnd(5)} ratio ${(median(stores[1][kind]) / median(stores[0][kind])).toFixed(2)}×`);
  }
  for (const store of stores) await store.profile.context.close();
} finally {
  await browser.close();
  await server.stop();
}
