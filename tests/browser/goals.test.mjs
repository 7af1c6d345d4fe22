// The goals tab in Chromium: a goal typed on the command line shows 0 of its target and
// the assistant reports it (locally, through the built-in responder and to a connected
// model), progress entry kept within the target, reaching and reopening, a checklist goal
// made in the editor with its steps ticked in the card and in the details dialog, month
// navigation with yearly goals, the filter and late goals, and typed markup shown as text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { once } from 'node:events';

import { startServer } from '../helpers/browser.mjs';
import { at, formError, lastReply, openPilvo, reread, seed, send, storedItems, toast, usePilvo } from '../helpers/pilvo-page.mjs';

const pilvo = usePilvo();

// Motion off keeps Playwright from waiting on entry animations.
const QUIET = { 'pilvo-ui-motion': 'off' };
// Wednesday 18 March 2026, 09:00 WIB.
const NOW = at('2026-03-18 09:00');

const openGoals = (options = {}) => pilvo.open({ now: NOW, storage: QUIET, ...options });

const numericGoal = (title, currentValue, targetValue, extra = {}) => ({
  type: 'goal', title, currentValue, targetValue, unit: 'km', month: '2026-03', dueDate: '2026-03-31', category: 'Kesehatan', ...extra,
});
const checklistGoal = (title, steps, extra = {}) => ({
  type: 'goal', title, period: 'month', year: '2026', month: '2026-03', dueDate: '2026-03-31', category: 'Pribadi', unit: 'langkah',
  steps: steps.map(([stepTitle, done], index) => ({ id: `${title}-${index}`, title: stepTitle, done })),
  targetValue: steps.length, currentValue: steps.filter(([, done]) => done).length, ...extra,
});

// What the tab shows, read the way a person (or a screen reader) meets it.
const goalsView = (page) => page.evaluate(() => {
  const text = (id) => document.getElementById(id)?.textContent ?? null;
  const ring = document.getElementById('goalProgressRing');
  return {
    month: document.querySelector('#panel-goals .month-current')?.textContent,
    summary: text('goalSummaryText'),
    counts: [text('activeGoalCount'), text('completedGoalCount')],
    ring: [ring.getAttribute('aria-label'), ring.querySelector('.goal-ring-arc')?.getAttribute('stroke-dasharray'), ring.textContent],
    empty: document.getElementById('panel-goals').dataset.empty,
    filter: [...document.querySelectorAll('#goalFilters [aria-pressed="true"]')].map((button) => button.textContent),
    cards: [...document.querySelectorAll('#goalList .goal-card')].map((card) => [
      card.querySelector('.goal-title').textContent,
      card.querySelector('.goal-badge').textContent,
      card.querySelector('.goal-meta').textContent,
      ...(card.querySelector('.goal-figure') ? [[...card.querySelector('.goal-figure').children].map((part) => part.textContent).join(' ')] : []),
      `${card.querySelector('progress').value}%`,
      ...[...card.querySelectorAll('.goal-step')].map((step) => `${step.getAttribute('aria-checked') === 'true' ? '[x]' : '[ ]'} ${step.textContent}`),
      ...(card.querySelector('[data-goal-reached]') ? [`reached: ${card.querySelector('[data-goal-reached]').getAttribute('aria-checked')}`] : []),
      ...(card.querySelector('.goal-cheer') ? [card.querySelector('.goal-cheer').textContent] : []),
      [...card.querySelectorAll('.goal-card-actions button')].map((button) => button.textContent).join(' | '),
    ]),
    quiet: document.querySelector('#goalList .empty-state')?.textContent ?? null,
  };
});

const focusedGoalButton = (page) => page.evaluate(() => {
  const focused = document.activeElement;
  return focused?.dataset.goalReached ? `reached ${focused.getAttribute('aria-label')}` : focused?.dataset.goalStep ? `step ${focused.textContent}` : focused?.id || focused?.tagName;
});

// Asks the program's built-in responder with the context the page builds for `message`.
function builtInAnswer(page, message) {
  return page.evaluate(async (question) => {
    const [{ buildContext }, { listItems }] = await Promise.all([import('/assistant-context.js'), import('/db.js')]);
    const response = await fetch('/api/chat', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ message: question, history: [], context: buildContext(question, await listItems()), stream: true }),
    });
    const lines = (await response.text()).split('\n').filter(Boolean).map((line) => JSON.parse(line));
    return lines.map((line) => line.text ?? '').join('');
  }, message);
}

test('a goal typed on the command line shows 0 of 4 and is reported; progress stays within its target; reaching and reopening round-trip', async () => {
  const { context, page, errors } = await openGoals();
  try {
    await send(page, 'target baca 4 buku bulan ini');
    await page.waitForSelector('#draftSection:not([hidden])');
    await page.click('#saveDraft');
    await page.waitForSelector('#goalList .goal-card');
    assert.equal(await page.evaluate(() => document.documentElement.dataset.activeTab), 'goals');
    assert.deepEqual(await goalsView(page), {
      month: 'Maret 2026',
      summary: '0 dari 1 target sudah tercapai.',
      counts: ['1', '0'],
      ring: ['Progres keseluruhan 0%', '0 100', '0%'],
      empty: 'false',
      filter: ['Semua'],
      cards: [['baca', 'Berjalan', 'Belajar · Target 31 Mar', 'Pencapaian · 0 / 4 buku 0%', '0%', 'reached: false',
        'Sedikit demi sedikit, tetap bergerak.', 'Perbarui progres | Ubah']],
      quiet: null,
    });
    // The countdown runs from the first of the month to the end of the due date.
    assert.equal(await page.getAttribute('#goalList .deadline', 'data-mode'), 'days');

    // The assistant answers from it: on the page, through the built-in responder, and the
    // goal keys reach the responder with the figures the card shows.
    await send(page, 'bagaimana progres target bulan ini?');
    assert.equal(await lastReply(page, /^Target bulan ini/), 'Target bulan ini: baca 0 dari 4 buku.');
    assert.equal(await builtInAnswer(page, 'bagaimana progres target bulan ini?'), 'Target bulan ini (0 dari 1 tercapai): baca 0 dari 4 buku (0%).');

    // Progress over the target is refused inside the form, which keeps the value typed.
    await page.click('#goalList [data-goal-progress]');
    assert.deepEqual(await page.evaluate(() => ({
      title: document.getElementById('dialogTitle').textContent,
      description: document.getElementById('dialogDescription').textContent,
      label: document.querySelector('#field-current').closest('label').querySelector('.field-label').textContent,
      value: document.getElementById('field-current').value,
      help: document.getElementById('help-current').textContent,
    })), { title: 'Perbarui progres', description: 'baca', label: 'Sudah tercapai (buku)', value: '0', help: 'Target: 4 buku' });
    await page.fill('#field-current', '4.5');
    await page.click('#dialogSave');
    assert.equal(await formError(page), 'Progres tidak boleh melebihi target (4 buku).');
    assert.equal(await page.inputValue('#field-current'), '4.5');
    await page.fill('#field-current', '2.5');
    await page.click('#dialogSave');
    await page.waitForSelector('#appDialog', { state: 'hidden' });
    assert.equal(await toast(page), 'Progres target sudah diperbarui');
    assert.deepEqual((await goalsView(page)).cards[0].slice(3, 5), ['Pencapaian · 2,5 / 4 buku 63%', '63%']);

    // Reached: the value goes to the target and the one before is kept; focus stays on the box.
    // A second press while the first is saving changes nothing more.
    await page.evaluate(() => {
      const box = document.querySelector('#goalList [data-goal-reached]');
      box.click();
      box.click();
    });
    await page.waitForSelector('#goalList [data-goal-reached][aria-checked="true"]');
    let view = await goalsView(page);
    assert.deepEqual(view.cards[0], ['baca', 'Tercapai', 'Belajar · Target 31 Mar', 'Pencapaian · 4 / 4 buku 100%', '100%', 'reached: true',
      'Satu rencana jadi nyata.', 'Perbarui progres | Ubah']);
    assert.deepEqual([view.summary, view.counts, view.ring[0]], ['1 dari 1 target sudah tercapai.', ['0', '1'], 'Progres keseluruhan 100%']);
    assert.equal(await focusedGoalButton(page), 'reached Tandai target baca selesai');
    let [goal] = (await storedItems(page)).filter((item) => item.kind === 'goal');
    assert.deepEqual([goal.currentValue, goal.progressBeforeComplete, goal.targetValue, goal.unit, goal.version], [4, 2.5, 4, 'buku', 3]);

    // Reopened: back to the value it had.
    await page.click('#goalList [data-goal-reached]');
    await page.waitForSelector('#goalList [data-goal-reached][aria-checked="false"]');
    view = await goalsView(page);
    assert.deepEqual([view.cards[0][1], view.cards[0][3]], ['Berjalan', 'Pencapaian · 2,5 / 4 buku 63%']);
    [goal] = (await storedItems(page)).filter((item) => item.kind === 'goal');
    assert.equal(goal.currentValue, 2.5);
    assert.equal(await focusedGoalButton(page), 'reached Tandai target baca selesai');

    // "Ubah": the numeric editor; a title of spaces is refused, a lower target brings the progress down to it.
    await page.click('#goalList [data-goal-edit]');
    assert.deepEqual(await page.evaluate(() => ({
      title: document.getElementById('dialogTitle').textContent,
      description: document.getElementById('dialogDescription').textContent,
      values: Object.fromEntries(new FormData(document.getElementById('dialogForm'))),
    })), { title: 'Ubah target', description: 'Perbaiki rincian target.', values: { title: 'baca', targetValue: '4', unit: 'buku', dueDate: '2026-03-31' } });
    await page.fill('#field-title', '   ');
    await page.click('#dialogSave');
    assert.equal(await formError(page), 'Isi nama dan nilai target.');
    await page.fill('#field-title', ' baca   novel ');
    await page.fill('#field-targetValue', '2');
    await page.click('#dialogSave');
    await page.waitForSelector('#appDialog', { state: 'hidden' });
    assert.equal(await toast(page), 'Target diperbarui.');
    assert.deepEqual((await goalsView(page)).cards[0].slice(0, 4), ['baca novel', 'Tercapai', 'Belajar · Target 31 Mar', 'Pencapaian · 2 / 2 buku 100%']);
    [goal] = (await storedItems(page)).filter((item) => item.kind === 'goal');
    assert.deepEqual([goal.title, goal.sourceText, goal.targetValue, goal.currentValue, goal.unit], ['baca novel', 'baca novel', 2, 2, 'buku']);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a checklist goal from the editor: step rows, one goal for a double press, steps ticked in the card and the details dialog', async () => {
  const { context, page, errors } = await openGoals();
  try {
    await page.click('#tab-goals');
    assert.deepEqual(await goalsView(page), {
      month: 'Maret 2026', summary: '', counts: ['0', '0'], ring: ['Progres keseluruhan 0%', '0 100', '0%'], empty: 'true', filter: ['Semua'], cards: [], quiet: 'Belum ada target.',
    });
    await page.click('#addGoal');
    const rows = () => page.$$eval('#dialogFields [data-step-row]', (list) => list.map((row) => [
      row.querySelector('.step-done').getAttribute('aria-label'),
      row.querySelector('.step-title').getAttribute('aria-label'),
      row.querySelector('.step-title').placeholder,
      Boolean(row.querySelector('[data-step-remove]')),
    ]));
    assert.equal(await page.textContent('#dialogTitle'), 'Tambah target');
    assert.deepEqual(await rows(), [['Langkah 1 selesai', 'Langkah 1', 'Tulis langkah pertama', false]]);
    await page.fill('#field-title', '  Pindah   kos ');
    await page.fill('[aria-label="Langkah 1"]', 'Cari kamar');
    await page.check('[aria-label="Langkah 1 selesai"]');
    // Enter starts the next step instead of sending the form.
    await page.press('[aria-label="Langkah 1"]', 'Enter');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Langkah 2');
    await page.keyboard.type('Kemas <barang> & "buku"');
    await page.click('[data-step-add]');
    await page.keyboard.type('dibuang');
    await page.click('[data-step-add]');
    await page.keyboard.type('Angkut');
    // Removing the third row focuses the second and numbers the rest again.
    await page.click('[data-step-row]:nth-child(3) [data-step-remove]');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Langkah 2');
    assert.deepEqual(await rows(), [
      ['Langkah 1 selesai', 'Langkah 1', 'Tulis langkah pertama', false],
      ['Langkah 2 selesai', 'Langkah 2', 'Langkah berikutnya', true],
      ['Langkah 3 selesai', 'Langkah 3', 'Langkah berikutnya', true],
    ]);
    // At most 20 rows: the add button gives up at the limit, Enter too.
    for (let count = 3; count < 20; count += 1) await page.click('[data-step-add]');
    assert.equal(await page.isDisabled('[data-step-add]'), true);
    await page.press('[aria-label="Langkah 20"]', 'Enter');
    assert.equal((await rows()).length, 20);
    for (let count = 20; count > 3; count -= 1) await page.click(`[data-step-row]:nth-child(${count}) [data-step-remove]`);
    assert.equal(await page.isDisabled('[data-step-add]'), false);

    // Two presses of Simpan store one goal.
    await page.evaluate(() => {
      const form = document.getElementById('dialogForm');
      form.requestSubmit();
      form.requestSubmit();
    });
    await page.waitForSelector('#appDialog', { state: 'hidden' });
    assert.equal(await toast(page), 'Sudah disimpan di perangkat ini');
    const goals = (await storedItems(page)).filter((item) => item.kind === 'goal');
    assert.equal(goals.length, 1);
    assert.deepEqual([goals[0].title, goals[0].period, goals[0].year, goals[0].targetValue, goals[0].currentValue, goals[0].unit, goals[0].dueDate, goals[0].category, goals[0].sourceText],
      ['Pindah kos', 'month', '2026', 3, 1, 'langkah', '2026-03-31', 'Pribadi', 'Pindah kos']);
    assert.deepEqual(goals[0].steps.map((step) => [step.title, step.done]), [['Cari kamar', true], ['Kemas <barang> & "buku"', false], ['Angkut', false]]);

    // The card: two steps, the rest behind "Lihat semua (3)"; markup typed is shown as text.
    assert.deepEqual((await goalsView(page)).cards, [['Pindah kos', 'Bulanan', '1 dari 3 langkah selesai', '33%',
      '[x] Cari kamar', '[ ] Kemas <barang> & "buku"', 'Lihat semua (3) | Ubah']]);
    await page.click('#goalList .goal-step:has-text("Kemas")');
    await page.waitForSelector('#goalList .goal-step[aria-checked="true"]:has-text("Kemas")');
    assert.equal(await focusedGoalButton(page), 'step Kemas <barang> & "buku"');
    assert.equal((await goalsView(page)).cards[0][2], '2 dari 3 langkah selesai');

    // The details dialog: every step; ticking the last one completes the goal behind it.
    await page.click('#goalList [data-goal-details]');
    const details = () => page.evaluate(() => ({
      title: document.getElementById('goalDetailsTitle').textContent,
      subtitle: document.getElementById('goalDetailsSubtitle').textContent,
      steps: [...document.querySelectorAll('#goalDetailsBody .goal-step')].map((step) => `${step.getAttribute('aria-checked')} ${step.textContent}`),
      close: document.querySelector('#goalDetailsDialog .dialog-header [data-dialog-close]').getAttribute('aria-label'),
    }));
    assert.deepEqual(await details(), {
      title: 'Pindah kos', subtitle: 'Target bulanan · 2 dari 3 langkah selesai',
      steps: ['true Cari kamar', 'true Kemas <barang> & "buku"', 'false Angkut'], close: 'Tutup rincian target',
    });
    await page.click('#goalDetailsBody .goal-step:has-text("Angkut")');
    await page.waitForSelector('#goalDetailsBody .goal-step[aria-checked="true"]:has-text("Angkut")');
    assert.equal((await details()).subtitle, 'Target bulanan · 3 dari 3 langkah selesai');
    assert.equal(await focusedGoalButton(page), 'step Angkut');
    const view = await goalsView(page);
    assert.deepEqual([view.cards[0][1], view.cards[0][2], view.summary], ['Bulanan', '3 dari 3 langkah selesai · Tercapai', '1 dari 1 target sudah tercapai.']);

    // "Ubah target" closes the dialog and opens the editor on the goal with its step ids.
    await page.click('#goalDetailsDialog [data-goal-details-edit]');
    // The editor opens on the next frame, which the paused clock must pass.
    await page.clock.runFor(20);
    await page.waitForSelector('#appDialog[open]');
    assert.equal(await page.isVisible('#goalDetailsDialog'), false);
    assert.equal(await page.textContent('#dialogTitle'), 'Ubah target');
    const ids = await page.$$eval('#dialogFields [data-step-row]', (list) => list.map((row) => row.dataset.stepId));
    assert.deepEqual(ids, goals[0].steps.map((step) => step.id));
    await page.uncheck('[aria-label="Langkah 3 selesai"]');
    await page.click('#dialogSave');
    await page.waitForSelector('#appDialog', { state: 'hidden' });
    assert.equal(await toast(page), 'Target diperbarui.');
    const [edited] = (await storedItems(page)).filter((item) => item.kind === 'goal');
    assert.deepEqual([edited.currentValue, edited.targetValue, edited.steps.map((step) => step.id)], [2, 3, ids]);

    // Removed on another device while its details are open: the dialog closes itself.
    await page.click('#goalList [data-goal-details]');
    await page.evaluate(async (id) => (await import('/db.js')).deleteItem(id), edited.id);
    await reread(page);
    assert.equal(await page.isVisible('#goalDetailsDialog'), false);
    assert.equal((await goalsView(page)).quiet, 'Belum ada target.');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('months, yearly goals, the filter and late goals follow the chosen zone; counts come from the steps as stored', async () => {
  // The device runs in New York, where it is still 17 March; Pilvo's zone is WIB.
  const { context, page, errors } = await openGoals({ timezoneId: 'America/New_York', storage: { ...QUIET, 'pilvo-time-zone': 'Asia/Jakarta' } });
  try {
    await seed(page, [
      numericGoal('lari', 12, 20, { dueDate: '2026-03-17', fixed: { createdAt: '2026-03-01T00:00:00.000Z' } }),
      // Ticked and extended on another device: the counts saved beside the steps are stale.
      checklistGoal('Skripsi', [['Bab 1', true], ['Bab 2', true], ['Bab 3', false]], {
        period: 'year', month: '2026-01', dueDate: '2026-12-31', targetValue: 1, currentValue: 0,
      }),
      numericGoal('renang', 5, 5, { month: '2026-02', dueDate: '2026-02-28' }),
      checklistGoal('Tahun lalu', [['Selesai', true]], { period: 'year', year: '2025', month: '2025-06', dueDate: '2025-12-31' }),
    ]);
    await page.click('#tab-goals');
    let view = await goalsView(page);
    assert.deepEqual(view.cards.map((card) => card.slice(0, 3)), [
      ['lari', 'Lewat tenggat', 'Kesehatan · Target 17 Mar'],
      ['Skripsi', 'Tahunan', '2 dari 3 langkah selesai'],
    ]);
    assert.deepEqual([view.summary, view.counts, view.ring], ['0 dari 2 target sudah tercapai.', ['2', '0'], ['Progres keseluruhan 64%', '64 100', '64%']]);

    // February: its own goal and the yearly one; a step to January keeps the yearly one only.
    await page.click('#panel-goals [aria-label="Bulan sebelumnya"]');
    view = await goalsView(page);
    assert.deepEqual([view.month, view.cards.map((card) => card[0])], ['Februari 2026', ['renang', 'Skripsi']]);
    await page.click('#goalFilters [data-filter="done"]');
    view = await goalsView(page);
    assert.deepEqual([view.filter, view.cards.map((card) => card[0])], [['Tercapai'], ['renang']]);
    await page.click('#panel-goals [aria-label="Bulan sebelumnya"]');
    view = await goalsView(page);
    assert.deepEqual([view.month, view.cards, view.quiet, view.empty], ['Januari 2026', [], 'Tidak ada target pada filter ini.', 'false']);
    await page.click('#goalFilters [data-filter="active"]');
    assert.deepEqual((await goalsView(page)).cards.map((card) => card[0]), ['Skripsi']);

    // December 2025 holds last year's yearly goal only; the month dialog goes back to March.
    await page.click('#panel-goals [aria-label="Bulan sebelumnya"]');
    await page.click('#goalFilters [data-filter="all"]');
    view = await goalsView(page);
    assert.deepEqual([view.month, view.cards.map((card) => card[0])], ['Desember 2025', ['Tahun lalu']]);
    await page.click('#panel-goals .month-current');
    await page.click('.month-dialog [aria-label="Tahun berikutnya"]');
    await page.click('.month-dialog .month-choice:text-is("Mei")');
    view = await goalsView(page);
    assert.deepEqual([view.month, view.cards.map((card) => card[0])], ['Mei 2026', ['Skripsi']]);

    // A goal saved from the command line brings its month back with the filter at "Semua".
    await page.click('#goalFilters [data-filter="done"]');
    await send(page, 'target lari 50 km bulan ini');
    await page.waitForSelector('#draftSection:not([hidden])');
    await page.click('#saveDraft');
    await page.waitForFunction(() => document.querySelectorAll('#goalList .goal-card').length === 3);
    view = await goalsView(page);
    assert.deepEqual([view.month, view.filter, view.cards.map((card) => card[0])], ['Maret 2026', ['Semua'], ['lari', 'lari', 'Skripsi']]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a connected model receives the month\'s goals with the figures the tab shows', async () => {
  let seen = null;
  const model = http.createServer((request, response) => {
    let body = '';
    request.on('data', (chunk) => { body += chunk; });
    request.on('end', () => {
      seen = JSON.parse(body);
      response.writeHead(200, { 'content-type': 'text/event-stream' });
      response.end(`data: ${JSON.stringify({ choices: [{ delta: { content: 'Tambah 2 km tiap pekan.' } }] })}\n\ndata: [DONE]\n\n`);
    });
  });
  model.listen(0, '127.0.0.1');
  await once(model, 'listening');
  const server = await startServer({ root: 'interface', args: ['--model-url', `http://127.0.0.1:${model.address().port}/v1`] });
  const { context, page, errors } = await openPilvo(pilvo.browser, server, { now: NOW, storage: QUIET });
  try {
    await seed(page, [
      numericGoal('lari', 12, 20, { fixed: { createdAt: '2026-03-01T00:00:00.000Z' } }),
      checklistGoal('Pindahan', [['Kardus', true], ['Truk', false]], { targetValue: 5, currentValue: 0, fixed: { createdAt: '2026-03-02T00:00:00.000Z' } }),
    ]);
    await send(page, 'apa saran untuk target lari saya?');
    assert.equal(await lastReply(page, /pekan/), 'Tambah 2 km tiap pekan.');
    const data = JSON.parse(seen.messages[0].content.split('Data pengguna (JSON):\n')[1]);
    assert.deepEqual(data.targetBulanIni, [
      { judul: 'lari', target: 20, progres: 12, satuan: 'km', tenggat: '2026-03-31' },
      { judul: 'Pindahan', target: 2, progres: 1, satuan: 'langkah', tenggat: '2026-03-31' },
    ]);
    assert.deepEqual(seen.messages.at(-1), { role: 'user', content: 'apa saran untuk target lari saya?' });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await server.stop();
    model.close();
  }
});
