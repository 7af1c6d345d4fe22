// What the Chromium benchmarks of the workspace share: the page of a
// `pilvo serve` opened with items already stored.
import { newPage } from '../tests/helpers/browser.mjs';

export function ready(page) {
  // A page holding two years of items may take minutes to start on a loaded machine.
  return page.waitForFunction(() => window.__PILVO_APP_READY === true, null, { timeout: 600_000 });
}

// Stores the drafts as items of the page's store in one write (a draft that carries an `id`
// keeps it, so others can name it); the page must be open on the served origin.
export async function storeDrafts(page, list) {
  await page.evaluate(async (items) => {
    const db = await import('/db.js');
    await db.transactItems(() => ({ put: items.map((draft) => ({ ...db.createItem(draft), ...(draft.id ? { id: draft.id } : {}) })) }));
  }, list);
}

// Opens the page, stores the items `drafts(now)` gives for the page's clock and reloads, so
// the page starts with them.
export async function openSeededPage(browser, server, drafts, { viewport = { width: 1280, height: 900 } } = {}) {
  const { context, page } = await newPage(browser, { viewport, timezoneId: 'Asia/Jakarta' });
  await page.goto(server.url);
  await ready(page);
  await storeDrafts(page, drafts(await page.evaluate(() => Date.now())));
  await page.reload();
  await ready(page);
  return { context, page };
}
