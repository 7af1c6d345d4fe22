// Pure rules of the cloud synchroniser: server ids for legacy local ids, the
// meeting of two devices' changes, the polling back-off, the paged reads, when
// a pull reads every row, and the grouping of queued changes into calls.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { derivedId, localRecord, serverId } from '../../interface/cloud-ids.js';
import { isUuid } from '../../interface/uuid.js';
import {
  FULL_READ_INTERVAL_MS, inBatches, mergeChange, needsFullRead, pollDelay, readAllPages, sameVersion,
} from '../../interface/cloud-merge.js';
import { readCloudConfig, readRedirect, tokenSubject } from '../../interface/cloud-session.js';

describe('server ids', () => {
  test('a legacy id travels under a stable name-based UUID and comes back under its own id', async () => {
    const id = await derivedId('pilvo-shopping-plan');
    assert.match(id, /^[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.equal(await serverId('pilvo-shopping-plan'), id);
    assert.notEqual(await derivedId('pilvo-shopping-plan-2'), id);
    const row = { id, revision: 2, payload: { id: 'pilvo-shopping-plan', title: 'x' } };
    assert.equal((await localRecord(row)).id, 'pilvo-shopping-plan');
  });

  for (const [name, row, expected] of [
    ['a UUID row keeps its id', { id: 'a1b2c3d4-0000-4000-8000-000000000001', payload: { id: 'a1b2c3d4-0000-4000-8000-000000000001' } }, 'a1b2c3d4-0000-4000-8000-000000000001'],
    ['an upper-case local UUID is found again', { id: 'a1b2c3d4-0000-4000-8000-00000000000a', payload: { id: 'A1B2C3D4-0000-4000-8000-00000000000A' } }, 'A1B2C3D4-0000-4000-8000-00000000000A'],
    ['a payload id that does not derive the row id is ignored', { id: 'a1b2c3d4-0000-4000-8000-000000000002', payload: { id: 'someone-else' } }, 'a1b2c3d4-0000-4000-8000-000000000002'],
    ['a payload without id', { id: 'a1b2c3d4-0000-4000-8000-000000000003', payload: {} }, 'a1b2c3d4-0000-4000-8000-000000000003'],
  ]) {
    test(name, async () => assert.equal((await localRecord(row)).id, expected));
  }

  test('UUIDs of any case are sent in lower case; other text is not a UUID', async () => {
    assert.equal(await serverId('A1B2C3D4-0000-4000-8000-00000000000A'), 'a1b2c3d4-0000-4000-8000-00000000000a');
    assert.equal(isUuid('a1b2c3d4-0000-4000-8000-00000000000'), false);
  });
});

describe('two devices meet on one record', () => {
  const v = (payload, deleted = false) => ({ deleted, payload });
  const base = v({ title: 'rapat', place: 'kantor', amountIdr: 5000, updatedAt: '2026-01-01T00:00:00.000Z', version: 1 });
  const cases = [
    {
      name: 'different fields merge without asking',
      local: v({ ...base.payload, title: 'rapat tim', updatedAt: '2026-01-02T00:00:00.000Z', version: 2 }),
      remote: v({ ...base.payload, place: 'rumah', updatedAt: '2026-01-03T00:00:00.000Z', version: 2 }),
      action: 'send',
      content: { title: 'rapat tim', place: 'rumah', amountIdr: 5000 },
    },
    {
      name: 'a field added on one side and another changed on the other',
      local: v({ ...base.payload, note: 'bawa laptop' }),
      remote: v({ ...base.payload, amountIdr: 7000 }),
      action: 'send',
      content: { title: 'rapat', place: 'kantor', amountIdr: 7000, note: 'bawa laptop' },
    },
    {
      name: 'a field removed on one side stays removed',
      local: v({ title: 'rapat', amountIdr: 5000 }),
      remote: v({ ...base.payload, title: 'rapat pagi' }),
      action: 'send',
      content: { title: 'rapat pagi', amountIdr: 5000 },
    },
    {
      name: 'the same change on both sides needs nothing more',
      local: v({ ...base.payload, title: 'sama', version: 5 }),
      remote: v({ ...base.payload, title: 'sama', version: 2 }),
      action: 'accept-remote',
    },
    {
      name: 'a change already inside the newer row needs nothing more',
      local: v({ ...base.payload, title: 'rapat tim' }),
      remote: v({ ...base.payload, title: 'rapat tim', place: 'rumah' }),
      action: 'accept-remote',
    },
    {
      name: 'the same field changed differently waits for the user',
      local: v({ ...base.payload, title: 'A', place: 'lab' }),
      remote: v({ ...base.payload, title: 'B', amountIdr: 9000 }),
      action: 'conflict',
      fields: ['title'],
      mine: { title: 'A', place: 'lab', amountIdr: 9000 },
      theirs: { title: 'B', place: 'lab', amountIdr: 9000 },
    },
    {
      name: 'without a known base every difference waits for the user',
      base: null,
      local: v({ ...base.payload, title: 'rapat tim' }),
      remote: v({ ...base.payload, place: 'rumah' }),
      action: 'conflict',
      fields: ['place', 'title'],
    },
    {
      name: 'a deletion meets an edit: the user chooses',
      local: v(base.payload, true),
      remote: v({ ...base.payload, title: 'baru' }),
      action: 'conflict',
      fields: ['deleted'],
    },
    {
      name: 'an edit meets a deletion: the user chooses',
      local: v({ ...base.payload, title: 'baru' }),
      remote: v(base.payload, true),
      action: 'conflict',
      fields: ['deleted'],
    },
    {
      name: 'a deletion meets a newer row with nothing new: the deletion goes up',
      local: v(base.payload, true),
      remote: v({ ...base.payload, version: 4, updatedAt: '2026-02-01T00:00:00.000Z' }),
      action: 'send',
      deleted: true,
    },
    {
      name: 'an untouched copy meets a deletion: the deletion stands',
      local: v({ ...base.payload, version: 3 }),
      remote: v(base.payload, true),
      action: 'accept-remote',
    },
    { name: 'both deleted', local: v(base.payload, true), remote: v(base.payload, true), action: 'accept-remote' },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const result = mergeChange({ base: c.base === undefined ? base : c.base, local: c.local, remote: c.remote });
      assert.equal(result.action, c.action);
      const strip = ({ updatedAt, version, operationId, ...rest }) => rest;
      if (c.content) assert.deepEqual(strip(result.version.payload), c.content);
      if (c.deleted) assert.equal(result.version.deleted, true);
      if (c.fields) assert.deepEqual(result.fields, c.fields);
      if (c.mine) assert.deepEqual(strip(result.mine.payload), c.mine);
      if (c.theirs) assert.deepEqual(strip(result.theirs.payload), c.theirs);
    });
  }

  test('a merged version carries the later edit time and a version above both', () => {
    const result = mergeChange({ base, local: cases[0].local, remote: cases[0].remote });
    assert.equal(result.version.payload.updatedAt, '2026-01-03T00:00:00.000Z');
    assert.equal(result.version.payload.version, 3);
  });

  test('either choice of a clash, met again with the same rows, is settled without asking', () => {
    const c = cases.find((x) => x.action === 'conflict' && x.fields[0] === 'title');
    const clash = mergeChange({ base, local: c.local, remote: c.remote });
    for (const choice of [clash.mine, clash.theirs]) {
      const again = mergeChange({ base: c.remote, local: choice, remote: c.remote });
      assert.notEqual(again.action, 'conflict');
      const settled = again.action === 'send' ? again.version : c.remote;
      assert.ok(sameVersion(settled, choice) || sameVersion(settled, c.remote));
    }
  });
});

describe('polling back-off', () => {
  for (const [failures, delay] of [[0, 4000], [1, 10_000], [2, 20_000], [3, 40_000], [4, 60_000], [5, 60_000], [40, 60_000]]) {
    test(`${failures} failures: ${delay} ms`, () => assert.equal(pollDelay(failures), delay));
  }
});

describe('reading every row in pages', () => {
  // A server holding rows by id that answers at most `cap` rows a page.
  function server(count, cap) {
    const rows = Array.from({ length: count }, (_, i) => ({ id: `r-${String(i).padStart(5, '0')}`, revision: 1 }));
    const calls = [];
    const fetchPage = async (after, limit) => {
      calls.push(after);
      const from = after === null ? rows : rows.filter((row) => row.id > after);
      return from.slice(0, Math.min(limit, cap)).map((row) => ({ ...row }));
    };
    return { rows, calls, fetchPage };
  }

  for (const [count, pageSize, requests] of [[0, 1000, 1], [999, 1000, 1], [1000, 1000, 2], [5000, 1000, 6], [2500, 1000, 3]]) {
    test(`${count} rows in pages of ${pageSize}: ${requests} requests, every row once`, async () => {
      const { rows, calls, fetchPage } = server(count, 1000);
      const read = await readAllPages(fetchPage, pageSize);
      assert.deepEqual(read.map((row) => row.id), rows.map((row) => row.id));
      assert.equal(calls.length, requests);
    });
  }

  test('rows edited or added while the pages are read are neither skipped nor read twice', async () => {
    const { rows, fetchPage } = server(3000, 1000);
    let page = 0;
    const read = await readAllPages(async (after, limit) => {
      const answer = await fetchPage(after, limit);
      page += 1;
      if (page === 1) {
        rows[10].revision = 2; // already read
        rows[2500].revision = 2; // not read yet
        rows.push({ id: 'r-99999', revision: 1 });
      }
      return answer;
    }, 1000);
    const ids = read.map((row) => row.id);
    assert.equal(new Set(ids).size, ids.length);
    assert.equal(ids.length, 3001);
    assert.equal(read.find((row) => row.id === rows[2500].id).revision, 2);
  });

  test('a server that ignores the order is refused instead of looping', async () => {
    await assert.rejects(readAllPages(async () => Array.from({ length: 2 }, (_, i) => ({ id: `x${i}` })), 2));
  });
});

describe('reading the changes since a cursor', () => {
  // The server's feed: each applied change stamps its record with the next number.
  function feed(count) {
    let last = 0;
    const rows = new Map();
    const change = (id) => rows.set(id, { id, change_seq: (last += 1) });
    for (let i = 0; i < count; i += 1) change(`r-${i}`);
    const fetchPage = async (after, limit) => [...rows.values()]
      .filter((row) => row.change_seq > after).sort((a, b) => a.change_seq - b.change_seq).slice(0, limit)
      .map((row) => ({ ...row }));
    return { change, fetchPage, latest: () => last };
  }
  const bySeq = (after) => ({ after, key: (row) => Number(row.change_seq) });

  test('only what changed after the cursor is read, and a record changed while pages are read comes again at the end', async () => {
    const { change, fetchPage, latest } = feed(2500);
    const cursor = latest();
    for (const id of ['r-3', 'r-2000', 'new-1', 'r-3']) change(id);
    assert.deepEqual((await readAllPages(fetchPage, 1000, bySeq(cursor))).map((row) => row.id), ['r-2000', 'new-1', 'r-3']);

    let pages = 0;
    const read = await readAllPages(async (after, limit) => {
      pages += 1;
      const answer = await fetchPage(after, limit);
      if (pages === 1) change('r-5');
      return answer;
    }, 1000, bySeq(0));
    assert.equal(read.filter((row) => row.id === 'r-5').length, 2, 'read before and after its change');
    assert.equal(read.at(-1).id, 'r-5');
    assert.equal(new Set(read.map((row) => row.id)).size, 2501, 'every record once at least');
  });

  test('a feed that answers a number at or below the cursor is refused instead of looping', async () => {
    await assert.rejects(readAllPages(async () => [{ id: 'a', change_seq: 7 }], 1, bySeq(7)));
    await assert.rejects(readAllPages(async () => [{ id: 'a', change_seq: 'x' }], 1, bySeq(0)));
  });
});

describe('when a pull reads every row', () => {
  const NOW = Date.parse('2026-12-16T07:00:00.000Z');
  const cases = [
    ['no cursor yet: the first synchronisation', { cursor: null }, true],
    ['asked for (a resumed page, a new session)', { cursor: { seq: 9, fullAt: NOW }, due: true }, true],
    ['a full read a moment ago', { cursor: { seq: 9, fullAt: NOW - 1000 } }, false],
    ['the last full read just inside the interval', { cursor: { seq: 9, fullAt: NOW - FULL_READ_INTERVAL_MS + 1 } }, false],
    ['the last full read one interval ago', { cursor: { seq: 9, fullAt: NOW - FULL_READ_INTERVAL_MS } }, true],
    ['the clock went back before the last full read', { cursor: { seq: 9, fullAt: NOW + 60_000 } }, true],
  ];
  for (const [name, state, full] of cases) {
    test(`${name}: ${full ? 'every row' : 'the changes'}`, () => assert.equal(needsFullRead({ ...state, now: NOW }), full));
  }
});

describe('session helpers', () => {
  test('the token subject is read from the token payload', () => {
    const payload = Buffer.from(JSON.stringify({ sub: 'user-1', exp: 1 })).toString('base64url');
    assert.equal(tokenSubject(`h.${payload}.s`), 'user-1');
    assert.equal(tokenSubject('not a token'), null);
  });

  test('a mail link session is read and removed from the address', () => {
    const replaced = [];
    const loc = { hash: '#access_token=a&refresh_token=r&expires_in=100&type=recovery', pathname: '/', search: '?auth=recovery' };
    const before = Math.floor(Date.now() / 1000);
    const redirect = readRedirect(loc, { state: null, replaceState: (s, t, url) => replaced.push(url) });
    assert.equal(redirect.type, 'recovery');
    assert.equal(redirect.session.access_token, 'a');
    assert.equal(redirect.session.token_type, 'bearer');
    assert.ok(redirect.session.expires_at >= before + 100 && redirect.session.expires_at <= before + 101);
    assert.deepEqual(replaced, ['/?auth=recovery']);
    assert.equal(readRedirect({ hash: '#access_token=a', pathname: '/', search: '' }, null), null);
  });

  for (const [value, ok] of [
    [{ url: 'https://abc.supabase.co', publishableKey: 'sb_publishable_' + 'a'.repeat(31) }, true],
    [{ url: 'http://abc.supabase.co', publishableKey: 'sb_publishable_' + 'a'.repeat(31) }, false],
    [{ url: 'https://abc.supabase.co/x', publishableKey: 'sb_publishable_' + 'a'.repeat(31) }, false],
    [{ url: 'https://supabase.co.evil.com', publishableKey: 'sb_publishable_' + 'a'.repeat(31) }, false],
    [{ url: 'https://abc.supabase.co', publishableKey: 'sb_secret_' + 'a'.repeat(31) }, false],
  ]) {
    test(`settings ${value.url} ${value.publishableKey.slice(0, 10)}: ${ok ? 'taken' : 'refused'}`, () => {
      assert.equal(readCloudConfig(value) !== null, ok);
    });
  }
});

describe('queued changes grouped into calls', () => {
  // Items are [key, bytes]; each case lists the batches as the keys they hold.
  const cases = [
    { name: 'nothing queued, no call', items: [], options: { maxCount: 3 }, batches: [] },
    { name: 'by count, in order', items: [['a', 1], ['b', 1], ['c', 1], ['d', 1], ['e', 1], ['f', 1], ['g', 1]], options: { maxCount: 3 }, batches: [['a', 'b', 'c'], ['d', 'e', 'f'], ['g']] },
    { name: 'by size: a batch closes before the item that would pass the limit', items: [['a', 40], ['b', 40], ['c', 30], ['d', 10]], options: { maxCount: 10, maxBytes: 100 }, batches: [['a', 'b'], ['c', 'd']] },
    { name: 'exactly at the size limit stays together', items: [['a', 50], ['b', 50], ['c', 1]], options: { maxCount: 10, maxBytes: 100 }, batches: [['a', 'b'], ['c']] },
    { name: 'an item larger than the limit goes alone', items: [['a', 10], ['b', 500], ['c', 10]], options: { maxCount: 10, maxBytes: 100 }, batches: [['a'], ['b'], ['c']] },
    { name: 'a record is never twice in one call', items: [['a', 1], ['b', 1], ['a', 1], ['c', 1]], options: { maxCount: 10 }, batches: [['a', 'b'], ['a', 'c']] },
    { name: 'count and size together', items: [['a', 60], ['b', 10], ['c', 10], ['d', 10], ['e', 60]], options: { maxCount: 3, maxBytes: 100 }, batches: [['a', 'b', 'c'], ['d', 'e']] },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const batches = inBatches(c.items, { ...c.options, size: ([, bytes]) => bytes, key: ([key]) => key });
      assert.deepEqual(batches.map((batch) => batch.map(([key]) => key)), c.batches);
    });
  }

  test('without a size only the count limits a call', () => {
    const batches = inBatches(Array.from({ length: 130 }, (_, i) => i), { maxCount: 64 });
    assert.deepEqual(batches.map((batch) => batch.length), [64, 64, 2]);
    assert.deepEqual(batches.flat(), Array.from({ length: 130 }, (_, i) => i));
  });
});
