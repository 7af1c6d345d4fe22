// The workspace: tab strip, schedule tab (today, tomorrow, calendar, history),
// the schedule editor with clashes, done marks per occurrence, and a moved
// schedule that must be announced again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

import { REPOSITORY } from '../helpers/browser.mjs';
import { at, bubbles, lastReply, reread, send, storedItems, toast, usePilvo } from '../helpers/pilvo-page.mjs';

const pilvo = usePilvo();

// Motion off keeps Playwright from waiting on entry animations; motion has its own tests.
const QUIET = { 'pilvo-ui-motion': 'off' };

// Stores schedules through the store module and re-reads them into the page.
async function seed(page, drafts) {
  await page.evaluate(async (list) => {
    const db = await import('/db.js');
    for (const draft of list) await db.saveItem({ ...db.createItem({ type: 'reminder', ...draft }), ...(draft.fixed ?? {}) });
  }, drafts);
  await reread(page);
}


// Records every pilvo:tab event in `window.tabEvents`.
function recordTabs() {
  window.tabEvents = [];
  document.addEventListener('pilvo:tab', (event) => window.tabEvents.push(event.detail.name));
}

const tabState = (page) => page.evaluate(() => ({
  active: document.documentElement.dataset.activeTab,
  selected: [...document.querySelectorAll('.tabs [role="tab"]')].filter((tab) => tab.getAttribute('aria-selected') === 'true').map((tab) => tab.id),
  tabbable: [...document.querySelectorAll('.tabs [role="tab"]')].filter((tab) => tab.tabIndex === 0).map((tab) => tab.id),
  shownPanels: [...document.querySelectorAll('[role="tabpanel"][id^="panel-"]')].filter((panel) => !panel.hidden).map((panel) => panel.id),
  focused: document.activeElement?.id,
  events: window.tabEvents,
}));

const calendar = (page) => page.$$eval('#calendarGrid button', (cells) => cells.map((cell) => ({
  date: cell.dataset.date,
  text: cell.textContent,
  classes: [...cell.classList].filter((name) => name !== 'calendar-day').sort().join(' '),
  pressed: cell.getAttribute('aria-pressed'),
  current: cell.getAttribute('aria-current'),
  label: cell.getAttribute('aria-label'),
})));

const agenda = (page, id) => page.$$eval(`#${id} .agenda-row`, (rows) => rows.map((row) => ({
  title: row.querySelector('.agenda-title').textContent,
  time: row.querySelector('.agenda-time').textContent,
  done: row.querySelector('[role="checkbox"]').getAttribute('aria-checked') === 'true',
  inDoneGroup: Boolean(row.closest('.agenda-done')),
  badge: row.querySelector('.badge').textContent,
})));

const shown = (page, selector) => page.isVisible(selector);

test('tabs: clicks and keys select one panel, mirror it on the root and always dispatch pilvo:tab', async () => {
  const { context, page, errors } = await pilvo.open({ now: at('2026-12-15 09:00'), storage: QUIET, initScript: recordTabs });
  try {
    const start = await tabState(page);
    assert.equal(start.active, 'schedule');
    assert.deepEqual(start.shownPanels, ['panel-schedule']);
    assert.equal(await shown(page, '#tab-cycle'), false, 'cycle tracking is off');
    assert.equal(await page.getAttribute('#tab-more', 'aria-label'), 'Tambah menu');

    const clicks = [
      ['finance', ['finance']],
      ['finance', ['finance', 'finance']], // already shown: still announced
      ['goals', ['finance', 'finance', 'goals']],
      ['schedule', ['finance', 'finance', 'goals', 'schedule']],
    ];
    const before = (await tabState(page)).events.length;
    for (const [name, events] of clicks) {
      await page.click(`#tab-${name}`);
      const state = await tabState(page);
      assert.equal(state.active, name);
      assert.deepEqual(state.selected, [`tab-${name}`]);
      assert.deepEqual(state.tabbable, [`tab-${name}`]);
      assert.deepEqual(state.shownPanels, [`panel-${name}`]);
      assert.deepEqual(state.events.slice(before), events);
    }

    // Keys move through the visible tabs only (the hidden cycle tab is skipped), cyclically.
    await page.focus('#tab-schedule');
    const keys = [
      ['ArrowRight', 'todo'], ['End', 'more'], ['ArrowRight', 'schedule'], ['ArrowLeft', 'more'],
      ['ArrowLeft', 'shopping'], ['Home', 'schedule'],
    ];
    for (const [key, name] of keys) {
      await page.keyboard.press(key);
      const state = await tabState(page);
      assert.equal(state.active, name, key);
      assert.equal(state.focused, `tab-${name}`, key);
      assert.deepEqual(state.shownPanels, [`panel-${name}`]);
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

for (const timezoneId of ['Asia/Jakarta', 'America/New_York']) {
  test(`calendar (device zone ${timezoneId}): 42 days from the Monday before the 1st, across month and year ends`, async () => {
    const { context, page, errors } = await pilvo.open({ now: at('2026-12-15 09:00'), timezoneId, storage: QUIET });
    try {
      await seed(page, [
        { title: 'Akhir bulan lalu', eventAt: '2026-11-30T02:00:00.000Z' }, // 30 Nov 09:00 WIB
        { title: 'Tahun baru', eventAt: '2027-01-03T16:30:00.000Z' }, // 3 Jan 23:30 WIB
        { title: 'Gajian', eventAt: '2026-10-31T01:00:00.000Z', recurrence: { type: 'monthly', day: 31 } },
        { title: 'Kopi', eventAt: '2026-12-15T23:30:00.000Z' }, // 16 Dec 06:30 WIB, still 15 Dec in New York
      ]);
      const december = await calendar(page);
      assert.equal(december.length, 42);
      assert.equal(await page.textContent('#calendarMonth'), 'Desember 2026');
      const expectCell = (cells, date, fields) => {
        const cell = cells.find((entry) => entry.date === date);
        for (const [name, value] of Object.entries(fields)) assert.equal(cell[name], value, `${date} ${name}`);
      };
      assert.equal(december[0].date, '2026-11-30');
      assert.equal(december[41].date, '2027-01-10');
      const cases = [
        ['2026-11-30', { text: '30', classes: 'has-event outside', label: 'Senin, 30 November, 2026, 2 agenda' }],
        ['2026-12-01', { text: '1', classes: '', label: 'Selasa, 1 Desember, 2026' }],
        ['2026-12-15', { classes: 'today', pressed: 'true', current: 'date' }],
        ['2026-12-16', { classes: 'has-event', pressed: 'false', current: null, label: 'Rabu, 16 Desember, 2026, 1 agenda' }],
        ['2026-12-31', { classes: 'has-event', label: 'Kamis, 31 Desember, 2026, 1 agenda' }],
        ['2027-01-03', { classes: 'has-event outside', label: 'Minggu, 3 Januari, 2027, 1 agenda' }],
      ];
      for (const [date, fields] of cases) expectCell(december, date, fields);

      // Next month: the grid starts in December, the first of the month is selected.
      await page.click('#calendarNext');
      const january = await calendar(page);
      assert.equal(await page.textContent('#calendarMonth'), 'Januari 2027');
      assert.deepEqual([january[0].date, january[41].date], ['2026-12-28', '2027-02-07']);
      expectCell(january, '2027-01-01', { pressed: 'true', classes: '' });
      expectCell(january, '2026-12-31', { classes: 'has-event outside' });
      expectCell(january, '2027-01-31', { classes: 'has-event' });
      assert.equal(await page.textContent('#selectedDateTitle'), 'Jumat, 1 Januari');

      // A day-31 rule falls on the last day of February.
      await page.click('#calendarNext');
      const february = await calendar(page);
      expectCell(february, '2027-02-28', { classes: 'has-event' });
      await page.click('[data-date="2027-02-28"]');
      assert.deepEqual((await agenda(page, 'selectedDateList')).map((row) => [row.title, row.time, row.badge]), [['Gajian', '08.00', 'Bulanan']]);
      assert.equal(await page.evaluate(() => document.activeElement.dataset.date), '2027-02-28');

      await page.click('#calendarToday');
      assert.equal(await page.textContent('#calendarMonth'), 'Desember 2026');
      assert.equal(await page.textContent('#selectedDateTitle'), 'Selasa, 15 Desember');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
}

// The registry works on any document: a small one of its own keeps the page's tabs out of it.
test('the tab registry: tabs plug in render, reveal, resetTime and shown; unclaimed kinds go to the first tab', async () => {
  const { context, page, errors } = await pilvo.open({ now: at('2026-12-15 09:00'), storage: QUIET });
  try {
    const result = await page.evaluate(async () => {
      const { TAB_EVENT, createWorkspaceTabs } = await import('/workspace-tabs.js');
      const doc = document.implementation.createHTMLDocument('tabs');
      const names = ['schedule', 'finance', 'todo'];
      doc.body.innerHTML = `<div class="tabs" role="tablist">${names.map((name) => `<button role="tab" data-tab="${name}"`
        + ` aria-selected="${name === 'finance'}"></button>`).join('')}</div>`
        + names.map((name) => `<section id="panel-${name}" role="tabpanel"></section>`).join('');
      const calls = [];
      const entry = (name, kinds) => ({
        name,
        kinds,
        render: (items) => calls.push(`${name} render ${items.length}`),
        reveal: (item) => calls.push(`${name} reveal ${item.id}`),
        resetTime: () => calls.push(`${name} resetTime`),
        shown: () => calls.push(`${name} shown`),
      });
      const tabs = createWorkspaceTabs({ doc, win: window });
      tabs.register(entry('schedule', ['reminder']));
      tabs.register(entry('finance', ['finance']));
      doc.addEventListener(TAB_EVENT, (event) => calls.push(`${TAB_EVENT} ${event.detail.name}`));
      const step = (name, run) => {
        calls.push(`-- ${name}`);
        run();
      };
      step('start on the tab the markup selects', () => tabs.selectInitial());
      step('render', () => tabs.render([{ id: 'a' }, { id: 'b' }]));
      step('reveal a transaction', () => tabs.revealItem({ id: 'f1', kind: 'finance' }));
      step('reveal a kind nobody claims', () => tabs.revealItem({ id: 't1', kind: 'todo' }));
      step('select a tab without an entry', () => tabs.selectTab('todo'));
      step('reset the time', () => tabs.resetTime());
      return {
        calls,
        active: doc.documentElement.dataset.activeTab,
        panels: [...doc.querySelectorAll('[role="tabpanel"]')].filter((panel) => !panel.hidden).map((panel) => panel.id),
      };
    });
    assert.deepEqual(result, {
      calls: [
        '-- start on the tab the markup selects', 'finance shown', 'pilvo:tab finance',
        '-- render', 'schedule render 2', 'finance render 2',
        '-- reveal a transaction', 'finance reveal f1', 'pilvo:tab finance',
        '-- reveal a kind nobody claims', 'schedule reveal t1', 'schedule shown', 'pilvo:tab schedule',
        '-- select a tab without an entry', 'pilvo:tab todo',
        '-- reset the time', 'schedule resetTime', 'finance resetTime',
      ],
      active: 'todo',
      panels: ['panel-todo'],
    });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('today and tomorrow: counts only when a day has schedules, the tomorrow card only when tomorrow has some', async () => {
  const { context, page } = await pilvo.open({ now: at('2026-12-15 09:00'), storage: QUIET });
  try {
    assert.equal(await shown(page, '#todayCount'), false);
    assert.equal(await shown(page, '#tomorrowList'), false);
    assert.equal(await shown(page, '#reminderCount'), false);
    assert.equal(await page.textContent('#reminderList'), 'Hari ini masih luang');
    assert.equal(await page.textContent('#selectedDateList'), 'Belum ada jadwal');
    await seed(page, [
      { title: 'Kemarin', eventAt: '2026-12-14T02:00:00.000Z' },
      { title: 'Besok pagi', eventAt: '2026-12-16T01:00:00.000Z' },
      { title: 'Bulanan lama', eventAt: '2026-10-15T05:00:00.000Z', recurrence: { type: 'monthly', day: 15 } },
    ]);
    assert.equal(await page.textContent('#todayCount'), '0 / 1 selesai');
    assert.equal(await page.textContent('#tomorrowCount'), '0 / 1 selesai');
    assert.equal(await shown(page, '#tomorrowList'), true);
    assert.equal(await page.textContent('#todayDate'), 'Selasa, 15 Desember');
    assert.equal(await page.textContent('#tomorrowDate'), 'Rabu, 16 Desember');
    // Only own dates from today on count; the monthly repeat is not expanded.
    assert.equal(await page.textContent('#reminderCount'), '1');
    assert.equal(await page.textContent('#headerDate'), '15 Des 2026');
  } finally {
    await context.close();
  }
});

test('history view: past days newest first, the latest monthly occurrence only, yesterday when there is none', async () => {
  const { context, page, errors } = await pilvo.open({ now: at('2026-12-15 09:00'), storage: QUIET });
  try {
    const view = () => page.evaluate(() => ({
      view: document.getElementById('panel-schedule').dataset.scheduleView,
      pressed: [...document.querySelectorAll('[data-view]')].map((button) => `${button.textContent}:${button.getAttribute('aria-pressed')}`),
      jump: document.getElementById('scheduleDateJump').value,
      jumpShown: !document.getElementById('scheduleDateJump').closest('[hidden]'),
      past: [...document.querySelectorAll('#pastScheduleDates .past-date')].map((button) => `${button.textContent}${button.getAttribute('aria-pressed') === 'true' ? ' *' : ''}`),
      hint: document.querySelector('#pastScheduleDates .past-hint')?.textContent ?? null,
      selected: document.getElementById('selectedDateTitle').textContent,
    }));
    assert.equal((await view()).jumpShown, false);

    await page.click('[data-view="history"]');
    assert.deepEqual(await view(), {
      view: 'history',
      pressed: ['Ringkasan:false', 'Tanggal & riwayat:true'],
      jump: '2026-12-14',
      jumpShown: true,
      past: [],
      hint: 'Pilih tanggal pada kalender untuk melihat jadwal sebelumnya.',
      selected: 'Senin, 14 Desember',
    });
    assert.equal(await shown(page, '#reminderList'), false, 'the today column is hidden in the history view');

    await seed(page, [
      { title: 'Rapat lama', eventAt: '2026-12-01T03:00:00.000Z' },
      { title: 'Rapat lama 2', eventAt: '2026-12-01T07:00:00.000Z' },
      { title: 'Servis motor', eventAt: '2026-11-20T03:00:00.000Z' },
      // Day 31: this month's occurrence (31 Dec) is ahead, so last month's (30 Nov) is the past one.
      { title: 'Gajian', eventAt: '2026-08-31T03:00:00.000Z', recurrence: { type: 'monthly', day: 31 } },
      { title: 'Nanti', eventAt: '2026-12-20T03:00:00.000Z' },
    ]);
    await page.click('[data-view="overview"]');
    await page.click('[data-view="history"]');
    const history = await view();
    assert.equal(history.jump, '2026-12-01');
    assert.deepEqual(history.past, [
      'Selasa, 1 Desember · 2 agenda *',
      'Senin, 30 November · 1 agenda',
      'Jumat, 20 November · 1 agenda',
      'Senin, 31 Agustus · 1 agenda',
    ]);

    await page.click('text=Senin, 30 November · 1 agenda');
    assert.equal((await view()).selected, 'Senin, 30 November');
    assert.deepEqual((await agenda(page, 'selectedDateList')).map((row) => row.title), ['Gajian']);
    assert.equal(await page.textContent('#calendarMonth'), 'November 2026');

    await page.fill('#scheduleDateJump', '2026-11-20');
    assert.equal((await view()).selected, 'Jumat, 20 November');
    assert.deepEqual((await agenda(page, 'selectedDateList')).map((row) => row.title), ['Servis motor']);

    await page.click('[data-view="overview"]');
    assert.equal((await view()).view, 'overview');
    assert.equal(await shown(page, '#reminderList'), true);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

const formState = (page) => page.evaluate(() => {
  const form = document.getElementById('dialogForm');
  const error = document.getElementById('dialogError');
  return {
    open: document.getElementById('appDialog').open,
    title: document.getElementById('dialogTitle').textContent,
    // Text values only: the icon radios' own names and the attach field's files aside.
    values: Object.fromEntries([...new FormData(form)].filter(([name]) => !['quickIcon', 'bankIcon', 'attachments'].includes(name))),
    error: error.hidden ? null : error.textContent,
    save: document.getElementById('dialogSave').textContent,
    changeTime: document.getElementById('conflictChangeTime')?.textContent ?? null,
    focused: document.activeElement?.id ?? null,
  };
});

test('editor: a new schedule from a preset, then an edit that clashes, kept with "Tetap simpan"', async () => {
  const { context, page, errors } = await pilvo.open({ now: at('2026-12-15 08:00'), storage: QUIET });
  try {
    await seed(page, [{ title: 'Rapat tim', subtitle: 'Sprint review', eventAt: '2026-12-15T03:00:00.000Z', durationMinutes: 60 }]);

    await page.click('#addSchedule');
    let form = await formState(page);
    assert.equal(form.title, 'Tambah jadwal');
    assert.equal(form.focused, 'field-activity');
    assert.deepEqual(form.values, {
      activity: '', customTitle: '', subtitle: '', details: '', documents: '', icon: 'calendar',
      date: '2026-12-15', time: '09:00', durationMinutes: '', recurrence: 'once',
    });
    await page.selectOption('#field-activity', 'exercise');
    assert.equal((await formState(page)).values.icon, 'dumbbell', 'a preset picks its icon');
    await page.fill('#field-time', '13:00');
    await page.fill('#field-documents', 'https://contoh.id/a,catatan\nhttps://contoh.id/b');
    await page.click('#dialogSave');
    await page.waitForFunction(() => !document.getElementById('appDialog').open);
    assert.equal(await toast(page), 'Sudah disimpan di perangkat ini');
    const exercise = (await storedItems(page)).find((item) => item.title === 'Olahraga');
    assert.equal(exercise.eventAt, '2026-12-15T06:00:00.000Z');
    assert.equal(exercise.remindAt, '2026-12-15T05:30:00.000Z');
    assert.deepEqual(exercise.documents, ['https://contoh.id/a', 'catatan', 'https://contoh.id/b']);
    assert.equal(exercise.sourceText, 'Olahraga');
    assert.equal(exercise.icon, 'dumbbell');

    // Edit it through its details, into the meeting's hour.
    await page.click('#reminderList [data-action="details"][aria-label="Rincian Olahraga"]');
    await page.click('#detailActions >> text=Ubah jadwal');
    form = await formState(page);
    assert.equal(form.title, 'Ubah jadwal');
    assert.equal(form.values.activity, 'exercise');
    assert.equal(form.values.time, '13:00');
    assert.equal(form.values.documents, 'https://contoh.id/a\ncatatan\nhttps://contoh.id/b');
    await page.fill('#field-time', '10:30');
    await page.fill('#field-subtitle', 'Lari sore');
    await page.click('#dialogSave');
    await page.waitForSelector('#conflictChangeTime');
    form = await formState(page);
    assert.equal(form.open, true);
    assert.equal(form.error, 'Jadwal akan bertabrakan dengan Sprint review (10.00). Yakin tetap di waktu yang sama?');
    assert.equal(form.save, 'Tetap simpan');
    assert.equal(form.changeTime, 'Ubah waktu');
    assert.equal(form.values.time, '10:30', 'the input is kept');
    assert.equal(form.values.subtitle, 'Lari sore');

    // "Ubah waktu" drops the consent and goes to the time; typing anything does as well.
    await page.click('#conflictChangeTime');
    form = await formState(page);
    assert.deepEqual([form.save, form.changeTime, form.focused], ['Simpan', null, 'field-time']);
    await page.click('#dialogSave');
    await page.waitForSelector('#conflictChangeTime');
    await page.click('#dialogSave');
    await page.waitForFunction(() => !document.getElementById('appDialog').open);
    assert.equal(await toast(page), 'Jadwal diperbarui.');
    const edited = (await storedItems(page)).find((item) => item.id === exercise.id);
    assert.equal(edited.eventAt, '2026-12-15T03:30:00.000Z');
    assert.equal(edited.subtitle, 'Lari sore');
    assert.equal(edited.version, exercise.version + 1);
    assert.equal(edited.createdAt, exercise.createdAt);
    assert.equal((await storedItems(page)).length, 2);
    assert.deepEqual((await agenda(page, 'reminderList')).map((row) => [row.time, row.title]), [['10.00', 'Rapat tim'], ['10.30', 'Olahraga']]);

    // A failing submit keeps every input: a custom activity with a blank name.
    await page.click('#addSchedule');
    await page.selectOption('#field-activity', 'custom');
    await page.fill('#field-customTitle', '   ');
    await page.fill('#field-details', 'tetap di sini');
    await page.click('#dialogSave');
    await page.waitForSelector('#dialogError:not([hidden])');
    form = await formState(page);
    assert.equal(form.error, 'Pilih kegiatan atau tulis nama kegiatan.');
    assert.equal(form.values.details, 'tetap di sini');
    assert.equal(form.values.customTitle, '   ');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('done marks belong to one occurrence of a monthly schedule', async () => {
  const { context, page, errors } = await pilvo.open({ now: at('2026-12-15 08:00'), storage: QUIET });
  try {
    await seed(page, [
      { title: 'Bayar listrik', eventAt: '2026-10-15T03:00:00.000Z', recurrence: { type: 'monthly', day: 15 } },
      { title: 'Rapat', eventAt: '2026-12-15T05:00:00.000Z' },
    ]);
    assert.deepEqual(await agenda(page, 'reminderList'), [
      { title: 'Bayar listrik', time: '10.00', done: false, inDoneGroup: false, badge: 'Bulanan' },
      { title: 'Rapat', time: '12.00', done: false, inDoneGroup: false, badge: '' },
    ]);
    await page.click('#reminderList [aria-label="Tandai selesai Bayar listrik"]');
    await page.waitForFunction(() => document.getElementById('todayCount').textContent === '1 / 2 selesai');
    assert.equal(await toast(page), 'Jadwal diperbarui.');
    const rows = await agenda(page, 'reminderList');
    assert.deepEqual(rows.map((row) => [row.title, row.done, row.inDoneGroup]), [['Rapat', false, false], ['Bayar listrik', true, true]]);
    assert.equal(await page.textContent('#reminderList .agenda-done summary'), 'Selesai (1)');
    const bill = async () => (await storedItems(page)).find((item) => item.title === 'Bayar listrik');
    assert.deepEqual((await bill()).completedOccurrences, ['2026-12-15']);

    // January's occurrence is still open; marking it adds its own key.
    await page.click('#calendarNext');
    await page.click('[data-date="2027-01-15"]');
    assert.deepEqual((await agenda(page, 'selectedDateList')).map((row) => row.done), [false]);
    await page.click('#selectedDateList [role="checkbox"]');
    await page.waitForFunction(() => document.querySelector('#selectedDateList [role="checkbox"]')?.getAttribute('aria-checked') === 'true');
    assert.deepEqual((await bill()).completedOccurrences, ['2026-12-15', '2027-01-15']);

    // Un-marking today leaves January's mark alone.
    await page.click('#reminderList .agenda-done summary');
    await page.click('#reminderList [aria-label="Tandai selesai Bayar listrik"]');
    await page.waitForFunction(() => document.getElementById('todayCount').textContent === '0 / 2 selesai');
    assert.deepEqual((await bill()).completedOccurrences, ['2027-01-15']);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a schedule moved after its reminder is announced again at its new time', async () => {
  const { context, page, errors } = await pilvo.open({ now: at('2026-12-15 09:00'), storage: QUIET });
  try {
    await send(page, 'rapat tim jam 10');
    await lastReply(page, /^Aku siapkan/);
    await page.click('#saveDraft');
    await lastReply(page, /^Sudah kusimpan/);
    // The draft flow reveals the saved schedule on the schedule tab.
    assert.deepEqual((await agenda(page, 'selectedDateList')).map((row) => row.title), ['rapat tim']);

    await page.clock.fastForward(30 * 60_000); // 09:30
    await page.clock.runFor(10_000);
    await lastReply(page, 'Pengingat Pilvo. rapat tim, pukul 10.00.');
    let stored = (await storedItems(page))[0];
    assert.deepEqual(stored.notifiedOccurrences, ['2026-12-15']);

    await page.click('#reminderList [data-action="details"]');
    await page.click('#detailActions >> text=Ubah jadwal');
    await page.fill('#field-time', '11:00');
    await page.click('#dialogSave');
    await page.waitForFunction(() => !document.getElementById('appDialog').open);
    stored = (await storedItems(page))[0];
    assert.equal(stored.eventAt, '2026-12-15T04:00:00.000Z');
    assert.deepEqual(stored.notifiedOccurrences, []);
    assert.equal(stored.notified, false);

    await page.clock.runFor(60 * 60_000); // to 10:30:10
    await lastReply(page, 'Pengingat Pilvo. rapat tim, pukul 11.00.');
    const reminders = (await bubbles(page)).filter((bubble) => bubble.text.startsWith('Pengingat Pilvo.'));
    assert.equal(reminders.length, 2);

    // An edit that keeps the time does not repeat the reminder.
    await page.click('#reminderList [data-action="details"]');
    await page.click('#detailActions >> text=Ubah jadwal');
    await page.fill('#field-subtitle', 'ruang 2');
    await page.click('#dialogSave');
    await page.waitForFunction(() => !document.getElementById('appDialog').open);
    assert.deepEqual((await storedItems(page))[0].notifiedOccurrences, ['2026-12-15']);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

const PAYLOAD = '<img src=x onerror="window.injected=1"><b id="injected">x</b>&amp;"\'';

test('stored texts with markup are shown literally in rows, calendar days, details, the editor and the clash message', async () => {
  const { context, page, errors } = await pilvo.open({ now: at('2026-12-15 08:00'), storage: QUIET });
  try {
    await seed(page, [
      { title: `T${PAYLOAD}`, subtitle: `S${PAYLOAD}`, details: `D${PAYLOAD}`, documents: [`L${PAYLOAD}`, 'https://contoh.id/x?a=<b>'], icon: 'x" onload="window.injected=1', eventAt: '2026-12-15T03:00:00.000Z', recurrence: { type: 'monthly', day: 15 } },
      { title: `Besok${PAYLOAD}`, eventAt: '2026-12-16T03:00:00.000Z' },
    ]);
    const injected = () => page.evaluate(() => ({ flag: window.injected ?? null, element: document.querySelectorAll('#injected').length }));
    assert.equal(await page.textContent('#reminderList .agenda-title'), `T${PAYLOAD}`);
    assert.equal(await page.textContent('#reminderList .agenda-subtitle'), `S${PAYLOAD}`);
    assert.equal(await page.textContent('#tomorrowList .agenda-title'), `Besok${PAYLOAD}`);
    assert.equal(await page.getAttribute('#reminderList [data-action="details"]', 'aria-label'), `Rincian T${PAYLOAD}`);
    assert.equal(await page.getAttribute('#reminderList [role="checkbox"]', 'aria-label'), `Tandai selesai T${PAYLOAD}`);

    await page.click('#reminderList [data-action="details"]');
    assert.equal(await page.textContent('#detailTitle'), `T${PAYLOAD}`);
    assert.equal(await page.textContent('#detailSubtitle'), `S${PAYLOAD}`);
    assert.equal(await page.textContent('#detailBody .detail-section p'), `D${PAYLOAD}`);
    assert.deepEqual(await page.$$eval('#detailBody .document-list li', (items) => items.map((item) => [item.textContent, item.querySelector('a')?.getAttribute('rel') ?? null])), [
      [`L${PAYLOAD}`, null],
      ['https://contoh.id/x?a=<b>', 'noopener noreferrer'],
    ]);
    assert.deepEqual(await page.$$eval('#detailBody .detail-summary > div', (rows) => rows.map((row) => row.textContent)), [
      'JadwalSelasa, 15 Desember 2026 pukul 10.00',
      'PengulanganSetiap bulan',
    ]);
    await page.click('#detailActions >> text=Ubah jadwal');
    const values = (await formState(page)).values;
    assert.equal(values.customTitle, `T${PAYLOAD}`);
    assert.equal(values.subtitle, `S${PAYLOAD}`);
    assert.equal(values.details, `D${PAYLOAD}`);
    await page.click('#dialogCancel');

    // The clash message names the other schedule by its subtitle.
    await page.click('#addSchedule');
    await page.selectOption('#field-activity', 'meeting');
    await page.fill('#field-time', '10:00');
    await page.click('#dialogSave');
    await page.waitForSelector('#conflictChangeTime');
    assert.equal(await page.textContent('#dialogError'), `Jadwal akan bertabrakan dengan S${PAYLOAD} (10.00). Yakin tetap di waktu yang sama?`);
    await page.keyboard.press('Escape');

    await page.click('[data-view="history"]');
    await page.click('#calendarNext');
    await page.click('[data-date="2027-01-15"]');
    assert.equal(await page.textContent('#selectedDateList .agenda-title'), `T${PAYLOAD}`);
    assert.deepEqual(await injected(), { flag: null, element: 0 });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('review screenshots of the workspace on a phone and a desktop', async () => {
  for (const [name, viewport] of [['phone', { width: 390, height: 844 }], ['desktop', { width: 1280, height: 900 }]]) {
    const { context, page } = await pilvo.open({ now: at('2026-12-15 09:00'), storage: QUIET, viewport });
    try {
      await seed(page, [
        { title: 'Rapat tim', subtitle: 'Sprint review', icon: 'briefcase', eventAt: '2026-12-15T03:00:00.000Z', durationMinutes: 60 },
        { title: 'Olahraga', icon: 'dumbbell', eventAt: '2026-12-15T10:00:00.000Z' },
        { title: 'Bayar listrik', eventAt: '2026-10-15T01:00:00.000Z', recurrence: { type: 'monthly', day: 15 }, fixed: { completedOccurrences: ['2026-12-15'] } },
        { title: 'Belajar', eventAt: '2026-12-16T06:00:00.000Z' },
      ]);
      const out = (file) => path.join(REPOSITORY, 'tests/output', `workspace-${name}-${file}.png`);
      await page.locator('#workspace').screenshot({ path: out('schedule') });
      await page.click('#addSchedule');
      await page.screenshot({ path: out('editor') });
      await page.keyboard.press('Escape');
      await page.click('#openSettings');
      await page.screenshot({ path: out('settings') });
    } finally {
      await context.close();
    }
  }
});
