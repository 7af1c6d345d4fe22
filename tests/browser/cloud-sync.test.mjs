// Accounts and synchronisation in Chromium against `pilvo cloud-dev`: the page
// runs its own cloud module; the route in between plays the network.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import {
  ACCOUNT_PASSWORD as PASSWORD, accountMaker, addItem, callPage, cloudStage, cloudStateOf, createPin, devicesOn, editItem, mailLink,
  pushes, queueOf, shownItems, syncOnce, waitForCloudState,
} from '../helpers/cloud-page.mjs';

let api;

const stage = cloudStage((ready) => ({ api } = ready));
const newAccount = accountMaker(stage);

async function serverRows(email) {
  const signedIn = await api.signIn(email, PASSWORD);
  const rows = await api.readEveryRow(signedIn.json.access_token);
  return Object.fromEntries(rows.map((row) => [row.id, row]));
}

const withDevices = devicesOn(stage);

const removeItem = (page, id) => callPage(page, 'db', 'deleteItem', id);

async function accountForm(page, mode, { name, email, password }) {
  await page.click('#openSettings');
  await page.click('#settings-tab-account');
  await page.click(`#accountEntry [data-mode="${mode}"]`);
  if (name) await page.fill('#accountName', name);
  await page.fill('#accountEmailInput', email);
  await page.fill('#accountPassword', password);
  await page.click('#accountSubmit');
}

describe('accounts on one device', () => {
  test('sign-up claims the items typed before it; sign-out hides them; another account never sees or uploads them', () => withDevices(1, async ({ page, net }) => {
    assert.equal(await page.textContent('#connectionText'), 'Masuk Pilvo');
    const before = await addItem(page, { title: 'catatan sebelum daftar' });
    const email = 'budi@contoh.id';
    await accountForm(page, 'signup', { name: 'Budi', email, password: PASSWORD });
    await createPin(page);
    assert.equal(await page.textContent('#connectionText'), 'Pilvo aktif');
    const mine = await addItem(page, { title: 'catatan akun' });
    assert.equal(await syncOnce(page, net), true);
    assert.deepEqual(Object.keys(await serverRows(email)).sort(), [before, mine].sort());

    await page.click('#accountSignOut');
    await page.waitForFunction(() => document.querySelector('#connectionText').textContent === 'Masuk Pilvo');
    assert.deepEqual(await shownItems(page), {});

    const other = await newAccount('citra');
    await page.keyboard.press('Escape');
    await accountForm(page, 'signin', { email: other.email, password: PASSWORD });
    await page.waitForFunction(() => document.querySelector('#toast')?.textContent.includes('Akun tersambung'));
    await createPin(page);
    assert.deepEqual(await shownItems(page), {});
    await addItem(page, { title: 'milik citra' });
    assert.equal(await syncOnce(page, net), true);
    const citraRows = Object.values(await serverRows(other.email)).map((row) => row.payload.title);
    assert.deepEqual(citraRows, ['milik citra']);
    assert.deepEqual(Object.keys(await serverRows(email)).sort(), [before, mine].sort());

    await callPage(page, 'cloud', 'signOut');
    await callPage(page, 'cloud', 'signIn', email, PASSWORD);
    assert.deepEqual(Object.keys(await shownItems(page)).sort(), [before, mine].sort());
  }));

  test('a wrong password is told plainly and keeps the form', () => withDevices(1, async ({ page }) => {
    const account = await newAccount();
    await accountForm(page, 'signin', { email: account.email, password: 'salah-sekali' });
    await page.waitForFunction(() => document.querySelector('#accountStatus')?.textContent === 'Email atau kata sandi belum benar.');
    assert.equal((await cloudStateOf(page)).user, null);
  }));
});

describe('token refresh', () => {
  // Each case: the refresh answer the network gives, then what must hold.
  const cases = [
    { name: 'a refused refresh token signs out on this device', answer: 400, state: 'signed-out', signedIn: false },
    { name: 'a 401 on refresh signs out too', answer: 401, state: 'signed-out', signedIn: false },
    { name: 'a 500 on refresh keeps the session and reports the failure', answer: 500, state: 'sync-error', signedIn: true },
    { name: 'a dropped refresh keeps the session', answer: 'drop', state: 'sync-error', signedIn: true },
  ];
  for (const c of cases) {
    test(c.name, () => withDevices(1, async ({ page, net }) => {
      const account = await newAccount();
      await callPage(page, 'cloud', 'signIn', account.email, PASSWORD);
      await createPin(page);
      await addItem(page, { title: 'tetap ada' });
      // The session is about to expire: the next request refreshes first.
      await page.evaluate(() => {
        const saved = JSON.parse(localStorage.getItem('pilvo-cloud-session'));
        localStorage.setItem('pilvo-cloud-session', JSON.stringify({ ...saved, expires_at: Math.floor(Date.now() / 1000) + 30 }));
      });
      await page.reload();
      await page.waitForFunction(() => window.__PILVO_APP_READY === true);
      net.fail(c.answer, (request, url) => url.search.includes('grant_type=refresh_token'));
      assert.equal(await syncOnce(page, net), false);
      const state = await cloudStateOf(page);
      assert.equal(state.state, c.state);
      assert.equal(state.user !== null, c.signedIn);
      assert.equal(await page.evaluate(() => localStorage.getItem('pilvo-cloud-session') !== null), c.signedIn);
      assert.equal(Object.keys(await shownItems(page)).length, c.signedIn ? 1 : 0);
      if (c.signedIn) {
        assert.equal(await syncOnce(page, net), true);
        assert.equal(Object.keys(await serverRows(account.email)).length, 1);
      }
    }));
  }

  test('requests that need a refresh at the same moment share one refresh; a session 90 s from expiry is not refreshed', () => withDevices(1, async ({ page, net }) => {
    const account = await newAccount();
    await callPage(page, 'cloud', 'signIn', account.email, PASSWORD);
    await createPin(page);
    const setExpiry = (seconds) => page.evaluate((s) => {
      const saved = JSON.parse(localStorage.getItem('pilvo-cloud-session'));
      localStorage.setItem('pilvo-cloud-session', JSON.stringify({ ...saved, expires_at: Math.floor(Date.now() / 1000) + s }));
    }, seconds);
    const refreshes = () => net.count(/grant_type=refresh_token/);
    await setExpiry(90);
    await page.reload();
    await page.waitForFunction(() => window.__PILVO_APP_READY === true);
    await Promise.all([callPage(page, 'cloud', 'readAccountPin'), callPage(page, 'cloud', 'readAccountPin')]);
    assert.equal(refreshes(), 0);
    await setExpiry(30);
    await page.reload();
    await page.waitForFunction(() => window.__PILVO_APP_READY === true);
    await Promise.all([callPage(page, 'cloud', 'readAccountPin'), callPage(page, 'cloud', 'readAccountPin'), syncOnce(page, net)]);
    assert.equal(refreshes(), 1);
  }));
});

describe('sessions arriving from a mail link', () => {
  const recoveryLink = (email) => mailLink(stage, email);

  test('a recovery started on this device is taken; the link is removed from the address', () => withDevices(1, async ({ page }) => {
    const account = await newAccount();
    await callPage(page, 'cloud', 'requestPasswordReset', account.email);
    const link = await recoveryLink(account.email);
    await page.goto(link);
    await page.waitForFunction(() => window.__PILVO_APP_READY === true);
    assert.equal((await cloudStateOf(page)).user, account.email);
    assert.equal(await page.evaluate(async () => (await import(`/cloud.js${new URL(document.querySelector('script[type="module"]').src).search}`)).cloudState.redirectType), 'recovery');
    assert.equal(await page.evaluate(() => location.hash), '');
  }));

  test('a link this device did not start waits for a yes, and claims local items only then', () => withDevices(2, async (starter, other) => {
    const account = await newAccount();
    await callPage(starter.page, 'cloud', 'requestPasswordReset', account.email);
    const link = await recoveryLink(account.email);
    const local = await addItem(other.page, { title: 'tanpa akun' });
    await other.page.goto(link);
    await other.page.waitForFunction(() => window.__PILVO_APP_READY === true);
    assert.equal((await cloudStateOf(other.page)).user, null);
    await other.page.waitForSelector('#accountRedirect', { state: 'visible', timeout: 5000 });
    assert.deepEqual(Object.keys(await shownItems(other.page)), [local]);
    await other.page.click('[data-action="redirect-yes"]');
    await other.page.waitForFunction(() => document.querySelector('#connectionText').textContent === 'Pilvo aktif');
    await other.page.waitForFunction(() => document.querySelector('#accountRedirect').hidden);
    await waitForCloudState(other.page, 'synced');
    assert.deepEqual(Object.keys(await serverRows(account.email)), [local]);
  }));

  test('a link never replaces another account signed in here', () => withDevices(1, async ({ page }) => {
    const signedIn = await newAccount('dewi');
    const linked = await newAccount('eko');
    await callPage(page, 'cloud', 'signIn', signedIn.email, PASSWORD);
    await createPin(page);
    await callPage(page, 'cloud', 'requestPasswordReset', linked.email);
    await page.goto(await recoveryLink(linked.email));
    await page.waitForFunction(() => window.__PILVO_APP_READY === true);
    assert.equal((await cloudStateOf(page)).user, signedIn.email);
    assert.equal(await page.isVisible('#accountRedirect'), true);
    await page.click('[data-action="redirect-no"]');
    assert.equal(await page.isVisible('#accountRedirect'), false);
    assert.equal((await cloudStateOf(page)).user, signedIn.email);
  }));
});

describe('pushing through a broken network', () => {
  test('a reload in the middle of a push loses nothing and applies the change once', () => withDevices(1, async ({ page, net }) => {
    const account = await newAccount();
    await callPage(page, 'cloud', 'signIn', account.email, PASSWORD);
    const id = await addItem(page, { title: 'draf' });
    assert.equal(await syncOnce(page, net), true);
    await editItem(page, id, { title: 'final' });
    net.fail('lose-ack-hang', pushes);
    callPage(page, 'cloud', 'syncNow').catch(() => {});
    while (!net.held.length) await new Promise((resolve) => setTimeout(resolve, 10));
    await page.reload();
    await page.waitForFunction(() => window.__PILVO_APP_READY === true);
    net.held.length = 0; // held for the page that is gone
    assert.equal((await queueOf(page)).length, 1);
    const applied = net.count(/rpc\/apply_record_change/);
    const ok = await syncOnce(page, net);
    assert.equal(ok, true, JSON.stringify([await cloudStateOf(page), net.requests.slice(-4)]));
    assert.equal(net.count(/rpc\/apply_record_change/), applied, 'the acknowledged change is not sent again');
    assert.deepEqual(await queueOf(page), []);
    const row = (await serverRows(account.email))[id];
    assert.equal(row.revision, 2);
    assert.equal(row.payload.title, 'final');
    assert.equal((await shownItems(page))[id].cloudRevision, 2);
  }));

  test('a request that never answers gives up after 8 seconds; the change waits and goes up once', () => withDevices(1, async ({ page, net }) => {
    const account = await newAccount();
    await callPage(page, 'cloud', 'signIn', account.email, PASSWORD);
    // The quiet poll would fall due at the very instant of the time-out (two 4-second ticks)
    // and could send the waiting change before it is looked at.
    await callPage(page, 'cloud-sync', 'stopLiveUpdates');
    const id = await addItem(page, { title: 'lambat' });
    net.fail('lose-ack-hang', pushes);
    assert.equal(await syncOnce(page, net), false);
    assert.deepEqual(await cloudStateOf(page), { state: 'sync-error', error: 'Waktu permintaan habis.', user: account.email, conflicts: 0 });
    assert.equal((await queueOf(page)).length, 1);
    assert.equal(await syncOnce(page, net, { quiet: true }), true);
    assert.equal((await cloudStateOf(page)).state, 'live');
    assert.deepEqual(await queueOf(page), []);
    assert.equal((await serverRows(account.email))[id].revision, 1);
  }));

  test('more rows than one answer holds all arrive, and no queued change turns into a false clash', () => withDevices(2, async (writer, reader) => {
    const account = await newAccount();
    const signedIn = await api.signIn(account.email, PASSWORD);
    const token = signedIn.json.access_token;
    const ids = [];
    for (let i = 0; i < 1200; i += 1) {
      const id = crypto.randomUUID();
      ids.push(id);
      const answer = await api.apply(token, { id, operationId: crypto.randomUUID(), kind: 'todo', payload: { id, kind: 'todo', type: 'todo', title: `tugas ${i}` } });
      assert.equal(answer.status, 200, answer.text);
    }
    await callPage(reader.page, 'cloud', 'signIn', account.email, PASSWORD);
    assert.equal(Object.keys(await shownItems(reader.page)).length, 1200);
    // The newest rows are edited on the reader; their entries must go up, not be held as clashes.
    const newest = ids.slice(-5);
    for (const id of newest) await editItem(reader.page, id, { title: 'diubah' });
    assert.equal(await syncOnce(reader.page, reader.net), true);
    assert.deepEqual(await queueOf(reader.page), []);
    const rows = await serverRows(account.email);
    for (const id of newest) assert.equal(rows[id].payload.title, 'diubah');
    // Record reads page; the account PIN row is read alone, by its id, and so are the records
    // of queued changes and the newest change number, none of which can fill an answer.
    const fitsOneAnswer = (path) => /[?&]id=in\.\(|^\/rest\/v1\/user_records\?select=change_seq&.*limit=1$/.test(path);
    assert.ok(reader.net.requests.every((r) => !r.path.startsWith('/rest/v1/user_records?select=') || fitsOneAnswer(r.path) || /limit=1000/.test(r.path)));
    void writer;
  }));
});

describe('pushing the queue in batches', () => {
  const BATCH = /^POST \/rest\/v1\/rpc\/apply_record_changes$/;
  const SINGLE = /^POST \/rest\/v1\/rpc\/apply_record_change$/;
  const BATCH_CHANGES = 64;

  // `count` items saved on the page, in one store transaction; resolves their ids in order.
  const addItems = (page, count, title = 'tugas') => page.evaluate(async ([n, t]) => {
    const db = await import(`/db.js${new URL(document.querySelector('script[type="module"]').src).search}`);
    const items = Array.from({ length: n }, (_, i) => db.createItem({ type: 'todo', title: `${t} ${i}` }));
    await db.transactItems(() => ({ put: items }));
    return items.map((item) => item.id);
  }, [count, title]);

  test('a first sync of a few hundred items goes up in a handful of calls and shows on a second device', () => withDevices(2, async (first, second) => {
    const account = await newAccount();
    const ids = await addItems(first.page, 300);
    await callPage(first.page, 'cloud', 'signIn', account.email, PASSWORD);
    assert.equal((await cloudStateOf(first.page)).state, 'synced');
    assert.equal(first.net.count(BATCH), Math.ceil(300 / BATCH_CHANGES));
    assert.equal(first.net.count(SINGLE), 0);
    assert.deepEqual(await queueOf(first.page), []);
    const shown = await shownItems(first.page);
    assert.ok(ids.every((id) => shown[id].cloudRevision === 1 && shown[id].syncStatus === 'synced'));

    const rows = await serverRows(account.email);
    assert.deepEqual(Object.keys(rows).sort(), [...ids].sort());
    assert.ok(ids.every((id, i) => rows[id].revision === 1 && rows[id].payload.title === `tugas ${i}`));
    await callPage(second.page, 'cloud', 'signIn', account.email, PASSWORD);
    const there = await shownItems(second.page);
    assert.deepEqual(Object.keys(there).sort(), [...ids].sort());
    assert.ok(ids.every((id, i) => there[id].title === `tugas ${i}` && there[id].cloudRevision === 1));
    assert.equal(second.net.count(BATCH) + second.net.count(SINGLE), 0, 'a device with nothing queued sends nothing');
  }));

  // Another device changes one record while this device's batch is on its way; that entry is
  // refused as stale, the others are settled, and only that one is merged or held for the user.
  const staleCases = [
    { name: 'different fields merge and go up in the next call', field: 'note', ok: true, title: 'judul baru', note: 'catatan lain', revision: 3 },
    { name: 'the same field becomes a clash for that record alone', field: 'title', ok: false, title: 'judul lain', revision: 2 },
  ];
  for (const c of staleCases) {
    test(`a stale entry in a batch: ${c.name}`, () => withDevices(1, async ({ page, net }) => {
      const account = await newAccount();
      await callPage(page, 'cloud', 'signIn', account.email, PASSWORD);
      const ids = await addItems(page, 3);
      assert.equal(await syncOnce(page, net), true);
      const [stale, ...others] = ids;
      for (const id of ids) await editItem(page, id, { title: 'judul baru' });
      const token = (await api.signIn(account.email, PASSWORD)).json.access_token;
      const row = (await serverRows(account.email))[stale];
      net.fail(async () => {
        const answer = await api.apply(token, {
          id: stale, operationId: crypto.randomUUID(), kind: 'todo', expectedRevision: 1,
          payload: { ...row.payload, [c.field]: c.field === 'note' ? 'catatan lain' : 'judul lain' },
        });
        assert.equal(answer.status, 200, answer.text);
      }, pushes);
      const calls = net.count(BATCH);
      assert.equal(await syncOnce(page, net), c.ok);
      const rows = await serverRows(account.email);
      for (const id of others) assert.deepEqual([rows[id].revision, rows[id].payload.title], [2, 'judul baru']);
      assert.equal(rows[stale].revision, c.revision);
      assert.equal(rows[stale].payload.title, c.title);
      if (c.note) assert.equal(rows[stale].payload.note, c.note);
      const shown = await shownItems(page);
      for (const id of others) assert.deepEqual([shown[id].syncStatus, shown[id].cloudRevision], ['synced', 2]);
      const queue = await queueOf(page);
      if (c.ok) {
        assert.deepEqual(queue, []);
        assert.equal(net.count(BATCH) - calls, 2, 'the merged change goes up in a call of its own');
      } else {
        assert.deepEqual(queue.map((entry) => [entry.id, Boolean(entry.conflictAt)]), [[stale, true]]);
        assert.equal(shown[stale].syncStatus, 'conflict');
        assert.equal((await cloudStateOf(page)).conflicts, 1);
        assert.equal(net.count(BATCH) - calls, 1, 'a clash is not sent again');
      }
      assert.equal(net.count(SINGLE), 0);
    }));
  }

  // The first of two batches is applied but its answer never arrives: the run stops there,
  // and the next run settles those entries from the pulled rows and sends only the rest.
  for (const fault of ['lose-ack', 'lose-ack-504']) {
    test(`a batch whose acknowledgement is lost (${fault}) is settled by the next run without being sent again`, () => withDevices(1, async ({ page, net }) => {
      const account = await newAccount();
      await callPage(page, 'cloud', 'signIn', account.email, PASSWORD);
      const ids = await addItems(page, BATCH_CHANGES + 10);
      net.fail(fault, pushes);
      assert.equal(await syncOnce(page, net), false);
      assert.equal(net.count(BATCH), 1, 'no further batch after a lost answer');
      assert.equal((await queueOf(page)).length, ids.length);
      assert.equal(Object.keys(await serverRows(account.email)).length, BATCH_CHANGES);

      assert.equal(await syncOnce(page, net), true);
      assert.equal(net.count(BATCH), 2, 'only the batch that was never sent goes up');
      assert.deepEqual(await queueOf(page), []);
      const rows = await serverRows(account.email);
      assert.equal(Object.keys(rows).length, ids.length);
      assert.ok(ids.every((id) => rows[id].revision === 1));
      const shown = await shownItems(page);
      assert.ok(ids.every((id) => shown[id].syncStatus === 'synced' && shown[id].cloudRevision === 1));
    }));
  }

  for (const fault of ['drop', 500]) {
    test(`a batch that fails (${fault}) leaves everything queued and no further batch goes out in that run`, () => withDevices(1, async ({ page, net }) => {
      const account = await newAccount();
      await callPage(page, 'cloud', 'signIn', account.email, PASSWORD);
      const ids = await addItems(page, 2 * BATCH_CHANGES + 1);
      net.fail(fault, pushes);
      assert.equal(await syncOnce(page, net), false);
      assert.equal(net.count(BATCH), 1);
      assert.equal(net.count(SINGLE), 0);
      const state = await cloudStateOf(page);
      assert.equal(state.state, 'sync-error');
      assert.equal((await queueOf(page)).length, ids.length);
      assert.deepEqual(await serverRows(account.email), {});
      assert.ok(Object.values(await shownItems(page)).every((item) => item.syncStatus === 'pending'));

      assert.equal(await syncOnce(page, net, { quiet: true }), true);
      assert.equal(net.count(BATCH), 1 + 3);
      assert.equal((await cloudStateOf(page)).state, 'live');
      assert.deepEqual(await queueOf(page), []);
      assert.equal(Object.keys(await serverRows(account.email)).length, ids.length);
    }));
  }

  test('a back end without the batch call is sent one change per call for the rest of the page', () => withDevices(1, async ({ page, net }) => {
    const account = await newAccount();
    await callPage(page, 'cloud', 'signIn', account.email, PASSWORD);
    const ids = await addItems(page, 3);
    net.fail({ status: 404, body: { code: 'PGRST202', message: 'Could not find the function public.apply_record_changes(p_changes) in the schema cache' } },
      (request, url) => url.pathname.endsWith('/rpc/apply_record_changes'));
    assert.equal(await syncOnce(page, net), true);
    assert.deepEqual([net.count(BATCH), net.count(SINGLE)], [1, 3]);
    assert.deepEqual(await queueOf(page), []);
    await editItem(page, ids[0], { title: 'sekali lagi' });
    await removeItem(page, ids[1]);
    assert.equal(await syncOnce(page, net), true);
    assert.deepEqual([net.count(BATCH), net.count(SINGLE)], [1, 5], 'the batch call is not tried again');
    const rows = await serverRows(account.email);
    assert.deepEqual([rows[ids[0]].revision, rows[ids[0]].payload.title], [2, 'sekali lagi']);
    assert.ok(rows[ids[1]].deleted_at);
    assert.equal(rows[ids[2]].revision, 1);
    assert.deepEqual(Object.keys(await shownItems(page)).sort(), [ids[0], ids[2]].sort());
  }));
});
