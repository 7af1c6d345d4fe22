// The cost of the polling tick in Chromium against `pilvo cloud-dev`, with few
// and with many rows on the server: main-thread time (the page's task time as
// Chromium counts it), requests and bytes read, for a tick where nothing
// changed and for ticks after another device changed k rows. Prints figures;
// asserts nothing.
//   node bench/cloud-sync.mjs            (SIZES=10,20000 KS=1,10,100 TICKS=5; PILVO_BINARY picks the program)
import { randomUUID } from 'node:crypto';

import { launchBrowser, startServer } from '../tests/helpers/browser.mjs';
import { cloudClient, startCloudDev } from '../tests/helpers/cloud-dev.mjs';
import { CLOUD_URL, callPage, openCloudPilvo, syncOnce } from '../tests/helpers/cloud-page.mjs';

const SIZES = (process.env.SIZES ?? '10,20000').split(',').map(Number);
const KS = (process.env.KS ?? '1,10,100').split(',').map(Number);
const TICKS = Number(process.env.TICKS ?? 5);
const PASSWORD = 'rahasia-123';
const BATCH = 64;

// A mix of the kinds a year of use leaves behind, each about the size the page stores.
function payloadOf(id, i) {
  const at = new Date(Date.UTC(2025, 0, 1) + i * 3_600_000).toISOString();
  const common = { id, createdAt: at, updatedAt: at, version: 1, notified: false, operationId: randomUUID() };
  switch (i % 5) {
    case 0: return { ...common, kind: 'reminder', type: 'reminder', title: `rapat tim ${i}`, eventAt: at, remindAt: at, durationMinutes: 60, location: 'kantor' };
    case 1: return { ...common, kind: 'todo', type: 'todo', title: `tugas ${i}`, note: 'catatan singkat untuk tugas ini', priority: 'sedang' };
    case 2: return { ...common, kind: 'goal', type: 'goal', title: `target ${i}`, targetIdr: 1_000_000 + i, monthKey: at.slice(0, 7) };
    default: return { ...common, kind: 'finance', type: i % 5 === 3 ? 'expense' : 'income', amountIdr: 25_000 + i, description: `kopi susu ${i}`, category: 'Makanan', occurredAt: at, account: 'Tunai' };
  }
}

const change = (id, payload, revision = 0) => ({
  id, operation_id: payload.operationId, kind: payload.kind, payload, expected_revision: revision, deleted_at: null,
});

async function seed(api, token, count) {
  const ids = [];
  for (let start = 0; start < count; start += BATCH) {
    const changes = [];
    for (let i = start; i < Math.min(count, start + BATCH); i += 1) {
      const id = randomUUID();
      ids.push(id);
      changes.push(change(id, payloadOf(id, i)));
    }
    const answer = await api.call('POST', '/rest/v1/rpc/apply_record_changes', { token, body: { p_changes: changes } });
    if (answer.status !== 200) throw new Error(`seeding answered ${answer.status}: ${answer.text}`);
  }
  return ids;
}

// Another device edits k rows; `revisions` holds each row's stored revision.
async function editRows(api, token, ids, revisions) {
  for (let start = 0; start < ids.length; start += BATCH) {
    const changes = ids.slice(start, start + BATCH).map((id, i) => {
      const revision = revisions.get(id) ?? 1;
      revisions.set(id, revision + 1);
      return change(id, { ...payloadOf(id, start + i), title: `diubah ${revision}`, operationId: randomUUID() }, revision);
    });
    const answer = await api.call('POST', '/rest/v1/rpc/apply_record_changes', { token, body: { p_changes: changes } });
    if (answer.status !== 200) throw new Error(`editing answered ${answer.status}: ${answer.text}`);
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function measureTick(page, net, cdp, api, token) {
  const taskTime = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const before = net.requests.length;
  const startedTask = await taskTime();
  const started = performance.now();
  const ok = await syncOnce(page, net, { quiet: true });
  const wall = performance.now() - started;
  const task = (await taskTime()) - startedTask;
  const made = net.requests.slice(before);
  let bytes = 0;
  for (const request of made.filter((r) => r.method === 'GET')) {
    bytes += (await api.call('GET', request.path, { token })).text.length;
  }
  return { ok, wall, mainMs: task * 1000, requests: made.length, bytes };
}

const [browser, server, dev] = await Promise.all([
  launchBrowser(), startServer({ root: 'interface' }), startCloudDev({ hooks: false, args: ['--public-url', CLOUD_URL] }),
]);
try {
  const api = cloudClient(dev);
  const lines = [];
  for (const size of SIZES) {
    const email = `bench-${size}-${randomUUID().slice(0, 6)}@contoh.id`;
    await api.signUp(email, PASSWORD);
    const token = (await api.signIn(email, PASSWORD)).json.access_token;
    const seeded = performance.now();
    const ids = await seed(api, token, size);
    const seedMs = performance.now() - seeded;
    const { page, net, context } = await openCloudPilvo(browser, server, dev);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    const signedIn = performance.now();
    await callPage(page, 'cloud', 'signIn', email, PASSWORD);
    const firstMs = performance.now() - signedIn;
    const firstRequests = net.requests.length;
    // Ticks that make the page settle (a first safety pass, the cursor) are not the quiet ones.
    await syncOnce(page, net, { quiet: true });
    const quiet = [];
    for (let i = 0; i < TICKS; i += 1) quiet.push(await measureTick(page, net, cdp, api, token));
    lines.push(`${size} rows: seeded in ${(seedMs / 1000).toFixed(1)} s; page's first sync ${(firstMs / 1000).toFixed(1)} s, ${firstRequests} requests`);
    lines.push(`  quiet tick: main thread median ${median(quiet.map((t) => t.mainMs)).toFixed(1)} ms, ` +
      `wall median ${median(quiet.map((t) => t.wall)).toFixed(0)} ms, ${median(quiet.map((t) => t.requests))} requests, ` +
      `${(median(quiet.map((t) => t.bytes)) / 1024).toFixed(1)} KiB read (of ${TICKS}; all succeeded: ${quiet.every((t) => t.ok)})`);
    const revisions = new Map();
    for (const k of KS.filter((n) => n <= size)) {
      const ticks = [];
      for (let round = 0; round < 3; round += 1) {
        await editRows(api, token, ids.slice(0, k), revisions);
        ticks.push(await measureTick(page, net, cdp, api, token));
      }
      lines.push(`  tick after ${k} changed: main thread median ${median(ticks.map((t) => t.mainMs)).toFixed(1)} ms, ` +
        `${median(ticks.map((t) => t.requests))} requests, ${(median(ticks.map((t) => t.bytes)) / 1024).toFixed(1)} KiB read`);
    }
    await context.close();
    console.log(lines.splice(0).join('\n'));
  }
} finally {
  await browser.close();
  await server.stop();
  await dev.stop();
}
