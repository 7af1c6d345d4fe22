// Pushes records through `pilvo cloud-dev` one procedure call each, as the
// synchroniser drains its queue (one entry after another), then times the
// full read the client makes on every run. Prints figures; asserts nothing.
//   node bench/cloud-sync.mjs [records]   (default 5000; PILVO_BINARY picks the program)
import { randomUUID } from 'node:crypto';
import { startCloudDev, cloudClient } from '../tests/helpers/cloud-dev.mjs';

const count = Number(process.argv[2] ?? 5000);
const cloud = await startCloudDev({ hooks: false });
try {
  const client = cloudClient(cloud);
  const signedUp = await client.signUp(`bench-${randomUUID().slice(0, 8)}@contoh.id`, 'rahasia123');
  const token = signedUp.json.access_token;

  let requests = 0;
  const started = performance.now();
  for (let i = 0; i < count; i += 1) {
    const id = randomUUID();
    const payload = {
      id, type: 'expense', kind: 'finance', amountIdr: 25000 + i, description: `kopi susu ${i}`, category: 'Makanan',
      occurredAt: new Date(Date.UTC(2025, 5, 1, 8, 0, i % 60)).toISOString(), account: 'Tunai',
      createdAt: new Date().toISOString(), updatedAt: new Date().toISOString(), version: 1, notified: false, operationId: randomUUID(),
    };
    const answer = await client.apply(token, { id, operationId: payload.operationId, kind: 'finance', payload });
    requests += 1;
    if (answer.status !== 200) throw new Error(`push ${i} answered ${answer.status}: ${answer.text}`);
  }
  const pushMs = performance.now() - started;

  const reads = [];
  let rows = 0;
  let bytes = 0;
  for (let i = 0; i < 5; i += 1) {
    const readStarted = performance.now();
    const answer = await client.readAll(token);
    reads.push(performance.now() - readStarted);
    rows = answer.json.length;
    bytes = answer.text.length;
  }
  reads.sort((a, b) => a - b);

  console.log(`push: ${count} records, ${requests} requests, ${(pushMs / 1000).toFixed(2)} s ` +
              `(${(pushMs / count).toFixed(2)} ms per call, ${Math.round(count / (pushMs / 1000))} calls/s)`);
  console.log(`full read: ${rows} rows, ${(bytes / 1024 / 1024).toFixed(2)} MiB, median ${reads[2].toFixed(0)} ms ` +
              `(fastest ${reads[0].toFixed(0)} ms, slowest ${reads[4].toFixed(0)} ms of 5)`);
} finally {
  await cloud.stop();
}
