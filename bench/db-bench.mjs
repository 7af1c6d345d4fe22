// Store timings over 10 000 items, shared by the Node run (fake-indexeddb) and the Chromium
// run (real IndexedDB). Returns rows of { operation, runs, medianMs, minMs }.

const ITEMS = 10_000;
const RUNS = 7;

function item(db, i) {
  return {
    ...db.createItem({
      type: i % 3 ? 'expense' : 'reminder',
      description: `transaksi ${i}`,
      amountIdr: 1000 + i,
      category: 'Makan',
      occurredAt: new Date(Date.UTC(2025, 0, 1) + i * 60_000).toISOString(),
      sourceText: `beli makan ${i} ribu`,
      issues: [],
    }),
    createdAt: new Date(Date.UTC(2025, 0, 1) + i * 60_000).toISOString(),
  };
}

async function time(operation, run, runs = RUNS) {
  const samples = [];
  for (let i = 0; i < runs; i += 1) {
    const start = performance.now();
    await run(i);
    samples.push(performance.now() - start);
  }
  samples.sort((a, b) => a - b);
  const round = (ms) => Math.round(ms * 10) / 10;
  return { operation, runs, medianMs: round(samples[Math.floor(runs / 2)]), minMs: round(samples[0]) };
}

export async function runDbBench(db, { owner = null } = {}) {
  await db.configureOwner(owner, { claimLocal: false });
  const rows = [];
  const seed = Array.from({ length: ITEMS }, (_, i) => item(db, i));
  rows.push(await time(`seed ${ITEMS} items in one transactItems`, () => db.transactItems(() => ({ put: seed })), 1));
  const listed = await db.listItems();
  if (listed.length !== ITEMS) throw new Error(`expected ${ITEMS} items, listed ${listed.length}`);
  rows.push(await time('listItems', () => db.listItems()));
  rows.push(await time('transactItems reading all, writing none', () => db.transactItems((items) => ({ result: items.length }))));
  rows.push(await time('transactItems writing one item', (i) => db.transactItems((items) => ({
    put: [{ ...items[i], amountIdr: items[i].amountIdr + 1 }],
  }))));
  rows.push(await time('mutateItem writing one item', (i) => db.mutateItem(seed[i].id, (current) => ({ ...current, notified: true }))));
  rows.push(await time('saveItem of one item', (i) => db.saveItem({ ...seed[i], category: 'Belanja' })));
  if (owner) rows.push(await time('pendingChanges', () => db.pendingChanges()));
  return rows;
}
