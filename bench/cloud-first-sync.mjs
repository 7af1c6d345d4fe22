// First synchronisation of 5 000 items in Chromium against `pilvo cloud-dev`,
// and the cost of one quiet polling tick with 5 000 items on the server:
// time and requests. Prints figures, asserts nothing.
import { launchBrowser, startServer } from '../tests/helpers/browser.mjs';
import { cloudClient, startCloudDev } from '../tests/helpers/cloud-dev.mjs';
import { CLOUD_URL, callPage, openCloudPilvo, syncOnce } from '../tests/helpers/cloud-page.mjs';

const COUNT = Number(process.env.ITEMS ?? 5000);
const [browser, server, dev] = await Promise.all([launchBrowser(), startServer({ root: 'interface' }), startCloudDev({ args: ['--public-url', CLOUD_URL] })]);
try {
  const api = cloudClient(dev);
  await api.signUp('bench@contoh.id', 'rahasia-123');
  const { page, net } = await openCloudPilvo(browser, server, dev);
  await page.evaluate(async (count) => {
    const db = await import(`/db.js${new URL(document.querySelector('script[type="module"]').src).search}`);
    const items = Array.from({ length: count }, (_, i) => db.createItem({ type: 'todo', title: `tugas ${i}`, note: 'catatan singkat' }));
    await db.transactItems(() => ({ put: items }));
  }, COUNT);
  let started = performance.now();
  await callPage(page, 'cloud', 'signIn', 'bench@contoh.id', 'rahasia-123');
  const up = { ms: performance.now() - started, requests: net.requests.length };
  const second = await openCloudPilvo(browser, server, dev);
  started = performance.now();
  await callPage(second.page, 'cloud', 'signIn', 'bench@contoh.id', 'rahasia-123');
  const down = { ms: performance.now() - started, requests: second.net.requests.length };
  const ticks = [];
  for (let i = 0; i < 5; i += 1) {
    const before = second.net.requests.length;
    started = performance.now();
    await syncOnce(second.page, second.net, { quiet: true });
    ticks.push({ ms: performance.now() - started, requests: second.net.requests.length - before });
  }
  const bytes = await fetch(`${dev.origin}/rest/v1/user_records?select=id,operation_id,kind,payload,revision,deleted_at,updated_at&kind=neq.app_pin&order=id.asc&limit=1000`, {
    headers: { apikey: dev.publishableKey, Authorization: `Bearer ${(await api.signIn('bench@contoh.id', 'rahasia-123')).json.access_token}` },
  }).then((r) => r.arrayBuffer()).then((b) => b.byteLength);
  const median = ticks.map((t) => t.ms).sort((a, b) => a - b)[2];
  console.log(`first sync up (${COUNT} local items, sign-in to synced): ${up.ms.toFixed(0)} ms, ${up.requests} requests`);
  console.log(`first sync down on a second device (${COUNT} rows): ${down.ms.toFixed(0)} ms, ${down.requests} requests`);
  console.log(`quiet polling tick with ${COUNT} rows: median ${median.toFixed(0)} ms, ${ticks[0].requests} requests, ~${Math.round((bytes * Math.ceil(COUNT / 1000)) / 1024)} KiB read`);
} finally {
  await browser.close();
  await server.stop();
  await dev.stop();
}
