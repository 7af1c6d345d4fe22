// Countdown bars on a real page, and two pages of one origin saving clashing schedules at the
// same moment, in Chromium with the page clock paused at a chosen instant.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, newPage, startServer } from '../helpers/browser.mjs';
import { deleteStore } from '../fixtures/db-page/serve.mjs';
import { openSchedulePage, routeSchedulePage } from '../fixtures/schedule-page/serve.mjs';

// Tuesday 10 March 2026, 08:30 WIB.
const T0 = Date.parse('2026-03-10T08:30:00+07:00');
const wib = (time, day = '2026-03-10') => Date.parse(`${day}T${time}:00+07:00`);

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

// Pages of one context share one origin's storage, like tabs of the interface. The device runs
// in New York while the chosen zone is WIB, so every wall-clock step is exercised.
async function openPages(count, { timezoneId = 'America/New_York', zone = 'Asia/Jakarta' } = {}) {
  const { context, page: first } = await newPage(browser, { timezoneId, now: T0 - 60_000 });
  await routeSchedulePage(context, server.origin);
  await context.addInitScript((value) => localStorage.setItem('pilvo-time-zone', value), zone);
  const pages = [first];
  while (pages.length < count) pages.push(await context.newPage());
  for (const page of pages) await openSchedulePage(page, server.origin);
  await context.clock.pauseAt(T0);
  return { context, pages };
}

describe('countdown bars', () => {
  // Each test gets its own page, paused at T0, and renders bars built at that instant.
  async function withBars(bars, run) {
    const { context, pages: [page] } = await openPages(1);
    try {
      await page.evaluate((list) => {
        const { deadline } = window.pilvo;
        const markup = (entry) => `<article id="${entry.id}">${deadline.deadlineMarkup(entry.window, entry.options)}</article>`;
        document.querySelector('#bars').innerHTML = list.filter((entry) => !entry.hidden).map(markup).join('');
        document.querySelector('#hiddenBars').innerHTML = list.filter((entry) => entry.hidden).map(markup).join('');
        // Records every change made under the two roots from now on.
        window.observer = new MutationObserver(() => {});
        for (const root of [document.querySelector('#bars'), document.querySelector('#panel')]) {
          window.observer.observe(root, { subtree: true, attributes: true, childList: true, characterData: true });
        }
      }, bars);
      await run({ context, page });
    } finally {
      await context.close();
    }
  }

  // Runs one refresh and names what it changed, as "bar:part:attribute-or-type", sorted.
  const refresh = (page) => page.evaluate(() => {
    window.pilvo.deadline.updateDeadlines(document);
    const part = (target) => {
      if (target.matches('[data-deadline]')) return 'bar';
      if (target.matches('.deadline-track')) return 'track';
      if (target.matches('.deadline-track > span')) return 'fill';
      if (target.matches('[data-deadline-label]')) return 'label';
      if (target.matches('[data-deadline-detail]')) return 'detail';
      if (target.matches('.deadline-heading > span')) return 'heading';
      return target.localName;
    };
    const names = window.observer.takeRecords().map((record) => {
      const target = record.target.nodeType === Node.TEXT_NODE ? record.target.parentElement : record.target;
      return `${target.closest('article').id}:${part(target)}:${record.attributeName ?? record.type}`;
    });
    return [...new Set(names)].sort();
  });

  const read = (page, id) => page.evaluate((barId) => {
    const bar = document.querySelector(`#${barId} [data-deadline]`);
    const track = bar.querySelector('.deadline-track');
    return {
      state: bar.dataset.deadlineState,
      heading: bar.querySelector('.deadline-heading span').textContent,
      time: bar.querySelector('time').getAttribute('datetime'),
      tooltip: bar.title,
      label: bar.querySelector('[data-deadline-label]').textContent,
      detail: bar.querySelector('[data-deadline-detail]').textContent,
      track: track.getAttribute('aria-label'),
      value: track.getAttribute('aria-valuenow'),
      valueText: track.getAttribute('aria-valuetext'),
      width: track.querySelector('span').style.width,
    };
  }, id);

  const rapat = { id: 'rapat', window: { start: wib('08:00'), end: wib('12:00') }, options: { title: 'Rapat' } };
  // A 100-second wait, half over at T0, so its percentage moves every second.
  const tunggu = { id: 'tunggu', window: { start: T0 + 50_000, end: wib('09:00'), waitingStart: T0 - 50_000 }, options: { title: 'Kelas' } };
  const target = {
    id: 'target', window: { start: wib('00:00', '2026-03-01'), end: wib('23:59', '2026-03-31'), mode: 'days' }, options: { title: 'Target' },
  };
  const tersembunyi = { id: 'tersembunyi', hidden: true, window: { start: wib('08:00'), end: wib('09:00') }, options: { title: 'Di panel' } };

  test('each refresh writes only what changed, and nothing for hidden bars', async () => {
    await withBars([rapat, tunggu, target, tersembunyi], async ({ context, page }) => {
      // The waiting bar's progress bar takes its waiting label on the first refresh; the rest
      // was built at this very second.
      assert.deepEqual(await refresh(page), ['tunggu:track:aria-label']);
      assert.deepEqual(await refresh(page), []);

      await context.clock.runFor(1000);
      // One second later only the time bars' texts and moving figures change; the day bar
      // waits for the next day and the hidden bar is skipped.
      assert.deepEqual(await refresh(page), [
        'rapat:label:childList', 'rapat:track:aria-valuetext',
        'tunggu:bar:title', 'tunggu:detail:childList', 'tunggu:fill:style', 'tunggu:label:childList',
        'tunggu:track:aria-valuenow', 'tunggu:track:aria-valuetext',
      ]);
      assert.equal((await read(page, 'rapat')).label, 'Sisa waktu 03:29:59');
      assert.deepEqual(await read(page, 'tunggu'), {
        state: 'future', heading: 'Menuju mulai', time: new Date(T0 + 50_000).toISOString(), tooltip: 'Mulai dalam 00:00:49',
        label: 'Mulai dalam 00:00:49', detail: '51% waktu', track: 'Waktu menuju mulai', value: '51',
        valueText: 'Mulai dalam 00:00:49 · 51% waktu', width: '51%',
      });
      assert.equal((await read(page, 'tersembunyi')).label, 'Sisa waktu 00:30:00');
      assert.deepEqual(await refresh(page), []);

      // Once its panel is shown the hidden bar catches up, and only it changes.
      await page.evaluate(() => { document.querySelector('#panel').hidden = false; });
      assert.deepEqual(await refresh(page), ['tersembunyi:label:childList', 'tersembunyi:track:aria-valuetext']);
      assert.equal((await read(page, 'tersembunyi')).label, 'Sisa waktu 00:29:59');
    });
  });

  test('a bar with a waiting start turns from "Menuju mulai" to "Batas selesai" when the schedule begins', async () => {
    const kelas = { id: 'kelas', window: { start: wib('08:31'), end: wib('09:00'), waitingStart: wib('08:00') }, options: { title: 'Kelas' } };
    await withBars([kelas], async ({ context, page }) => {
      assert.deepEqual(await read(page, 'kelas'), {
        state: 'future', heading: 'Menuju mulai', time: new Date(wib('08:31')).toISOString(), tooltip: 'Mulai dalam 00:01:00',
        label: 'Mulai dalam 00:01:00', detail: '96.8% waktu', track: 'Waktu terpakai menuju Kelas', value: '96.8',
        valueText: 'Mulai dalam 00:01:00 · 96.8% waktu', width: '96.8%',
      });
      await context.clock.runFor(60_000);
      await refresh(page);
      assert.deepEqual(await read(page, 'kelas'), {
        state: 'active', heading: 'Batas selesai', time: new Date(wib('09:00')).toISOString(), tooltip: 'Sisa waktu 00:29:00',
        label: 'Sisa waktu 00:29:00', detail: '0% waktu', track: 'Waktu menuju batas selesai', value: '0',
        valueText: 'Sisa waktu 00:29:00 · 0% waktu', width: '0%',
      });
      // The heading's time is formatted in the chosen zone, not the device's (New York).
      assert.match(await page.evaluate(() => document.querySelector('#kelas time').textContent), /^10 Mar,? 09[.:]00$/);
    });
  });

  test('stored texts stay text on the page', async () => {
    const title = '<img src=x onerror="window.injected=1"> & \'kutip\'';
    await withBars([{ id: 'judul', window: { start: wib('08:00'), end: wib('12:00') }, options: { title } }], async ({ page }) => {
      const shown = await page.evaluate(() => ({
        images: document.querySelectorAll('#bars img').length,
        heading: document.querySelector('#judul .deadline-heading span').textContent,
        track: document.querySelector('#judul .deadline-track').getAttribute('aria-label'),
        injected: window.injected ?? null,
      }));
      assert.deepEqual(shown, { images: 0, heading: title, track: `Waktu terpakai menuju ${title}`, injected: null });
    });
  });

  test('the once-a-second refresh runs while the page is shown and stops on pagehide', async () => {
    await withBars([rapat], async ({ context, page }) => {
      const label = () => read(page, 'rapat').then((bar) => bar.label);
      await page.evaluate(() => { window.timer = window.pilvo.deadline.initializeDeadlines(document); });
      await context.clock.runFor(3000);
      assert.equal(await label(), 'Sisa waktu 03:29:57');

      await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: true })));
      await context.clock.runFor(5000);
      assert.equal(await label(), 'Sisa waktu 03:29:57');
      assert.equal(await page.evaluate(() => window.timer.running), false);

      // pageshow refreshes at once and restarts the timer.
      await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pageshow', { persisted: true })));
      assert.equal(await label(), 'Sisa waktu 03:29:52');
      await context.clock.runFor(2000);
      assert.equal(await label(), 'Sisa waktu 03:29:50');
      // A second start-up call keeps the one timer.
      assert.equal(await page.evaluate(() => window.pilvo.deadline.initializeDeadlines(document) === window.timer), true);
    });
  });
});

describe('two pages saving clashing schedules at the same moment', () => {
  test('exactly one is stored without consent; the other gets the clash and its token then saves', async () => {
    const { context, pages } = await openPages(2);
    try {
      await deleteStore(pages[0]);
      const drafts = [
        { type: 'reminder', title: 'Rapat tim', eventAt: new Date(wib('10:00')).toISOString(), durationMinutes: 60, recurrence: null },
        { type: 'reminder', title: 'Kelas', eventAt: new Date(wib('10:30')).toISOString(), durationMinutes: 60, recurrence: null },
      ];
      // Both pages check against a fresh list first, as the draft flow does: neither sees the
      // other's schedule yet, so both checks pass.
      const prechecks = await Promise.all(pages.map((page, index) => page.evaluate(async (draft) => {
        const { db, conflicts } = window.pilvo;
        await db.configureOwner('user-a', { claimLocal: false });
        conflicts.assertScheduleAvailable(draft, await db.listItems());
        window.candidate = db.createItem(draft);
        return 'free';
      }, drafts[index])));
      assert.deepEqual(prechecks, ['free', 'free']);

      const outcomes = await Promise.all(pages.map((page) => page.evaluate(async () => {
        const { conflicts } = window.pilvo;
        try {
          await conflicts.saveScheduledItem(window.candidate);
          return { saved: true };
        } catch (error) {
          return { saved: false, code: error.code, message: error.userMessage, token: error.conflictToken };
        }
      })));
      const winner = outcomes.findIndex((outcome) => outcome.saved);
      assert.ok(winner >= 0, JSON.stringify(outcomes));
      const loser = 1 - winner;
      assert.equal(outcomes[loser].saved, false);
      assert.equal(outcomes[loser].code, 'schedule_conflict');
      assert.equal(outcomes[loser].message,
        `Jadwal akan bertabrakan dengan ${drafts[winner].title} (${winner === 0 ? '10.00' : '10.30'}). Yakin tetap di waktu yang sama?`);

      const stored = () => pages[0].evaluate(async () => {
        const { db } = window.pilvo;
        return { titles: (await db.listItems()).map((item) => item.title).sort(), queued: (await db.pendingChanges()).length };
      });
      assert.deepEqual(await stored(), { titles: [drafts[winner].title], queued: 1 });

      // "Tetap simpan": the same candidate with the token it was given.
      const consented = await pages[loser].evaluate(async (token) => {
        const saved = await window.pilvo.conflicts.saveScheduledItem(window.candidate, token);
        return saved.id === window.candidate.id;
      }, outcomes[loser].token);
      assert.equal(consented, true);
      assert.deepEqual(await stored(), { titles: ['Kelas', 'Rapat tim'], queued: 2 });
    } finally {
      await context.close();
    }
  });
});
