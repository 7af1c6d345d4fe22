// The goals and to-do tabs in headless Chromium, with 20 000 items stored (two
// years of transactions and schedules beside them):
// - the goals tab with 200 goals in each of the two months shown (half checklists of
//   up to 20 steps, half numeric goals with their countdown): a step of the month
//   control re-renders the whole tab (script, then script and layout), and selecting
//   the tab from another tab;
// - the to-do tab with 1 000 tasks on each of two days (a tenth of them done): a step
//   to the other day re-renders the whole list, and selecting the tab.
// Prints figures; asserts nothing.
//
//   node bench/goals-todo.mjs             # the packed documents of build/pilvo
//   PILVO_ROOT=interface node bench/…     # the documents on disk
import { launchBrowser, newPage, startServer } from '../tests/helpers/browser.mjs';
import { ready } from '../tests/helpers/pilvo-page.mjs';
import { fixed, median } from './figures.mjs';

const ITEMS = 20_000;
const GOALS_PER_MONTH = 200;
const TASKS_PER_DAY = 1_000;
const SCHEDULES = 4_000;
const RUNS = 21;
const SELECTIONS = 7;
const DAY = 86_400_000;

const pad = (value) => String(value).padStart(2, '0');

// The drafts of the stored items around `today` (the page's date key in WIB).
function drafts(today, now) {
  const list = [];
  const [year, month] = today.split('-').map(Number);
  const months = [`${year}-${pad(month)}`, month === 1 ? `${year - 1}-12` : `${year}-${pad(month - 1)}`];
  for (const shown of months) {
    const last = new Date(Date.UTC(Number(shown.slice(0, 4)), Number(shown.slice(5)), 0)).getUTCDate();
    for (let index = 0; index < GOALS_PER_MONTH; index += 1) {
      const dueDate = `${shown}-${pad(1 + (index % last))}`;
      if (index % 2) {
        list.push({ type: 'goal', title: `target ${index}`, targetValue: 10 + index, currentValue: index % 13, unit: 'km', month: shown, dueDate, category: 'Kesehatan' });
        continue;
      }
      const steps = Array.from({ length: 1 + (index % 20) }, (_, step) => ({ id: `s${index}-${step}`, title: `langkah ${step + 1}`, done: step % 3 === 0 }));
      list.push({
        type: 'goal', title: `rencana ${index}`, period: 'month', year: shown.slice(0, 4), month: shown, steps,
        targetValue: steps.length, currentValue: steps.filter((step) => step.done).length, unit: 'langkah', dueDate: `${shown}-${pad(last)}`, category: 'Pribadi',
      });
    }
  }
  const tomorrow = new Date(Date.parse(`${today}T12:00:00Z`) + DAY).toISOString().slice(0, 10);
  for (const day of [today, tomorrow]) {
    for (let index = 0; index < TASKS_PER_DAY; index += 1) {
      const done = index % 10 === 0;
      list.push({ type: 'todo', title: `tugas ${index} untuk hari ini`, day, done, completedAt: done ? new Date(now - index * 1000).toISOString() : null });
    }
  }
  for (let index = 0; index < SCHEDULES; index += 1) {
    list.push({ type: 'reminder', title: `kegiatan ${index}`, eventAt: new Date(now - 700 * DAY + index * 4 * 3_600_000).toISOString(), recurrence: null, issues: [] });
  }
  const rest = ITEMS - list.length;
  for (let index = 0; index < rest; index += 1) {
    list.push({
      type: 'expense', amountIdr: 5_000 + ((index * 7919) % 2_000_000), description: `transaksi ${index}`, category: 'Belanja',
      occurredAt: new Date(now - 60 * DAY - Math.floor((index / rest) * 700 * DAY)).toISOString(), account: 'Tunai', accountId: '', sourceText: `transaksi ${index}`,
    });
  }
  return list;
}

// Median click time of selecting tab `name` after another tab, over SELECTIONS runs.
function selectionTimes(page, name) {
  return page.evaluate(async ({ tab, runs }) => {
    const click = (id) => {
      const begin = performance.now();
      document.getElementById(id).click();
      return performance.now() - begin;
    };
    const times = [];
    for (let run = 0; run < runs; run += 1) {
      click('tab-schedule');
      await new Promise((resolve) => setTimeout(resolve, 250));
      times.push(click(`tab-${tab}`));
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
    return times;
  }, { tab: name, runs: SELECTIONS });
}

// Clicks the buttons `selectors` picks in turn, RUNS times; `count` counts what is drawn.
function stepTimes(page, { selectors, count }) {
  return page.evaluate(({ buttons, shown, runs }) => {
    const script = [];
    const layout = [];
    const counts = [];
    for (let run = 0; run < runs; run += 1) {
      const button = document.querySelector(buttons[run % 2]);
      const begin = performance.now();
      button.click();
      script.push(performance.now() - begin);
      void document.body.offsetHeight;
      layout.push(performance.now() - begin);
      counts.push(document.querySelectorAll(shown).length);
    }
    return { script, layout, counts };
  }, { buttons: selectors, shown: count, runs: RUNS });
}

const report = (name, { script, layout, counts }) => `${name} (shown: ${[...new Set(counts)].join(', ')}): `
  + `median ${fixed(median(script))} ms script, ${fixed(median(layout))} ms with layout (first ${fixed(layout[0])} ms, max ${fixed(Math.max(...layout))} ms)`;

const [browser, server] = await Promise.all([launchBrowser(), startServer({ root: process.env.PILVO_ROOT })]);
try {
  const { context, page } = await newPage(browser, { viewport: { width: 1280, height: 900 }, timezoneId: 'Asia/Jakarta' });
  await page.goto(server.url);
  await ready(page);
  const { today, now } = await page.evaluate(async () => ({ today: (await import('/summary.js')).dateKey(), now: Date.now() }));
  await page.evaluate(async (items) => {
    const db = await import('/db.js');
    await db.transactItems(() => ({ put: items.map((draft) => db.createItem(draft)) }));
  }, drafts(today, now));
  await page.reload();
  await ready(page);
  const stored = await page.evaluate(async () => (await (await import('/db.js')).listItems()).length);

  const goalSelect = await selectionTimes(page, 'goals');
  await page.waitForSelector('#panel-goals:not([hidden])');
  const goalSteps = await stepTimes(page, {
    selectors: ['#panel-goals .month-step[data-month-step="-1"]', '#panel-goals .month-step[data-month-step="1"]'],
    count: '#goalList .goal-card',
  });

  const todoSelect = await selectionTimes(page, 'todo');
  await page.waitForSelector('#panel-todo:not([hidden])');
  const todoSteps = await stepTimes(page, { selectors: ['#todoNext', '#todoPrev'], count: '#panel-todo .todo-row' });
  await context.close();

  console.log(`Chromium ${browser.version()}, ${stored} items stored`);
  console.log(report(`goals tab render on a month step, ${GOALS_PER_MONTH} goals a month`, goalSteps));
  console.log(`selecting the goals tab: median ${fixed(median(goalSelect))} ms (runs: ${goalSelect.map(fixed).join(', ')})`);
  console.log(report(`to-do tab render on a day step, ${TASKS_PER_DAY} tasks a day`, todoSteps));
  console.log(`selecting the to-do tab: median ${fixed(median(todoSelect))} ms (runs: ${todoSelect.map(fixed).join(', ')})`);
} finally {
  await browser.close();
  await server.stop();
}
