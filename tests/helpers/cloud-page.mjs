// Pages of Pilvo talking to `pilvo cloud-dev` as if it were the hosted
// project: the runtime configuration names a hosted address, and every request
// for that address is routed to cloud-dev, so the page runs the code users run.
// The route also plays the network: it can drop, hold (time out) or answer
// requests itself. cloud-dev itself caps row reads as the hosted REST layer does.
import { after, before } from 'node:test';
import assert from 'node:assert/strict';

import { launchBrowser, startServer } from './browser.mjs';
import { cloudClient, startCloudDev } from './cloud-dev.mjs';
import { lockCardSettled, lockCardShows, lockCardState, submitLockCard, unlocked } from './lock-page.mjs';
import { openPilvo } from './pilvo-page.mjs';

export { unlocked };

export const CLOUD_URL = 'https://pilvo-test.supabase.co';
export const ACCOUNT_PASSWORD = 'rahasia-123';

// Requests that push queued changes: the batch call, or the single call it falls back to.
export const pushes = (request, url) => /\/rpc\/apply_record_changes?$/.test(url.pathname);

// Chromium, `pilvo serve` and cloud-dev for the tests of one file, started before them
// (then handed to `ready`) and stopped after them.
export function cloudStage(ready = () => {}) {
  const stage = {};
  before(async () => {
    [stage.browser, stage.server] = await Promise.all([launchBrowser(), startServer({ root: 'interface' })]);
    stage.dev = await startCloudDev({ args: ['--public-url', CLOUD_URL, '--redirect-origin', stage.server.origin] });
    stage.api = cloudClient(stage.dev);
    ready(stage);
  });
  after(async () => {
    await stage.browser?.close();
    await stage.server?.stop();
    await stage.dev?.stop();
  });
  return stage;
}

// Runs `run` with `count` pages of Pilvo opened on the stage (options as openCloudPilvo's),
// then requires that none of them threw, and closes them whatever happened.
export function devicesOn(stage, options = {}) {
  return async function withDevices(count, run) {
    const devices = [];
    try {
      for (let i = 0; i < count; i += 1) devices.push(await openCloudPilvo(stage.browser, stage.server, stage.dev, options));
      await run(...devices);
      for (const device of devices) assert.deepEqual(device.errors.map(String), []);
    } finally {
      for (const device of devices) await device.context.close();
    }
  };
}

// A to-do saved through the page's store, as typing it would; answers its id.
export const addItem = (page, fields) => page.evaluate(async ([f]) => {
  const db = await import(`/db.js${new URL(document.querySelector('script[type="module"]').src).search}`);
  return (await db.saveItem(db.createItem({ type: 'todo', ...f }))).id;
}, [fields]);

// An edit of stored item `id` through the page's store.
export const editItem = (page, id, fields) => page.evaluate(async ([i, f]) => {
  const db = await import(`/db.js${new URL(document.querySelector('script[type="module"]').src).search}`);
  return db.mutateItem(i, (item) => ({ ...item, ...f, updatedAt: new Date().toISOString(), version: (item.version ?? 1) + 1 }));
}, [id, fields]);

// Fresh accounts on the stage's cloud-dev, made through its sign-up with
// ACCOUNT_PASSWORD: newAccount(name) answers { email, id }.
export function accountMaker(stage) {
  let made = 0;
  return async function newAccount(name = 'akun') {
    made += 1;
    const email = `${name}${made}@contoh.id`;
    const answer = await stage.api.signUp(email, ACCOUNT_PASSWORD);
    assert.equal(answer.status, 200, answer.text);
    return { email, id: answer.json.user.id };
  };
}

// Where the last mail to `email` (of `purpose`, when given) leads: its link
// followed through cloud-dev to the page address on the stage's server.
export async function mailLink(stage, email, { purpose } = {}) {
  const mail = (await stage.api.hook('GET', 'mail')).json.filter((m) => m.to === email && (!purpose || m.purpose === purpose)).at(-1);
  const answer = await fetch(mail.link.replace(CLOUD_URL, stage.dev.origin), { redirect: 'manual' });
  const target = new URL(answer.headers.get('location'));
  return new URL(target.pathname + target.search + target.hash, stage.server.url).href;
}

// The network between one browser context and cloud-dev.
export function createNetwork(cloudDev) {
  const net = {
    requests: [],
    // Rules tried in order for each request: { match(request), action, count }.
    // action: 'drop' (no answer reaches the page), 'hang' (held until the page gives up),
    // 'lose-ack' (carried out, then the answer is lost), 'lose-ack-504' (carried out, then a
    // gateway time-out), 'lose-ack-hang' (carried out, then held), a number (that status with
    // a plain problem), { status, body } (that answer, the body sent as JSON), or a function
    // (awaited, then the request is carried out: another device acting meanwhile).
    rules: [],
    held: [],
    offline: false,
    fail(action, match = () => true, count = 1) {
      net.rules.push({ action, match, count });
    },
    clear() {
      net.rules = [];
    },
    count(pattern) {
      return net.requests.filter((r) => pattern.test(`${r.method} ${r.path}`)).length;
    },
  };

  async function forward(route) {
    const request = route.request();
    const url = new URL(request.url());
    const headers = { ...request.headers() };
    delete headers.host;
    const response = await fetch(cloudDev.origin + url.pathname + url.search, {
      method: request.method(),
      headers,
      body: ['GET', 'HEAD'].includes(request.method()) ? undefined : request.postDataBuffer() ?? undefined,
      redirect: 'manual',
    });
    const body = Buffer.from(await response.arrayBuffer());
    const answer = {};
    response.headers.forEach((value, key) => { answer[key] = value; });
    delete answer['content-encoding'];
    delete answer['content-length'];
    return { status: response.status, headers: answer, body };
  }

  net.handler = async (route) => {
    const request = route.request();
    const url = new URL(request.url());
    if (request.method() !== 'OPTIONS') net.requests.push({ method: request.method(), path: url.pathname + url.search });
    const rule = request.method() === 'OPTIONS' ? null : net.rules.find((r) => r.count > 0 && r.match(request, url));
    if (rule) rule.count -= 1;
    try {
      if (net.offline || rule?.action === 'drop') return await route.abort('connectionfailed');
      if (typeof rule?.action === 'number' || typeof rule?.action?.status === 'number') {
        const { status, body = { message: 'Injected' } } = typeof rule.action === 'number' ? { status: rule.action } : rule.action;
        return await route.fulfill({ status, contentType: 'application/json', headers: { 'access-control-allow-origin': '*' }, body: JSON.stringify(body) });
      }
      if (rule?.action === 'hang') {
        net.held.push(route);
        return undefined;
      }
      if (typeof rule?.action === 'function') await rule.action(request, url);
      const answer = await forward(route);
      if (rule?.action === 'lose-ack') return await route.abort('connectionreset');
      // A gateway that timed out after the change was committed.
      if (rule?.action === 'lose-ack-504') {
        return await route.fulfill({ status: 504, contentType: 'application/json', headers: { 'access-control-allow-origin': '*' }, body: '{"message":"Gateway time-out"}' });
      }
      if (rule?.action === 'lose-ack-hang') {
        net.held.push(route);
        return undefined;
      }
      return await route.fulfill(answer);
    } catch {
      // The page gave up on this request (a time-out, a reload): nothing to answer.
      return undefined;
    }
  };
  return net;
}

// Opens Pilvo in a fresh context wired to cloud-dev through `net` (made here when not given).
// The welcome dialog that invites a signed-out user counts as dismissed unless `welcome`.
export async function openCloudPilvo(browser, server, cloudDev, { now = Date.now(), storage, net = createNetwork(cloudDev), url, welcome = false } = {}) {
  // The page's own storage only: a frame inside it (a sandboxed preview) may have none.
  const initScript = welcome ? 'window.__cloudTest = true;'
    : `window.__cloudTest = true; if (window === window.top) sessionStorage.setItem('pilvo-welcome-dismissed', '1');`;
  const opened = await openPilvo(browser, server, {
    now,
    // Still interface motion: the character's frame timers would make each move of the
    // page clock take real time, letting network answers overtake the timers it runs.
    storage: { 'pilvo-ui-motion': 'off', ...storage },
    initScript,
    beforeGoto: async (context) => {
      await context.route(`${CLOUD_URL}/**`, net.handler);
      await context.route((u) => u.pathname === '/runtime-config.js', (route) => route.fulfill({
        contentType: 'text/javascript',
        body: `window.PILVO_CLOUD = ${JSON.stringify({ url: CLOUD_URL, publishableKey: cloudDev.publishableKey })};`,
      }));
    },
    path: url,
  });
  return { ...opened, net };
}

// The page's modules under the address the app imported them with (the server adds a
// version query), so a test talks to the same module instances as the page.

// Calls one export of a page module in the page (the same instance the app uses).
export function callPage(page, module, name, ...args) {
  return page.evaluate(async ([m, n, a]) => {
    const mod = await import(`/${m}.js${new URL(document.querySelector('script[type="module"]').src).search}`);
    const value = await mod[n](...a);
    return value === undefined ? null : JSON.parse(JSON.stringify(value));
  }, [module, name, args]);
}

export function cloudStateOf(page) {
  return page.evaluate(async () => {
    const { cloudState } = await import(`/cloud.js${new URL(document.querySelector('script[type="module"]').src).search}`);
    return { state: cloudState.state, error: cloudState.error, user: cloudState.session?.user?.email ?? null, conflicts: cloudState.conflicts };
  });
}

// Waits until the page's cloud state is `state` (waitForFunction would take the promise an
// async check returns for a yes).
export async function waitForCloudState(page, state) {
  while ((await cloudStateOf(page)).state !== state) await new Promise((resolve) => setTimeout(resolve, 10));
}

// Items as the page's store shows them, without the store's own fields, by id.
export async function shownItems(page) {
  const items = await callPage(page, 'db', 'listItems');
  return Object.fromEntries(items.map((item) => [item.id, item]));
}

export function queueOf(page) {
  return callPage(page, 'db', 'pendingChanges', undefined, { includeConflicts: true });
}

// Runs one synchronisation; requests the route holds are given up by moving the
// page clock past the request time-out, so a held request never depends on real time.
// A run that page timers started meanwhile (moving the clock runs them) is waited for first,
// so that this call is not dropped as overlapping.
export async function syncOnce(page, net, options = {}) {
  const busy = () => page.evaluate(async () => {
    const { syncStatus } = await import(`/cloud-sync.js${new URL(document.querySelector('script[type="module"]').src).search}`);
    return syncStatus.busy;
  });
  while (await busy()) await new Promise((resolve) => setTimeout(resolve, 10));
  const run = callPage(page, 'cloud', 'syncNow', options);
  let settled = false;
  run.then(() => { settled = true; }, () => { settled = true; });
  while (!settled) {
    await new Promise((resolve) => setTimeout(resolve, 25));
    if (net.held.length && !settled) {
      net.held.length = 0;
      await page.clock.runFor(8_001);
    }
  }
  return run;
}

// The account PIN card (helpers in lock-page.mjs).
export const PIN_CARD = 'accountPinScreen';
export const pinCard = (page, title) => lockCardShows(page, PIN_CARD, title);
export const pinCardState = (page) => lockCardState(page, PIN_CARD);
export const submitPinCard = (page, values) => submitLockCard(page, PIN_CARD, values);
export const pinCardSettled = (page) => lockCardSettled(page, PIN_CARD);

// A new account's first PIN, from the setup card to the open interface.
export async function createPin(page, pin = '123456') {
  await pinCard(page, 'Buat PIN akun');
  await submitPinCard(page, { next: pin, repeat: pin });
  await unlocked(page);
}

export async function unlockPin(page, pin = '123456') {
  await pinCard(page, 'Buka Pilvo');
  await submitPinCard(page, { current: pin });
  await unlocked(page);
}
