// Main-thread time per animation frame of the character on the real page in
// headless Chromium: median and 95th percentile at 12 frames per second
// (idle) and at 24 (thinking), taken from a performance trace; then the page
// is hidden and the timers the character's modules fire meanwhile are counted
// (there should be none).
//
//   node bench/robot-frames.mjs            # the packed documents of build/pilvo
//   PILVO_ROOT=interface node bench/…      # the documents on disk
//
// Headless Chromium never hides a page by itself, so hiding is announced the
// way the browser does it: `document.visibilityState` reads "hidden" and
// `visibilitychange` fires. The browser then keeps running timers at full
// pace, so every timer the page still schedules is counted.
import { launchBrowser, newPage, startServer } from '../tests/helpers/browser.mjs';

const SETTLE_MS = 7_500; // the first wave (1 s after start, 5.5 s long) is over by then
const WINDOW_MS = 6_000; // a question times out after 15 s; thinking is measured well inside that
const HIDDEN_MS = 10_000;
const TRACE_CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'toplevel', 'v8.execute'];
const CHARACTER_MODULE = /\/(robot[\w-]*|pet-context|characters)\.js/;

// Counts the callbacks of timers the character's modules scheduled, by the
// module on the scheduling stack; other timers are counted apart.
function countTimers(pattern) {
  const character = new RegExp(pattern);
  const counts = { character: 0, other: 0 };
  window.timerCounts = counts;
  const wrap = (name) => {
    const original = window[name];
    window[name] = function scheduled(callback, ...rest) {
      if (typeof callback !== 'function') return original.call(this, callback, ...rest);
      const owner = character.test(new Error().stack ?? '') ? 'character' : 'other';
      return original.call(this, function fired(...args) {
        counts[owner] += 1;
        return callback.apply(this, args);
      }, ...rest);
    };
  };
  for (const name of ['setTimeout', 'setInterval', 'requestAnimationFrame']) wrap(name);
}

// Hides or shows the page; answers the timer counts at that very moment.
function hide(hidden) {
  if (hidden) Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
  const counts = { ...window.timerCounts };
  if (!hidden) delete document.visibilityState;
  document.dispatchEvent(new Event('visibilitychange'));
  return counts;
}

const readTrace = (buffer) => {
  const parsed = JSON.parse(buffer.toString());
  return parsed.traceEvents ?? parsed;
};

const isTick = (event) => event.name === 'FunctionCall' && event.ph === 'X'
  && event.args?.data?.functionName === 'tick' && /robot-motion\.js/.test(event.args?.data?.url ?? '');

// Main-thread busy time between consecutive ticks of the face engine.
function framesFromTrace(events) {
  const ticks = events.filter(isTick);
  if (ticks.length < 3) throw new Error('the face engine did not run');
  const { pid, tid } = ticks[0];
  const tasks = events.filter((event) => event.ph === 'X' && event.name === 'RunTask' && event.pid === pid && event.tid === tid)
    .sort((a, b) => a.ts - b.ts);
  // A frame starts with the task that runs the tick and lasts until the next one.
  const starts = ticks.map((tick) => tasks.findLast((task) => task.ts <= tick.ts)?.ts ?? tick.ts).sort((a, b) => a - b);
  const frames = [];
  for (let index = 0; index + 1 < starts.length; index += 1) {
    const [from, to] = [starts[index], starts[index + 1]];
    const busy = tasks.filter((task) => task.ts >= from && task.ts < to).reduce((sum, task) => sum + task.dur, 0);
    frames.push({ busyMs: busy / 1000, periodMs: (to - from) / 1000 });
  }
  return frames;
}

const percentile = (values, share) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];
};

async function trace(browser, page, ms) {
  await browser.startTracing(page, { categories: TRACE_CATEGORIES });
  await page.waitForTimeout(ms);
  return readTrace(await browser.stopTracing());
}

function report(label, frames) {
  const busy = frames.map((frame) => frame.busyMs);
  const period = percentile(frames.map((frame) => frame.periodMs), 0.5);
  console.log(`${label}: ${frames.length} frames, one every ${period.toFixed(1)} ms; main thread per frame `
    + `median ${percentile(busy, 0.5).toFixed(2)} ms, p95 ${percentile(busy, 0.95).toFixed(2)} ms`);
}

// The real page with interface motion on; `countTimerFires` wraps the timer
// functions (only where frames are not traced: the wrapper would hide the tick).
async function openPage(browser, server, { countTimerFires = false } = {}) {
  const { context, page } = await newPage(browser, { timezoneId: 'Asia/Jakarta', viewport: { width: 1280, height: 820 } });
  if (countTimerFires) await context.addInitScript(countTimers, CHARACTER_MODULE.source);
  await context.addInitScript(() => localStorage.setItem('pilvo-ui-motion', 'full'));
  // A question is never answered, so the character keeps thinking.
  await page.route('**/api/chat', () => {});
  await page.goto(server.url);
  await page.waitForFunction(() => window.__PILVO_APP_READY === true);
  await page.waitForTimeout(SETTLE_MS);
  return { context, page };
}

const server = await startServer(process.env.PILVO_ROOT ? { root: process.env.PILVO_ROOT } : {});
const browser = await launchBrowser();
try {
  {
    const { context, page } = await openPage(browser, server);
    report('12 fps (idle)', framesFromTrace(await trace(browser, page, WINDOW_MS)));
    await page.fill('#commandInput', 'bagaimana cara menabung?');
    await page.press('#commandInput', 'Enter');
    await page.waitForFunction(() => document.getElementById('robotStage').dataset.state === 'thinking');
    report('24 fps (thinking)', framesFromTrace(await trace(browser, page, WINDOW_MS)));

    await page.evaluate(() => window.dispatchEvent(new Event('pilvo:assistant-stop')));
    await page.evaluate(hide, true);
    // The state change that hiding brings settles first; then the page should be still.
    await page.waitForTimeout(1000);
    const events = await trace(browser, page, WINDOW_MS);
    console.log(`hidden ${WINDOW_MS / 1000} s (traced): ${events.filter(isTick).length} face frames`);
    await context.close();
  }
  {
    const { context, page } = await openPage(browser, server, { countTimerFires: true });
    const before = await page.evaluate(hide, true);
    const paused = await page.evaluate(() => document.getElementById('robotStage').dataset.paused);
    await page.waitForTimeout(HIDDEN_MS);
    const after = await page.evaluate(hide, false);
    console.log(`hidden ${HIDDEN_MS / 1000} s: stage paused=${paused}; timers fired by the character's modules `
      + `${after.character - before.character}, by the rest of the page ${after.other - before.other}`);
    await context.close();
  }
} finally {
  await browser.close();
  await server.stop();
}
