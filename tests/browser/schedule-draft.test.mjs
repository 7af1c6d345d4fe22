// The clash check as the user meets it on the main page: typed schedules, the clash message,
// "Tetap simpan", a changed time asking again, and two tabs pressing Simpan at the same moment.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, newPage, startServer } from '../helpers/browser.mjs';

// Tuesday 10 March 2026, 08:30 WIB; "besok" is Wednesday the 11th.
const T0 = Date.parse('2026-03-10T08:30:00+07:00');
const CLASH = /^Jadwal akan bertabrakan dengan rapat tim\b.* \(10\.00\)\. Yakin tetap di waktu yang sama\?$/;

let server;
let browser;

before(async () => {
  server = await startServer({ root: 'interface' });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// Tabs of one context share the origin's store. The clock runs while the page starts and is
// then paused at T0, so every date the parser and the check see is fixed.
async function openTabs(count) {
  const { context, page: first } = await newPage(browser, { timezoneId: 'Asia/Jakarta', now: T0 - 60_000 });
  const pages = [first];
  while (pages.length < count) pages.push(await context.newPage());
  for (const page of pages) {
    await page.goto(server.url);
    await page.waitForFunction(() => window.__PILVO_APP_READY === true);
  }
  await context.clock.pauseAt(T0);
  return { context, pages };
}

async function showDraft(page, command) {
  await page.fill('#commandInput', command);
  await page.press('#commandInput', 'Enter');
  await page.waitForSelector('#draftSection:not([hidden])');
}

// What the draft card shows once a press of its button has settled. The press disables the
// button at once; the warning is written in the same run of microtasks that enables it again,
// so a check made in a later task sees both.
async function pressSave(page) {
  await page.click('#saveDraft');
  return settled(page);
}

async function settled(page) {
  await page.waitForFunction(() => document.querySelector('#draftSection').hidden || !document.querySelector('#saveDraft').disabled);
  return page.evaluate(() => {
    const warning = document.querySelector('#draftWarning');
    // A saved draft's card is hidden; what is left inside it is no longer shown.
    if (document.querySelector('#draftSection').hidden) return { saved: true };
    return {
      saved: false,
      warning: warning.hidden ? '' : warning.textContent,
      button: document.querySelector('#saveDraft').textContent,
    };
  });
}

// The schedules in the store, read straight from IndexedDB.
const storedSchedules = (page) => page.evaluate(() => new Promise((resolve, reject) => {
  const request = indexedDB.open('pilvo-local');
  request.onerror = () => reject(request.error);
  request.onsuccess = () => {
    const db = request.result;
    const read = db.transaction('items').objectStore('items').getAll();
    read.onsuccess = () => {
      db.close();
      resolve(read.result.filter((item) => item.kind === 'reminder')
        .map((item) => ({ title: item.title, eventAt: item.eventAt, durationMinutes: item.durationMinutes, hasConsent: 'conflictConsent' in item }))
        .sort((a, b) => a.eventAt.localeCompare(b.eventAt)));
    };
    read.onerror = () => reject(read.error);
  };
}));

test('a clashing draft shows the clash and "Tetap simpan"; a changed time asks again; then it saves', async () => {
  const { context, pages: [page] } = await openTabs(1);
  try {
    await showDraft(page, 'rapat tim besok jam 10 selama 2 jam');
    assert.deepEqual(await pressSave(page), { saved: true });

    await showDraft(page, 'kelas yoga besok jam 11');
    const first = await pressSave(page);
    assert.match(first.warning, CLASH);
    assert.equal(first.button, 'Tetap simpan');
    assert.equal(first.saved, false);
    assert.equal((await storedSchedules(page)).length, 1);

    // A new time drops the consent: the button reads Simpan and the next press asks again.
    await page.fill('#draftEventTime', '11:30');
    await page.dispatchEvent('#draftEventTime', 'change');
    assert.equal(await page.textContent('#saveDraft'), 'Simpan');
    const again = await pressSave(page);
    assert.match(again.warning, CLASH);
    assert.equal(again.button, 'Tetap simpan');
    assert.equal((await storedSchedules(page)).length, 1);

    assert.deepEqual(await pressSave(page), { saved: true });
    assert.deepEqual((await storedSchedules(page)).map(({ eventAt, durationMinutes, hasConsent }) => [eventAt, durationMinutes, hasConsent]), [
      ['2026-03-11T03:00:00.000Z', 120, false],
      ['2026-03-11T04:30:00.000Z', null, false],
    ]);
  } finally {
    await context.close();
  }
});

test('a draft free of clashes saves at the first press', async () => {
  const { context, pages: [page] } = await openTabs(1);
  try {
    await showDraft(page, 'rapat tim besok jam 10 selama 2 jam');
    await pressSave(page);
    // Starts exactly when the meeting ends.
    await showDraft(page, 'kelas yoga besok jam 12');
    assert.deepEqual(await pressSave(page), { saved: true });
    assert.equal((await storedSchedules(page)).length, 2);
  } finally {
    await context.close();
  }
});

test('two tabs pressing Simpan on clashing schedules at the same moment: one is stored, the other asks', async () => {
  const { context, pages } = await openTabs(2);
  try {
    await showDraft(pages[0], 'rapat tim besok jam 10 selama 2 jam');
    await showDraft(pages[1], 'rapat tim besok jam 10 selama 2 jam');
    await Promise.all(pages.map((page) => page.click('#saveDraft')));
    const outcomes = await Promise.all(pages.map((page) => settled(page)));

    const winner = outcomes.findIndex((outcome) => outcome.saved);
    assert.ok(winner >= 0, JSON.stringify(outcomes));
    const loser = pages[1 - winner];
    assert.equal(outcomes[1 - winner].saved, false, JSON.stringify(outcomes));
    assert.match(outcomes[1 - winner].warning, CLASH);
    assert.equal(outcomes[1 - winner].button, 'Tetap simpan');
    assert.equal((await storedSchedules(loser)).length, 1);

    assert.deepEqual(await pressSave(loser), { saved: true });
    assert.equal((await storedSchedules(pages[0])).length, 2);
  } finally {
    await context.close();
  }
});
