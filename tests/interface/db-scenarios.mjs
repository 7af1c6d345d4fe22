// Store scenarios shared by the Node run (fake-indexeddb) and the Chromium run (real
// IndexedDB). Each scenario takes `{ db, assert }`: the store module and an object offering
// equal, notEqual, deepEqual, ok and rejects with node:assert/strict semantics.
// Nothing here reads the wall clock: the store's instants come from `db.useClock`.

const DB_NAME = 'pilvo-local';
const A = 'user-a';
const B = 'user-b';
const T0 = Date.parse('2025-03-01T02:00:00.000Z');
const iso = (ms) => new Date(ms).toISOString();
const ITEM_INDEXES = ['createdAt', 'kind', 'kindEventAt', 'kindRecurrence', 'ownerId'];

// --- raw database access (what another program version or another window would do) -----

function settle(request) {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

// A connection closed a moment ago may still count as open and report "blocked" before the
// deletion goes ahead; only one that stays open is a leak.
function deleteDatabase() {
  return new Promise((resolve, reject) => {
    const request = globalThis.indexedDB.deleteDatabase(DB_NAME);
    let timer;
    request.onsuccess = () => {
      clearTimeout(timer);
      resolve();
    };
    request.onerror = () => {
      clearTimeout(timer);
      reject(request.error);
    };
    request.onblocked = () => {
      timer = setTimeout(() => reject(new Error('deleteDatabase blocked: a connection was left open')), 5000);
    };
  });
}

async function rawOpen(version, upgrade) {
  const request = version ? globalThis.indexedDB.open(DB_NAME, version) : globalThis.indexedDB.open(DB_NAME);
  if (upgrade) request.onupgradeneeded = () => upgrade(request.result, request.transaction);
  return settle(request);
}

// Both stores, read in one transaction, for "nothing changed" comparisons.
async function dump() {
  const conn = await rawOpen();
  try {
    const names = [...conn.objectStoreNames];
    if (!names.includes('items') || !names.includes('syncQueue')) return { items: [], queue: [] };
    const tx = conn.transaction(['items', 'syncQueue']);
    const [items, queue] = await Promise.all([
      settle(tx.objectStore('items').getAll()),
      settle(tx.objectStore('syncQueue').getAll()),
    ]);
    return { items, queue };
  } finally {
    conn.close();
  }
}

async function rawItem(id) {
  const { items } = await dump();
  return items.find((item) => item.id === id);
}

async function rawEntry(key) {
  const { queue } = await dump();
  return queue.find((entry) => entry.key === key);
}

// Replaces the global factory so that `hook` runs right after the store creates a transaction:
// the owner guard before the transaction has passed, the transaction's first callback has not
// yet run. That is the only place where an account switch "inside the transaction" can land.
async function withTransactionHook(hook, run) {
  const real = globalThis.indexedDB;
  const own = Object.getOwnPropertyDescriptor(globalThis, 'indexedDB');
  let fired = false;
  const wrapper = {
    open(...args) {
      const request = real.open(...args);
      request.addEventListener('success', () => {
        const conn = request.result;
        const transaction = conn.transaction;
        conn.transaction = function (...names) {
          const tx = transaction.apply(conn, names);
          if (!fired) {
            fired = true;
            hook(tx);
          }
          return tx;
        };
      });
      return request;
    },
    deleteDatabase: (...args) => real.deleteDatabase(...args),
    cmp: (...args) => real.cmp(...args),
  };
  Object.defineProperty(globalThis, 'indexedDB', { value: wrapper, configurable: true, writable: true });
  try {
    return await run();
  } finally {
    if (own) Object.defineProperty(globalThis, 'indexedDB', own);
    else delete globalThis.indexedDB;
  }
}

// --- common set-up ---------------------------------------------------------

// Empties the database and puts the module back to its start state; the clock is fixed.
export async function freshStore(db) {
  db.onLocalChange(null);
  await db.configureOwner(null, { claimLocal: false });
  await deleteDatabase();
  const clock = { now: T0 };
  db.useClock(() => clock.now);
  return clock;
}

function countChanges(db) {
  const counter = { calls: 0 };
  db.onLocalChange(() => {
    counter.calls += 1;
  });
  return counter;
}

const draft = (fields) => ({ type: 'todo', title: 'cuci piring', day: '2025-03-01', done: false, ...fields });

function serverRow(id, revision, payload, extra = {}) {
  return {
    id,
    operation_id: extra.operation_id ?? `op-${id}-${revision}`,
    kind: extra.kind ?? 'todo',
    payload: { id, type: 'todo', kind: 'todo', ...payload },
    revision,
    deleted_at: extra.deleted_at ?? null,
    updated_at: iso(T0),
  };
}

async function expectUnchanged(assert, action, check) {
  const before = await dump();
  await check(action());
  assert.deepEqual(await dump(), before);
}

// --- scenarios -------------------------------------------------------------

export const scenarios = {
  async 'createItem assigns kind, identity and status, replacing what the draft carried'({ db, assert }) {
    const clock = await freshStore(db);
    const kinds = [
      ['expense', 'finance'], ['income', 'finance'], ['reminder', 'reminder'], ['todo', 'todo'],
      ['goal', 'goal'], ['alarm', 'alarm'], ['cycle', 'cycle'], ['shopping', 'shopping'],
      ['shoppingPlan', 'shoppingPlan'], ['shoppingHistory', 'shoppingHistory'],
      ['attachment', 'attachment'], ['account', 'account'], ['installment', 'installment'],
      ['financeChoice', 'financeChoice'], ['financeChoiceOrder', 'financeChoiceOrder'],
    ];
    for (const [type, kind] of kinds) assert.equal(db.createItem({ type }).kind, kind, type);

    const carried = {
      type: 'expense', amountIdr: 25000, id: 'mine', kind: 'todo', operationId: 'x', version: 9,
      createdAt: 'old', updatedAt: 'old', syncStatus: 'synced', notified: true,
    };
    const anonymous = db.createItem(carried);
    assert.equal(anonymous.kind, 'finance');
    assert.equal(anonymous.amountIdr, 25000);
    assert.notEqual(anonymous.id, 'mine');
    assert.ok(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(anonymous.id));
    assert.notEqual(anonymous.operationId, 'x');
    assert.notEqual(anonymous.operationId, anonymous.id);
    assert.equal(anonymous.createdAt, iso(clock.now));
    assert.equal(anonymous.updatedAt, anonymous.createdAt);
    assert.equal(anonymous.version, 1);
    assert.equal(anonymous.syncStatus, 'local');
    assert.equal(anonymous.notified, false);

    await db.configureOwner(A, { claimLocal: false });
    assert.equal(db.createItem({ type: 'goal' }).syncStatus, 'pending');
    assert.equal(db.currentOwner(), A);
  },

  async 'anonymous saves are local, unqueued and listed newest first'({ db, assert }) {
    const clock = await freshStore(db);
    const changes = countChanges(db);
    const made = [];
    for (const [title, at] of [['b', 2], ['a', 1], ['c', 3]]) {
      clock.now = T0 + at * 1000;
      made.push(await db.saveItem(db.createItem(draft({ title }))));
    }
    assert.equal(changes.calls, 3);
    assert.deepEqual((await db.listItems()).map((item) => item.title), ['c', 'b', 'a']);
    const stored = await rawItem(made[0].id);
    assert.equal(stored.ownerId, null);
    assert.ok('ownerId' in stored, 'anonymous owner is stored as null, not absent');
    assert.equal(stored.syncStatus, 'local');
    assert.deepEqual((await dump()).queue, []);

    // updateItem stamps updatedAt only when the item has none.
    clock.now = T0 + 60_000;
    const { updatedAt, ...bare } = made[1];
    assert.ok(updatedAt);
    assert.equal((await db.updateItem(bare)).updatedAt, iso(clock.now));
    assert.equal((await db.updateItem({ ...made[1], updatedAt: 'kept' })).updatedAt, 'kept');
  },

  async 'owner partition: each account sees only its own items, claims take anonymous ones'({ db, assert }) {
    await freshStore(db);
    const changes = countChanges(db);
    const anonymous = [];
    for (const title of ['satu', 'dua', 'tiga']) anonymous.push(await db.saveItem(db.createItem(draft({ title }))));

    assert.equal(await db.configureOwner(A), 3);
    await Promise.resolve();
    assert.equal(changes.calls, 4, 'three saves and one claim');
    const claimed = await db.listItems();
    assert.equal(claimed.length, 3);
    for (const item of claimed) {
      assert.equal(item.ownerId, A);
      assert.equal(item.syncStatus, 'pending');
    }
    const entries = await db.pendingChanges();
    assert.deepEqual(entries.map((e) => e.key).sort(), anonymous.map((item) => `${A}:${item.id}`).sort());
    assert.ok(entries.every((e) => e.expectedRevision === 0 && e.deletedAt === null));

    await db.configureOwner(null, { claimLocal: false });
    assert.deepEqual(await db.listItems(), []);
    assert.equal(await db.ownedItem(anonymous[0].id), null);

    await db.configureOwner(B);
    const own = await db.saveItem(db.createItem(draft({ title: 'punya B' })));
    assert.deepEqual((await db.listItems()).map((item) => item.title), ['punya B']);
    assert.equal(await db.ownedItem(anonymous[0].id), null);
    // Another account's items are out of reach of every write path.
    assert.equal(await db.mutateItem(anonymous[0].id, (item) => ({ ...item, title: 'diubah' })), null);
    await db.deleteItem(anonymous[0].id);
    const seen = await db.transactItems((items) => ({ remove: [anonymous[1].id], result: items.map((i) => i.id) }));
    assert.deepEqual(seen, [own.id]);
    assert.deepEqual((await db.pendingChanges(B)).map((e) => e.id), [own.id]);
    assert.deepEqual(await db.pendingChanges(A), [], 'only the active owner has a readable queue');

    await db.configureOwner(A, { claimLocal: false });
    assert.deepEqual((await db.listItems()).map((item) => item.title).sort(), ['dua', 'satu', 'tiga']);
    assert.equal((await db.ownedItem(anonymous[0].id)).title, 'satu');
    assert.equal(await db.configureOwner(A), 0, 'nothing left to claim');
  },

  async 'listItemsOfKind gives the active account\'s items of that kind alone, newest first'({ db, assert }) {
    const clock = await freshStore(db);
    const save = async (type, title, at) => {
      clock.now = T0 + at * 1000;
      return db.saveItem(db.createItem(draft({ type, title })));
    };
    await save('alarm', 'tanpa akun', 1);
    await db.configureOwner(A, { claimLocal: false });
    await save('alarm', 'pagi', 2);
    await save('todo', 'tugas', 3);
    await save('alarm', 'malam', 4);
    await save('expense', 'kopi', 5);
    assert.deepEqual((await db.listItemsOfKind('alarm')).map((item) => item.title), ['malam', 'pagi']);
    assert.deepEqual((await db.listItemsOfKind('finance')).map((item) => item.title), ['kopi']);
    assert.deepEqual(await db.listItemsOfKind('goal'), []);
    await db.configureOwner(null, { claimLocal: false });
    assert.deepEqual((await db.listItemsOfKind('alarm')).map((item) => item.title), ['tanpa akun']);
  },

  async 'queue entries follow every write of a signed-in account'({ db, assert }) {
    const clock = await freshStore(db);
    await db.configureOwner(A);
    const first = await db.saveItem(db.createItem(draft({ title: 'beli beras' })));
    const key = `${A}:${first.id}`;
    const entry1 = await rawEntry(key);
    assert.equal(entry1.ownerId, A);
    assert.equal(entry1.id, first.id);
    assert.equal(entry1.kind, 'todo');
    assert.equal(entry1.expectedRevision, 0);
    assert.equal(entry1.deletedAt, null);
    assert.equal(entry1.hasLocalFile, false);
    assert.equal(entry1.queuedAt, iso(T0));
    const { ownerId, cloudRevision, syncStatus, ...payload } = first;
    assert.equal(ownerId, A);
    assert.equal(syncStatus, 'pending');
    assert.equal(cloudRevision, undefined);
    assert.deepEqual(entry1.payload, payload);

    // A second save replaces the entry; the base revision is the item's cloudRevision.
    clock.now = T0 + 5000;
    await db.saveItem({ ...first, title: 'beli beras 5 kg', cloudRevision: 7, syncStatus: 'synced' });
    const { queue } = await dump();
    assert.equal(queue.length, 1);
    assert.notEqual(queue[0].operationId, entry1.operationId);
    assert.equal(queue[0].queuedAt, iso(clock.now));
    assert.equal(queue[0].expectedRevision, 7);
    assert.equal(queue[0].payload.title, 'beli beras 5 kg');
    assert.equal((await rawItem(first.id)).syncStatus, 'pending', 'the caller cannot set syncStatus');

    // Files stay local: the entry says so, the payload does not carry them.
    const file = await db.saveItem({ ...db.createItem({ type: 'attachment', name: 'nota.txt' }), blob: new Blob(['nota']) });
    const fileEntry = await rawEntry(`${A}:${file.id}`);
    assert.equal(fileEntry.hasLocalFile, true);
    assert.ok(!('blob' in fileEntry.payload));
    assert.equal(await (await rawItem(file.id)).blob.text(), 'nota');

    // Deleting queues a tombstone carrying the item as it was.
    clock.now = T0 + 9000;
    const before = await rawItem(first.id);
    await db.deleteItem(first.id);
    const tombstone = await rawEntry(key);
    assert.equal(tombstone.deletedAt, iso(clock.now));
    assert.equal(tombstone.expectedRevision, 7);
    assert.deepEqual(tombstone.payload, (({ ownerId: o, cloudRevision: c, syncStatus: s, blob, ...rest }) => rest)(before));
    assert.equal(await rawItem(first.id), undefined);

    // transactItems: puts and removes are queued in the same transaction.
    const [x, y] = [db.createItem(draft({ title: 'x' })), db.createItem(draft({ title: 'y' }))];
    await db.transactItems(() => ({ put: [x, y] }));
    await db.transactItems(() => ({ put: [{ ...x, title: 'x2' }], remove: [y.id, 'tidak-ada'] }));
    assert.equal((await rawEntry(`${A}:${x.id}`)).payload.title, 'x2');
    assert.ok((await rawEntry(`${A}:${y.id}`)).deletedAt);
    assert.equal(await rawEntry(`${A}:tidak-ada`), undefined, 'unknown ids are not queued');

    // Store invariant: every item of the account has exactly one entry, every live entry an item.
    const end = await dump();
    const liveIds = end.items.filter((i) => i.ownerId === A).map((i) => i.id).sort();
    const queuedLive = end.queue.filter((e) => !e.deletedAt).map((e) => e.id).sort();
    assert.deepEqual(queuedLive, liveIds);
  },

  async 'the change listener runs once after each completed local write, never for sync writes'({ db, assert }) {
    await freshStore(db);
    await db.configureOwner(A);
    const changes = countChanges(db);
    const item = await db.saveItem(db.createItem(draft()));
    assert.equal(changes.calls, 1);
    await db.deleteItem('tidak-ada');
    assert.equal(changes.calls, 2, 'an unknown id still counts as a completed delete');
    await db.transactItems(() => ({}));
    assert.equal(changes.calls, 3);
    assert.equal(await db.mutateItem(item.id, () => null), null);
    assert.equal(await db.mutateItem('tidak-ada', () => ({})), null);
    assert.equal(changes.calls, 3, 'a mutate that wrote nothing does not notify');
    await db.mutateItem(item.id, (current) => ({ ...current, done: true }));
    assert.equal(changes.calls, 4);
    await db.transactItems(() => {
      throw new Error('batal');
    }).catch(() => {});
    assert.equal(changes.calls, 4, 'a failed write does not notify');

    const [entry] = await db.pendingChanges();
    await db.markSyncConflict(entry, 3);
    await db.acceptCloudChange(entry, serverRow(item.id, 1, { title: 'x' }));
    await db.mergeCloudRecords([serverRow('baru', 1, { title: 'baru' })]);
    assert.equal(changes.calls, 4);
    assert.equal(await db.configureOwner(B), 0);
    await Promise.resolve();
    assert.equal(changes.calls, 4, 'a claim of nothing does not notify');

    db.onLocalChange('bukan fungsi');
    await db.saveItem(db.createItem(draft()));
    assert.equal(changes.calls, 4);
    // A failing listener does not turn a completed save into a failure.
    db.onLocalChange(() => {
      throw new Error('listener rusak');
    });
    assert.ok(await db.saveItem(db.createItem(draft())));
  },

  async 'a failed write leaves both stores exactly as they were'({ db, assert }) {
    await freshStore(db);
    await db.configureOwner(A);
    const keep = await db.saveItem(db.createItem(draft({ title: 'tetap' })));
    const changes = countChanges(db);
    const thrown = new Error('pembaruan gagal');
    const cases = [
      ['transactItems whose update throws', () => db.transactItems(() => {
        throw thrown;
      }), { is: thrown }],
      ['transactItems that puts, then fails on a foreign item', () => db.transactItems(() => ({
        put: [db.createItem(draft({ title: 'baru' })), { ...keep, title: 'ubah' }, { ...keep, id: 'z', ownerId: B }],
      })), { message: 'Catatan milik akun lain tidak dapat dipindahkan.', code: 'foreign_item' }],
      ['transactItems with an item that has no key', () => db.transactItems(() => ({
        put: [db.createItem(draft()), { title: 'tanpa id' }], remove: [keep.id],
      })), {}],
      ['transactItems whose update is asynchronous', () => db.transactItems(async () => ({
        put: [db.createItem(draft())],
      })), { message: 'Penyimpanan gagal.' }],
      ['mutateItem whose update throws', () => db.mutateItem(keep.id, () => {
        throw thrown;
      }), { message: 'Penyimpanan belum berhasil.', code: 'storage_failed' }],
      ['mutateItem whose update returns something that is not an item', () => db.mutateItem(keep.id, () => 42),
        { message: 'Penyimpanan belum berhasil.' }],
      ['mutateItem whose result claims another owner', () => db.mutateItem(keep.id, (item) => ({ ...item, ownerId: B })),
        { message: 'Catatan milik akun lain tidak dapat dipindahkan.' }],
      ['saveItem of another owner\'s copy', () => db.saveItem({ ...keep, ownerId: B }),
        { message: 'Catatan milik akun lain tidak dapat disimpan.', code: 'foreign_item' }],
    ];
    for (const [name, action, expected] of cases) {
      await expectUnchanged(assert, action, (promise) => assert.rejects(promise, (error) => {
        if (expected.is) assert.equal(error, expected.is, name);
        if (expected.message) assert.equal(error.message, expected.message, name);
        if (expected.code) assert.equal(error.code, expected.code, name);
        return true;
      }, name));
    }
    assert.equal(changes.calls, 0);
    // The dropped error of a mutate update is kept as the cause, for diagnosis.
    await assert.rejects(db.mutateItem(keep.id, () => {
      throw thrown;
    }), (error) => error.cause === thrown);
  },

  async 'an account switch during a write fails it and writes nothing'({ db, assert }) {
    await freshStore(db);
    await db.configureOwner(A);
    const item = await db.saveItem(db.createItem(draft({ title: 'milik A' })));
    const SAVE = 'Akun berubah saat menyimpan catatan. Coba lagi.';
    const DELETE = 'Akun berubah saat menghapus catatan. Coba lagi.';
    const writes = [
      ['saveItem', () => db.saveItem({ ...item, title: 'ubah' }), SAVE],
      ['updateItem', () => db.updateItem({ ...item, title: 'ubah' }), SAVE],
      ['deleteItem', () => db.deleteItem(item.id), DELETE],
      ['transactItems', () => db.transactItems(() => ({ put: [db.createItem(draft())], remove: [item.id] })), SAVE],
      ['mutateItem', () => db.mutateItem(item.id, (current) => ({ ...current, title: 'ubah' })), SAVE],
    ];
    const switches = [
      // Switched right after the call, before the database is open.
      ['before the database opens', async (write) => {
        const promise = write();
        await db.configureOwner(B, { claimLocal: false });
        return promise;
      }],
      // Switched after the guard passed, before the transaction's first read returns.
      ['inside the transaction', (write) => withTransactionHook(() => {
        db.configureOwner(B, { claimLocal: false });
      }, write)],
      // Switched to anonymous: the anonymous partition must not receive A's data either.
      ['to no account inside the transaction', (write) => withTransactionHook(() => {
        db.configureOwner(null, { claimLocal: false });
      }, write)],
    ];
    const changes = countChanges(db);
    for (const [when, during] of switches) {
      for (const [name, write, message] of writes) {
        await db.configureOwner(A, { claimLocal: false });
        await expectUnchanged(assert, () => during(write), (promise) => assert.rejects(promise, (error) => {
          assert.equal(error.message, message, `${name} ${when}`);
          assert.equal(error.code, 'owner_changed');
          return true;
        }, `${name} ${when}`));
      }
    }
    assert.equal(changes.calls, 0);

    // Reads answer empty instead of failing.
    const reads = [
      ['listItems', () => db.listItems(), []],
      ['ownedItem', () => db.ownedItem(item.id), null],
      ['pendingChanges', () => db.pendingChanges(A), []],
    ];
    for (const [when, during] of switches.slice(0, 2)) {
      for (const [name, read, empty] of reads) {
        await db.configureOwner(A, { claimLocal: false });
        assert.deepEqual(await during(read), empty, `${name} ${when}`);
      }
    }
    await db.configureOwner(A, { claimLocal: false });
    assert.equal((await db.ownedItem(item.id)).title, 'milik A');
  },

  async 'a claim interrupted by an account switch claims nothing'({ db, assert }) {
    await freshStore(db);
    for (const title of ['a', 'b']) await db.saveItem(db.createItem(draft({ title })));
    const claim = db.configureOwner(A);
    await db.configureOwner(null, { claimLocal: false });
    assert.equal(await claim, 0, 'switched before the database opened');
    const claimInside = await withTransactionHook(() => {
      db.configureOwner(B, { claimLocal: false });
    }, () => db.configureOwner(A));
    assert.equal(claimInside, 0, 'switched during the walk');
    const { items, queue } = await dump();
    assert.ok(items.every((item) => item.ownerId === null && item.syncStatus === 'local'));
    assert.deepEqual(queue, []);
  },

  async 'one account can never overwrite or take over another account\'s item'({ db, assert }) {
    await freshStore(db);
    const LEGACY = 'pilvo-shopping-archive-v2';
    await db.configureOwner(A);
    await db.saveItem({ id: LEGACY, kind: 'migration', createdAt: iso(T0) });
    const aShared = await db.saveItem({ ...db.createItem(draft({ title: 'rahasia A' })), id: 'pilvo-shopping-plan' });
    const changes = countChanges(db);

    // The same ids written under another account or without one: the copy being written
    // carries no owner, so only the stored record can tell.
    const attempts = [
      [B, 'saveItem', () => db.saveItem({ id: LEGACY, kind: 'migration', createdAt: iso(T0 + 1) }),
        'Catatan milik akun lain tidak dapat disimpan.'],
      [B, 'updateItem', () => db.updateItem({ ...aShared, ownerId: null, title: 'diambil B' }),
        'Catatan milik akun lain tidak dapat disimpan.'],
      [B, 'transactItems', () => db.transactItems(() => ({ put: [{ ...aShared, ownerId: undefined, title: 'diambil B' }] })),
        'Catatan milik akun lain tidak dapat dipindahkan.'],
      [null, 'saveItem', () => db.saveItem({ ...aShared, ownerId: null, title: 'tanpa akun' }),
        'Catatan milik akun lain tidak dapat disimpan.'],
      [null, 'transactItems', () => db.transactItems(() => ({ put: [{ id: LEGACY, kind: 'migration' }] })),
        'Catatan milik akun lain tidak dapat dipindahkan.'],
    ];
    for (const [owner, name, attempt, message] of attempts) {
      await db.configureOwner(owner, { claimLocal: false });
      await expectUnchanged(assert, attempt, (promise) => assert.rejects(promise, (error) => {
        assert.equal(error.message, message, `${owner} ${name}`);
        assert.equal(error.code, 'foreign_item');
        return true;
      }, `${owner} ${name}`));
    }
    assert.equal(changes.calls, 0);

    // Ownership of anonymous records changes only through a claim: a signed-in save over
    // an anonymous record under the same id is refused as well.
    await db.configureOwner(null, { claimLocal: false });
    const loose = await db.saveItem({ ...db.createItem(draft({ title: 'tanpa akun' })), id: 'bersama' });
    await db.configureOwner(B, { claimLocal: false });
    await assert.rejects(db.saveItem({ ...loose, ownerId: null, title: 'B' }), { code: 'foreign_item' });
    assert.equal((await rawItem('bersama')).ownerId, null);
    assert.equal(await db.configureOwner(B), 1);
    assert.equal((await db.saveItem({ ...loose, title: 'B' })).ownerId, B, 'after the claim B may edit it');

    await db.configureOwner(A, { claimLocal: false });
    assert.equal((await db.ownedItem('pilvo-shopping-plan')).title, 'rahasia A');
    assert.ok(await db.ownedItem(LEGACY));
  },

  async 'deleting fails, and deletes nothing, when the account switches inside the transaction'({ db, assert }) {
    await freshStore(db);
    await db.configureOwner(A);
    const item = await db.saveItem(db.createItem(draft()));
    const changes = countChanges(db);
    await expectUnchanged(assert, () => withTransactionHook(() => {
      db.configureOwner(null, { claimLocal: false });
    }, () => db.deleteItem(item.id)), (promise) => assert.rejects(promise, {
      message: 'Akun berubah saat menghapus catatan. Coba lagi.',
    }));
    assert.equal(changes.calls, 0);
    await db.configureOwner(A, { claimLocal: false });
    await db.deleteItem(item.id);
    assert.equal(await db.ownedItem(item.id), null);
  },

  async 'pendingChanges lists the active owner\'s queue oldest first, conflicts on request'({ db, assert }) {
    const clock = await freshStore(db);
    await db.configureOwner(A);
    const saved = {};
    for (const [title, at] of [['x', 30], ['y', 10], ['z', 20]]) {
      clock.now = T0 + at * 1000;
      saved[title] = await db.saveItem(db.createItem(draft({ title })));
    }
    await db.configureOwner(B);
    await db.saveItem(db.createItem(draft({ title: 'punya B' })));
    await db.configureOwner(A, { claimLocal: false });
    assert.deepEqual((await db.pendingChanges()).map((e) => e.payload.title), ['y', 'z', 'x']);
    assert.deepEqual(await db.pendingChanges(B), []);
    assert.deepEqual(await db.pendingChanges(null), []);
    assert.deepEqual(await db.pendingChanges(''), []);

    const [oldest] = await db.pendingChanges();
    clock.now = T0 + 99_000;
    assert.equal(await db.markSyncConflict(oldest, '4'), true);
    assert.deepEqual((await db.pendingChanges()).map((e) => e.payload.title), ['z', 'x']);
    const all = await db.pendingChanges(A, { includeConflicts: true });
    assert.deepEqual(all.map((e) => e.payload.title), ['y', 'z', 'x']);
    assert.equal(all[0].conflictAt, iso(clock.now));
    assert.equal(all[0].remoteRevision, 4);
    assert.equal((await db.ownedItem(saved.y.id)).syncStatus, 'conflict');
  },

  async 'markSyncConflict marks only the change that was refused'({ db, assert }) {
    const clock = await freshStore(db);
    await db.configureOwner(A);
    const item = await db.saveItem({ ...db.createItem(draft()), cloudRevision: 2 });
    const [refused] = await db.pendingChanges();

    // A newer edit replaced the entry: the refusal is about an older change.
    const edited = await db.saveItem({ ...item, title: 'baru' });
    await expectUnchanged(assert, () => db.markSyncConflict(refused), async (p) => assert.equal(await p, false));
    const [current] = await db.pendingChanges();

    // Not while another account is active.
    await db.configureOwner(B, { claimLocal: false });
    await expectUnchanged(assert, () => db.markSyncConflict(current, 5), async (p) => assert.equal(await p, false));
    await db.configureOwner(A, { claimLocal: false });

    clock.now = T0 + 1000;
    assert.equal(await db.markSyncConflict(current), true);
    const marked = await rawEntry(current.key);
    assert.equal(marked.remoteRevision, null, 'the server refused without a revision');
    assert.equal(marked.conflictAt, iso(clock.now));
    assert.equal(marked.operationId, current.operationId);
    assert.equal((await rawItem(item.id)).syncStatus, 'conflict');

    // A later local edit replaces the marked entry with a fresh one on the old base revision.
    await db.saveItem({ ...edited, title: 'lagi' });
    const fresh = await rawEntry(current.key);
    assert.equal(fresh.conflictAt, undefined);
    assert.equal(fresh.expectedRevision, 2);
    assert.notEqual(fresh.operationId, current.operationId);
    assert.equal((await db.pendingChanges()).length, 1);
  },

  async 'acceptCloudChange applies the server\'s acknowledgement'({ db, assert }) {
    await freshStore(db);
    await db.configureOwner(A);
    const item = await db.saveItem(db.createItem(draft({ title: 'awal' })));
    const [change] = await db.pendingChanges();

    // Invalid acknowledgements change nothing.
    const invalid = [
      ['revision 0', { revision: 0 }], ['negative revision', { revision: -3 }],
      ['fractional revision', { revision: 1.5 }], ['text revision', { revision: '2x' }],
      ['missing revision', { revision: undefined }], ['unsafe revision', { revision: 2 ** 53 }],
      ['another id', { id: 'lain' }],
    ];
    for (const [name, override] of invalid) {
      const row = { ...serverRow(item.id, 1, { title: 'awal' }), ...override };
      await expectUnchanged(assert, () => db.acceptCloudChange(change, row), (p) =>
        assert.rejects(p, { message: 'Konfirmasi sinkronisasi belum valid.' }, name));
    }
    // Not while another account is active.
    await db.configureOwner(B, { claimLocal: false });
    await expectUnchanged(assert, () => db.acceptCloudChange(change, serverRow(item.id, 1, {})), async (p) => {
      await p;
    });
    await db.configureOwner(A, { claimLocal: false });

    const row = serverRow(item.id, '3', { title: 'dari server', extra: [1, 2] }, { operation_id: change.operationId });
    await db.acceptCloudChange(change, row);
    const stored = await rawItem(item.id);
    assert.deepEqual(stored, {
      ...row.payload, id: item.id, kind: 'todo', operationId: change.operationId,
      ownerId: A, cloudRevision: 3, syncStatus: 'synced',
    });
    assert.deepEqual((await dump()).queue, []);

    // Deleted on the server: the item and the entry go.
    await db.deleteItem(item.id);
    const [tombstone] = await db.pendingChanges();
    await db.acceptCloudChange(tombstone, serverRow(item.id, 4, {}, { deleted_at: iso(T0) }));
    assert.deepEqual(await dump(), { items: [], queue: [] });
  },

  async 'acceptCloudChange keeps a newer local edit and any file still on the device'({ db, assert }) {
    await freshStore(db);
    await db.configureOwner(A);
    const item = await db.saveItem(db.createItem(draft({ title: 'v1' })));
    const [inFlight] = await db.pendingChanges();
    await db.saveItem({ ...item, title: 'v2' });
    const [newer] = await db.pendingChanges();
    await db.acceptCloudChange(inFlight, serverRow(item.id, 5, { title: 'v1' }, { operation_id: inFlight.operationId }));
    const entry = await rawEntry(newer.key);
    assert.deepEqual(entry, { ...newer, expectedRevision: 5 });
    const kept = await rawItem(item.id);
    assert.equal(kept.title, 'v2');
    assert.equal(kept.cloudRevision, 5);
    assert.equal(kept.syncStatus, 'pending');

    // The file stays with the item however its change settles: files never come back from the server.
    const file = await db.saveItem({ ...db.createItem({ type: 'attachment', name: 'foto.jpg' }), blob: new Blob(['jpg']) });
    const fileChange = (await db.pendingChanges()).find((e) => e.id === file.id);
    assert.equal(fileChange.hasLocalFile, true);
    await db.acceptCloudChange(fileChange, serverRow(file.id, 1, { name: 'foto.jpg' }, { kind: 'attachment' }));
    const synced = await rawItem(file.id);
    assert.equal(synced.syncStatus, 'file-synced');
    assert.equal(await synced.blob.text(), 'jpg');
    await db.saveItem({ ...synced, name: 'foto2.jpg' });
    const renamed = (await db.pendingChanges()).find((e) => e.id === file.id);
    await db.acceptCloudChange({ ...renamed, hasLocalFile: false }, serverRow(file.id, 2, { name: 'foto2.jpg' }, { kind: 'attachment' }));
    const plain = await rawItem(file.id);
    assert.equal(plain.name, 'foto2.jpg');
    assert.equal(await plain.blob.text(), 'jpg');
  },

  async 'acceptCloudChanges settles many acknowledgements in one call, or none when one is invalid'({ db, assert }) {
    await freshStore(db);
    await db.configureOwner(A);
    const plain = await db.saveItem(db.createItem(draft({ title: 'satu' })));
    const doomed = await db.saveItem(db.createItem(draft({ title: 'dua' })));
    const busy = await db.saveItem(db.createItem(draft({ title: 'tiga' })));
    await db.deleteItem(doomed.id);
    const entries = await db.pendingChanges();
    const entryOf = (id) => entries.find((entry) => entry.id === id);
    await db.saveItem({ ...busy, title: 'tiga lagi' });
    const newer = (await db.pendingChanges()).find((entry) => entry.id === busy.id);
    const pairs = [
      [entryOf(plain.id), serverRow(plain.id, 1, { title: 'satu' }, { operation_id: entryOf(plain.id).operationId })],
      [entryOf(doomed.id), serverRow(doomed.id, 2, {}, { deleted_at: iso(T0) })],
      [entryOf(busy.id), serverRow(busy.id, 1, { title: 'tiga' })],
    ];

    await expectUnchanged(assert, () => db.acceptCloudChanges([...pairs, [entryOf(plain.id), serverRow('lain', 1, {})]]),
      (p) => assert.rejects(p, { message: 'Konfirmasi sinkronisasi belum valid.' }));
    await db.configureOwner(B, { claimLocal: false });
    await expectUnchanged(assert, () => db.acceptCloudChanges(pairs), async (p) => p);
    await db.configureOwner(A, { claimLocal: false });

    await db.acceptCloudChanges(pairs);
    const { items, queue } = await dump();
    assert.deepEqual(items.map((item) => [item.id, item.title, item.syncStatus, item.cloudRevision]).sort(), [
      [plain.id, 'satu', 'synced', 1], [busy.id, 'tiga lagi', 'pending', 1],
    ].sort());
    assert.deepEqual(queue, [{ ...newer, expectedRevision: 1 }]);
    await db.acceptCloudChanges([]);
  },

  async 'a late acknowledgement never replaces another account\'s record'({ db, assert }) {
    await freshStore(db);
    await db.configureOwner(A);
    const item = await db.saveItem({ ...db.createItem(draft({ title: 'A' })), id: 'pilvo-shopping-plan' });
    const [upload] = await db.pendingChanges();
    await db.deleteItem(item.id);
    const [tombstone] = await db.pendingChanges();
    await db.configureOwner(B, { claimLocal: false });
    await db.saveItem({ ...db.createItem(draft({ title: 'B' })), id: 'pilvo-shopping-plan' });
    await db.configureOwner(A, { claimLocal: false });

    await db.acceptCloudChange(tombstone, serverRow(item.id, 2, {}, { deleted_at: iso(T0) }));
    const afterDelete = await rawItem(item.id);
    assert.equal(afterDelete.ownerId, B);
    // The upload's acknowledgement arrives after its entry is gone (it was lost and re-read).
    await expectUnchanged(assert, () => db.acceptCloudChange(upload, serverRow(item.id, 1, { title: 'A' })),
      async (p) => p);
    assert.deepEqual(await db.pendingChanges(A, { includeConflicts: true }), []);
    assert.equal((await rawItem(item.id)).title, 'B');
  },

  async 'mergeCloudRecords: server copies win unless a local change waits or the local copy is newer'({ db, assert }) {
    await freshStore(db);
    await db.configureOwner(A);
    const base = (id, revision, payload = {}) => serverRow(id, revision, { title: id, ...payload });
    // Seed synced items through a first merge.
    const seeded = await db.mergeCloudRecords([
      base('same', 3), base('older', 3), base('newer', 3), base('changed', 3), base('gone', 3),
      base('queued', 3), base('conflicted', 3), base('file', 3, { name: 'f' }),
    ]);
    assert.equal(seeded, 8);
    await db.mutateItem('queued', (item) => ({ ...item, title: 'lokal' }));
    await db.mutateItem('conflicted', (item) => ({ ...item, title: 'lokal' }));
    const conflicted = (await db.pendingChanges()).find((e) => e.id === 'conflicted');
    await db.markSyncConflict(conflicted, 9);
    await db.mutateItem('file', (item) => ({ ...item, blob: new Blob(['isi']) }));
    const fileEntry = (await db.pendingChanges()).find((e) => e.id === 'file');
    await db.acceptCloudChange(fileEntry, base('file', 4, { name: 'f' }));
    await db.configureOwner(B, { claimLocal: false });
    await db.saveItem({ ...db.createItem(draft({ title: 'punya B' })), id: 'foreign' });
    await db.configureOwner(null, { claimLocal: false });
    await db.saveItem({ ...db.createItem(draft({ title: 'tanpa akun' })), id: 'loose' });
    await db.configureOwner(A, { claimLocal: false });

    const cases = [
      // [record, counted, title afterwards (undefined: no such item for A)]
      [base('same', 3), false, 'same'],
      [base('older', 2, { title: 'lama' }), false, 'older'],
      [base('newer', 4, { title: 'server' }), true, 'server'],
      [base('changed', 3, { title: 'beda' }), true, 'beda'],
      [{ ...base('gone', 8), deleted_at: iso(T0) }, true, undefined],
      [{ ...base('never-here', 2), deleted_at: iso(T0) }, false, undefined],
      [base('queued', 9, { title: 'server' }), false, 'lokal'],
      [base('conflicted', 9, { title: 'server' }), false, 'lokal'],
      [base('fresh', 1, { title: 'baru' }), true, 'baru'],
      [base('foreign', 9, { title: 'server' }), false, undefined],
      [base('loose', 9, { title: 'server' }), false, undefined],
      [base('file', 5, { name: 'g' }), true, 'file'],
    ];
    const before = new Map((await dump()).items.map((item) => [item.id, item]));
    const counted = await db.mergeCloudRecords(cases.map(([record]) => record));
    assert.equal(counted, cases.filter(([, change]) => change).length);
    for (const [record, , title] of cases) {
      const item = await db.ownedItem(record.id);
      assert.equal(item?.title, title, record.id);
    }
    const after = new Map((await dump()).items.map((item) => [item.id, item]));
    for (const id of ['same', 'older', 'queued', 'conflicted', 'foreign', 'loose']) {
      assert.deepEqual(after.get(id), before.get(id), `${id} untouched`);
    }
    const newer = after.get('newer');
    assert.equal(newer.cloudRevision, 4);
    assert.equal(newer.syncStatus, 'synced');
    assert.equal(newer.ownerId, A);
    assert.equal(newer.operationId, 'op-newer-4');
    assert.equal(after.get('file').name, 'g');
    assert.equal(await after.get('file').blob.text(), 'isi', 'a local file survives a pull');
    assert.equal(after.get('foreign').ownerId, B);
    assert.equal(after.get('loose').ownerId, null);
    assert.equal(await db.mergeCloudRecords(cases.map(([record]) => record)), 0, 'a repeated pull changes nothing');
    // The same merge tells what the account holds visibly and what waits in its queue.
    const report = await db.mergePulledRecords(cases.map(([record]) => record));
    assert.equal(report.changed, 0);
    assert.deepEqual([...report.shown].sort(), ['changed', 'conflicted', 'file', 'fresh', 'newer', 'older', 'queued', 'same']);
    assert.deepEqual([...report.queued].sort(), ['conflicted', 'queued']);
    assert.deepEqual(await db.mergePulledRecords([], B), { changed: 0, shown: null, queued: null });
  },

  async 'mergeCloudRecords only merges for the active account'({ db, assert }) {
    await freshStore(db);
    await db.configureOwner(A);
    const rows = [serverRow('r', 1, { title: 'r' })];
    assert.equal(await db.mergeCloudRecords(rows, B), 0);
    assert.equal(await db.mergeCloudRecords(rows, null), 0);
    const switched = db.mergeCloudRecords(rows);
    await db.configureOwner(B, { claimLocal: false });
    assert.equal(await switched, 0);
    assert.equal(await withTransactionHook(() => {
      db.configureOwner(null, { claimLocal: false });
    }, () => {
      db.configureOwner(A, { claimLocal: false });
      return db.mergeCloudRecords(rows);
    }), 0);
    assert.deepEqual((await dump()).items, []);
    await db.configureOwner(null, { claimLocal: false });
    assert.equal(await db.mergeCloudRecords(rows), 0, 'nothing is merged without an account');
  },

  async 'sameCloudValue compares structure, treating undefined keys as absent'({ db, assert }) {
    const table = [
      [1, 1, true], ['a', 'a', true], [null, null, true], [null, undefined, false], [0, '0', false],
      [{ a: 1, b: [1, { c: 2 }] }, { b: [1, { c: 2 }], a: 1 }, true],
      [{ a: 1 }, { a: 1, b: 2 }, false], [{ a: 1, b: undefined }, { a: 1 }, true],
      [[1, 2], [2, 1], false], [[], {}, false], [{ 0: 'x' }, ['x'], false], [{ a: null }, { a: {} }, false],
    ];
    for (const [left, right, same] of table) {
      assert.equal(db.sameCloudValue(left, right), same, JSON.stringify([left, right]));
      assert.equal(db.sameCloudValue(right, left), same, JSON.stringify([right, left]));
    }
  },

  async 'upgrading a version 1 database keeps every record and adds what is missing'({ db, assert }) {
    await freshStore(db);
    const legacy = [
      { id: 'pilvo-shopping-plan', kind: 'shoppingPlan', type: 'shoppingPlan', title: 'Belanja', createdAt: '2024-01-01T00:00:00.000Z' },
      { id: 'pilvo-shopping-archive-v2', kind: 'migration', createdAt: '2024-01-02T00:00:00.000Z' },
      { id: '0b8f4c1e-2d7a-4f0e-9c61-5a1d2e3f4a5b', kind: 'finance', type: 'expense', amountIdr: 15000, createdAt: '2024-01-03T00:00:00.000Z', syncStatus: 'local', blob: new Blob(['struk']) },
    ];
    const v1 = await rawOpen(1, (conn) => {
      const items = conn.createObjectStore('items', { keyPath: 'id' });
      items.createIndex('kind', 'kind');
      items.createIndex('createdAt', 'createdAt');
      for (const item of legacy) items.put(item);
    });
    assert.equal(v1.version, 1);
    v1.close();

    const listed = await db.listItems();
    assert.deepEqual(listed.map((item) => item.id), legacy.map((item) => item.id).reverse());
    assert.equal(await listed[0].blob.text(), 'struk');
    const conn = await rawOpen();
    try {
      assert.equal(conn.version, db.DB_VERSION);
      assert.deepEqual([...conn.objectStoreNames].sort(), ['items', 'syncCursors', 'syncQueue']);
      const tx = conn.transaction(['items', 'syncQueue']);
      const items = tx.objectStore('items');
      assert.deepEqual([...items.indexNames].sort(), ITEM_INDEXES);
      assert.equal(items.keyPath, 'id');
      assert.equal(tx.objectStore('syncQueue').keyPath, 'key');
      assert.equal(tx.objectStore('syncQueue').indexNames.length, 0);
      assert.equal(await settle(items.index('kind').count('migration')), 1);
    } finally {
      conn.close();
    }
    const { items } = await dump();
    assert.deepEqual(items.map(({ blob, ...rest }) => rest), legacy.map(({ blob, ...rest }) => rest)
      .sort((a, b) => (a.id < b.id ? -1 : 1)));
    assert.equal(await db.configureOwner(A), 3, 'upgraded records can be claimed');
    assert.equal((await db.pendingChanges()).length, 3);
  },

  async 'a version 1 database without stores, or a new one, gets the full schema'({ db, assert }) {
    for (const make of [async () => (await rawOpen(1)).close(), async () => {}]) {
      await freshStore(db);
      await make();
      await db.saveItem(db.createItem(draft()));
      const conn = await rawOpen();
      try {
        assert.equal(conn.version, db.DB_VERSION);
        const tx = conn.transaction(['items', 'syncQueue']);
        assert.deepEqual([...tx.objectStore('items').indexNames].sort(), ITEM_INDEXES);
      } finally {
        conn.close();
      }
      assert.equal((await db.listItems()).length, 1);
    }
  },

  async 'upgrading a version 2 database keeps every record and queue entry, indexes them and starts without a change cursor'({ db, assert }) {
    await freshStore(db);
    const schedule = (id, ownerId, extra) => ({
      id, kind: 'reminder', type: 'reminder', title: id, eventAt: '2025-03-10T02:00:00.000Z', createdAt: iso(T0), ownerId, ...extra,
    });
    const stored = [
      schedule('kos', A, { recurrence: { type: 'monthly', day: 10 }, syncStatus: 'pending', cloudRevision: 2 }),
      schedule('rapat', A, { syncStatus: 'synced', cloudRevision: 1 }),
      schedule('tanpa-waktu', null, { eventAt: undefined, syncStatus: 'local' }),
      { id: 'alarm', kind: 'alarm', type: 'alarm', ringAt: iso(T0), recurrence: { type: 'daily', hour: 5, minute: 0 }, ownerId: B, createdAt: iso(T0) },
      { id: 'struk', kind: 'finance', type: 'expense', amountIdr: 1, ownerId: A, createdAt: iso(T0), blob: new Blob(['struk']) },
    ];
    const queued = [
      { key: `${A}:kos`, ownerId: A, id: 'kos', operationId: 'op-1', kind: 'reminder', payload: { id: 'kos' }, expectedRevision: 2, deletedAt: null, queuedAt: iso(T0), hasLocalFile: false },
      { key: `${A}:gone`, ownerId: A, id: 'gone', operationId: 'op-2', kind: 'todo', payload: { id: 'gone' }, expectedRevision: 3, deletedAt: iso(T0), queuedAt: iso(T0), hasLocalFile: false, conflictAt: iso(T0), remoteRevision: 4 },
    ];
    // What the store of version 2 created, with its records in it.
    const v2 = await rawOpen(2, (conn) => {
      const items = conn.createObjectStore('items', { keyPath: 'id' });
      items.createIndex('kind', 'kind');
      items.createIndex('createdAt', 'createdAt');
      items.createIndex('ownerId', 'ownerId');
      const queue = conn.createObjectStore('syncQueue', { keyPath: 'key' });
      for (const item of stored) items.put(item);
      for (const entry of queued) queue.put(entry);
    });
    v2.close();
    const before = await dump();

    await db.configureOwner(A, { claimLocal: false });
    assert.equal(await db.readSyncCursor(A), null, 'no change cursor yet: the first pull reads everything');
    assert.deepEqual((await db.listItemsOfKind('reminder')).map((item) => item.id).sort(), ['kos', 'rapat']);
    const after = await dump();
    assert.deepEqual(after.queue, before.queue);
    assert.deepEqual(after.items.map(({ blob, ...rest }) => rest), before.items.map(({ blob, ...rest }) => rest));
    assert.equal(await after.items.find((item) => item.id === 'struk').blob.text(), 'struk');
    const conn = await rawOpen();
    try {
      assert.equal(conn.version, db.DB_VERSION);
      const items = conn.transaction('items').objectStore('items');
      assert.deepEqual([...items.indexNames].sort(), ITEM_INDEXES);
      // Records stored before the upgrade are found through the new indexes.
      assert.deepEqual(await settle(items.index('kindRecurrence').getAllKeys(['reminder', 'monthly'])), ['kos']);
      assert.deepEqual(await settle(items.index('kindEventAt').getAllKeys(['reminder', '2025-03-10T02:00:00.000Z'])), ['kos', 'rapat']);
    } finally {
      conn.close();
    }
  },

  async 'a write that reads a selection sees only the items it names and still guards every id it writes'({ db, assert }) {
    await freshStore(db);
    const at = (text) => Date.parse(text);
    const schedule = (id, eventAt, extra = {}) => ({ id, kind: 'reminder', type: 'reminder', title: id, eventAt, ...extra });
    await db.configureOwner(B, { claimLocal: false });
    await db.saveItem(schedule('milik-b', '2025-03-10T03:00:00.000Z'));
    await db.configureOwner(A, { claimLocal: false });
    await db.transactItems(() => ({
      put: [
        schedule('utc', '2025-03-10T03:00:00.000Z'),
        // Starts in other shapes a record may carry are read with the instant they name (the
        // offset one falls within the span though its text names the day after it).
        schedule('offset', '2025-03-11T01:30:00+09:00'),
        schedule('date', new Date(at('2025-03-10T05:00:00.000Z'))),
        schedule('words', new Date(at('2025-03-10T06:00:00.000Z')).toString()),
        schedule('kemarin-lusa', '2025-03-07T03:00:00.000Z'),
        schedule('bulanan', '2024-01-10T03:00:00.000Z', { recurrence: { type: 'monthly', day: 10 } }),
        { id: 'todo', kind: 'todo', type: 'todo', eventAt: '2025-03-10T03:00:00.000Z' },
      ],
    }));
    // The 10th of March on the wall clock of WIB.
    const day = [at('2025-03-09T17:00:00.000Z'), at('2025-03-10T17:00:00.000Z')];
    const cases = [
      ['a start span', [db.schedulesStartingBetween(...day)], ['date', 'offset', 'utc', 'words']],
      ['monthly schedules', [db.repeatingSchedules('monthly')], ['bulanan']],
      ['a kind', [db.itemsOfKind('todo')], ['todo']],
      ['an id, named twice', [db.itemWithId('utc'), db.schedulesStartingBetween(...day)], ['date', 'offset', 'utc', 'words']],
      ['nothing', [], []],
    ];
    for (const [name, reading, expected] of cases) {
      const seen = await db.transactItems((items) => ({ result: items.map((item) => item.id) }), { reading });
      assert.deepEqual(seen, expected, name);
      assert.deepEqual((await db.listSelectedItems(reading)).map((item) => item.id).sort(), expected, name);
    }
    // Writing ids the selection did not read: another account's record stays refused, the
    // account's own unread record is replaced and queued, an unread removal is a tombstone.
    const refused = await db.transactItems(() => ({ put: [schedule('milik-b', '2025-03-10T04:00:00.000Z')] }), { reading: [] })
      .then(() => null, (error) => error);
    assert.equal(refused?.code, 'foreign_item');
    await db.transactItems(() => ({ put: [{ ...schedule('kemarin-lusa', '2025-03-07T04:00:00.000Z'), cloudRevision: 5 }], remove: ['todo', 'tidak-ada'] }), { reading: [] });
    const { items, queue } = await dump();
    assert.equal(items.find((item) => item.id === 'milik-b').ownerId, B);
    assert.equal(items.find((item) => item.id === 'kemarin-lusa').eventAt, '2025-03-07T04:00:00.000Z');
    assert.equal(items.some((item) => item.id === 'todo'), false);
    assert.ok(queue.find((entry) => entry.key === `${A}:todo`)?.deletedAt);
    assert.equal(queue.some((entry) => entry.id === 'tidak-ada'), false);
  },

  async 'the change cursor is kept per account and only moves forward'({ db, assert }) {
    await freshStore(db);
    await db.configureOwner(A, { claimLocal: false });
    const cases = [
      // [saved, kept afterwards]
      [{ seq: 40, fullAt: T0 }, { seq: 40, fullAt: T0 }],
      [{ seq: 55, fullAt: T0 }, { seq: 55, fullAt: T0 }],
      [{ seq: 30, fullAt: T0 + 60_000 }, { seq: 55, fullAt: T0 + 60_000 }],
      [{ seq: 1.5, fullAt: T0 + 120_000 }, { seq: 55, fullAt: T0 + 60_000 }],
    ];
    for (const [saved, kept] of cases) {
      await db.saveSyncCursor(A, saved);
      assert.deepEqual(await db.readSyncCursor(A), kept, JSON.stringify(saved));
    }
    assert.equal(await db.readSyncCursor(B), null, 'only the active account reads its cursor');
  },

  async 'mutateItem and transactItems read and write the stored copy atomically'({ db, assert }) {
    await freshStore(db);
    await db.configureOwner(A);
    const counter = await db.saveItem(db.createItem({ type: 'goal', title: 'air putih', currentValue: 0 }));
    // Interleaved read-modify-writes: none may be lost.
    await Promise.all(Array.from({ length: 20 }, (_, i) => (i % 2
      ? db.mutateItem(counter.id, (item) => ({ ...item, currentValue: item.currentValue + 1 }))
      : db.transactItems((items) => {
        const item = items.find((candidate) => candidate.id === counter.id);
        return { put: [{ ...item, currentValue: item.currentValue + 1 }], result: item.currentValue };
      }))));
    const stored = await db.ownedItem(counter.id);
    assert.equal(stored.currentValue, 20);
    assert.equal((await rawEntry(`${A}:${counter.id}`)).payload.currentValue, 20);

    // transactItems resolves with `result`, lists in key order and keeps the id of a mutate.
    const ids = ['c', 'a', 'b'];
    for (const id of ids) await db.saveItem({ ...db.createItem(draft()), id });
    const order = await db.transactItems((items) => ({ result: items.map((item) => item.id) }));
    assert.deepEqual(order, [...order].sort());
    const mutated = await db.mutateItem('a', (item) => ({ ...item, id: 'z', title: 'tetap a' }));
    assert.equal(mutated.id, 'a');
    assert.equal(await db.ownedItem('z'), null);
    assert.equal(await db.mutateItem('a', () => 0), 0, 'a falsy result is passed through');
  },
};
