// Runs inside the schedule test page (tests/fixtures/schedule-page): times the countdown-bar
// refresh with 200 bars on the page, the clash check against 5 000 stored schedules, and the
// save of a schedule into an empty store and into one holding 20 000 items of every kind.
// Returns rows of figures; nothing is asserted.

const MINUTE = 60_000;
const DAY = 86_400_000;

// A small seeded generator, so every run times the same schedules.
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

function summary(name, samples, extra = {}) {
  const sorted = [...samples].sort((a, b) => a - b);
  const pick = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const round = (value) => Math.round(value * 1000) / 1000;
  return {
    case: name,
    runs: samples.length,
    'median ms': round(pick(0.5)),
    'p95 ms': round(pick(0.95)),
    'max ms': round(sorted[sorted.length - 1]),
    ...extra,
  };
}

function time(run) {
  const start = performance.now();
  run();
  return performance.now() - start;
}

async function timeAsync(run) {
  const start = performance.now();
  await run();
  return performance.now() - start;
}

function renderBars(pilvo, root, now, count) {
  const { deadline } = pilvo;
  const next = random(7);
  const parts = [];
  for (let index = 0; index < count; index += 1) {
    const kind = index % 10;
    let window;
    if (kind < 7) {
      const start = now - Math.floor(next() * 3 * 3600_000);
      window = { start, end: start + (1 + Math.floor(next() * 6)) * 3600_000 };
    } else if (kind < 9) {
      const start = now + Math.floor(next() * 3 * 3600_000);
      window = { start, end: start + 3600_000, waitingStart: start - 2 * 3600_000 };
    } else {
      window = { start: now - 10 * DAY, end: now + 20 * DAY, mode: 'days' };
    }
    parts.push(`<article>${deadline.deadlineMarkup(window, { title: `Jadwal ${index}`, now })}</article>`);
  }
  root.innerHTML = parts.join('');
}

function barsBench(pilvo, { seconds = 120 } = {}) {
  const { updateDeadlines } = pilvo.deadline;
  const root = document.querySelector('#bars');
  const hidden = document.querySelector('#hiddenBars');
  const now = Math.floor(Date.now() / 1000) * 1000;
  const rows = [];

  renderBars(pilvo, root, now, 200);
  hidden.innerHTML = '';
  document.body.offsetHeight;
  updateDeadlines(document, now);
  const script = [];
  const withLayout = [];
  const repeat = [];
  for (let second = 1; second <= seconds; second += 1) {
    const at = now + second * 1000;
    script.push(time(() => updateDeadlines(document, at)));
    repeat.push(time(() => updateDeadlines(document, at)));
  }
  for (let second = seconds + 1; second <= 2 * seconds; second += 1) {
    const at = now + second * 1000;
    // The style and layout work the writes cause, as the next frame would pay it.
    withLayout.push(time(() => {
      updateDeadlines(document, at);
      document.body.offsetHeight;
    }));
  }
  rows.push(summary('updateDeadlines, 200 bars, a new second', script));
  rows.push(summary('the same, with the style and layout it causes', withLayout));
  rows.push(summary('updateDeadlines, 200 bars, same second again', repeat));

  hidden.innerHTML = root.innerHTML;
  root.innerHTML = '';
  const skipped = [];
  for (let second = 1; second <= seconds; second += 1) {
    skipped.push(time(() => updateDeadlines(document, now + second * 1000)));
  }
  rows.push(summary('updateDeadlines, 200 bars in a hidden panel', skipped));
  hidden.innerHTML = '';
  return rows;
}

// 5 000 schedules over two years around the candidate, about 7 a day; `monthlyShare` of them
// repeat monthly.
function schedules(base, count, monthlyShare) {
  const next = random(42);
  const items = [];
  for (let index = 0; index < count; index += 1) {
    const day = Math.floor(next() * 730) - 365;
    const minute = 6 * 60 + Math.floor(next() * 15 * 4) * 15;
    const eventAt = new Date(base + day * DAY + minute * MINUTE).toISOString();
    const monthly = next() < monthlyShare;
    const length = next();
    items.push({
      id: `bench-${index}`,
      kind: 'reminder',
      type: 'reminder',
      title: `Kegiatan ${index}`,
      eventAt,
      durationMinutes: length < 0.4 ? 30 + Math.floor(next() * 4) * 30 : null,
      recurrence: monthly ? { type: 'monthly', day: new Date(eventAt).getUTCDate() } : null,
      createdAt: eventAt,
    });
  }
  return items;
}

async function conflictsBench(pilvo, { runs = 15 } = {}) {
  const { conflicts, db, zone } = pilvo;
  const base = Date.parse('2026-03-10T00:00:00+07:00');
  const oneOff = { type: 'reminder', title: 'baru', eventAt: new Date(base + 10 * 3600_000).toISOString(), durationMinutes: 60, recurrence: null };
  const monthly = { ...oneOff, recurrence: { type: 'monthly', day: 10 } };
  const rows = [];
  // Each monthly schedule met on an examined day is placed on the wall clock, so their share
  // drives the cost of the 39-day check.
  for (const [share, shareName] of [[0.004, '20 monthly'], [0.05, '250 monthly']]) {
    const records = schedules(base, 5000, share);
    for (const [name, candidate] of [['one-off candidate (3 days)', oneOff], ['monthly candidate (39 days)', monthly]]) {
      const samples = [];
      let found = 0;
      for (let run = 0; run < runs; run += 1) {
        samples.push(time(() => {
          found = conflicts.scheduleConflicts(candidate, records).length;
        }));
      }
      rows.push(summary(`scheduleConflicts, 5 000 stored (${shareName}), ${name}`, samples, { clashes: found }));
    }
  }

  // The whole save: the store reads every item inside the write transaction and checks there.
  const records = schedules(base, 5000, 0.004);
  await db.configureOwner(null, { claimLocal: false });
  await db.transactItems(() => ({ put: records }));
  const reads = [];
  for (let run = 0; run < 5; run += 1) reads.push(await timeAsync(() => db.transactItems(() => ({}))));
  rows.push(summary('transactItems doing nothing, 5 000 stored (the store\'s share)', reads));
  const saves = [];
  for (let run = 0; run < 8; run += 1) {
    const item = db.createItem({ ...oneOff, eventAt: new Date(base + (run * 3 + 800) * DAY).toISOString() });
    saves.push(await timeAsync(() => conflicts.saveScheduledItem(item)));
  }
  rows.push(summary('saveScheduledItem, 5 000 stored (read, check, write)', saves));

  // What one wall-clock placement costs here.
  const samples = [];
  for (let run = 0; run < 5; run += 1) {
    samples.push(time(() => {
      for (let index = 0; index < 200; index += 1) zone.wallNow(new Date(base + index * MINUTE));
    }) / 200);
  }
  rows.push(summary('wallNow, one call', samples));
  return rows;
}

// Two years of one person's records: 40 % schedules (a few monthly), the rest expenses,
// to-dos, goals and alarms.
function yearsOfItems(db, base, count) {
  const next = random(2024);
  const schedulesShare = schedules(base, Math.round(count * 0.4), 0.003);
  const rest = [];
  for (let index = schedulesShare.length; index < count; index += 1) {
    const at = new Date(base + Math.floor(next() * 730 - 365) * DAY).toISOString();
    const pick = index % 10;
    if (pick < 6) rest.push(db.createItem({ type: 'expense', amountIdr: 25_000 + index, category: 'Makan', occurredAt: at }));
    else if (pick < 9) rest.push(db.createItem({ type: 'todo', title: `tugas ${index}`, day: at.slice(0, 10), done: false }));
    else rest.push(db.createItem({ type: 'goal', title: `target ${index}`, month: at.slice(0, 7), dueDate: at.slice(0, 10), targetValue: 10, currentValue: 3 }));
  }
  return [...schedulesShare, ...rest];
}

// The same saves, one a day for a week of days nothing else is on, into an empty store and
// into 20 000 items; each store is signed in, so the write queues the change as the page's do.
async function saveRatioBench(pilvo, { saves = 9, count = 20_000 } = {}) {
  const { conflicts, db } = pilvo;
  const base = Date.parse('2026-03-10T00:00:00+07:00');
  const candidate = (run) => db.createItem({
    type: 'reminder', title: 'baru', durationMinutes: 60, recurrence: null,
    eventAt: new Date(base + (run * 3 + 900) * DAY + 10 * 3600_000).toISOString(),
  });
  const timeSaves = async () => {
    const samples = [];
    for (let run = 0; run < saves; run += 1) {
      const item = candidate(run);
      samples.push(await timeAsync(() => conflicts.saveScheduledItem(item)));
    }
    return samples;
  };
  const clear = () => db.transactItems((items) => ({ remove: items.map((item) => item.id) }));
  await db.configureOwner(null, { claimLocal: false });
  await clear();
  await db.configureOwner('bench-user', { claimLocal: false });
  const empty = await timeSaves();
  await db.transactItems((items) => ({ remove: items.map((item) => item.id) }));
  await db.transactItems(() => ({ put: yearsOfItems(db, base, count) }));
  const full = await timeSaves();
  await clear();
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const ratio = Math.round((median(full) / median(empty)) * 100) / 100;
  await db.configureOwner(null, { claimLocal: false });
  return [
    summary('saveScheduledItem, signed in, empty store', empty),
    summary(`saveScheduledItem, signed in, ${count} items stored`, full, { 'ratio to empty': ratio }),
  ];
}

export async function runScheduleBench(pilvo, options = {}) {
  return [...barsBench(pilvo, options), ...(await conflictsBench(pilvo, options)), ...(await saveRatioBench(pilvo, options))];
}
