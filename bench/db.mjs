// Times the record store over 10 000 items in Node against fake-indexeddb (an in-memory
// model: figures show the store's own overhead, not a browser's disk). The Chromium run is
// tests/browser/db.test.mjs with PILVO_BENCH=1.
import 'fake-indexeddb/auto';
import * as db from '../interface/db.js';
import { runDbBench } from './db-bench.mjs';

for (const owner of [null, 'bench-user']) {
  await new Promise((resolve, reject) => {
    const request = indexedDB.deleteDatabase(db.DB_NAME);
    request.onsuccess = resolve;
    request.onerror = () => reject(request.error);
  });
  const rows = await runDbBench(db, { owner });
  console.log(`\nfake-indexeddb, ${owner ? 'signed in (queue written)' : 'anonymous'}`);
  console.table(rows);
}
