// Opening the Pilvo page in the browser harness with the clock paused at a
// chosen instant, and small readers of what the page shows and stores.
import { after, before } from 'node:test';

import { launchBrowser, newPage, startServer } from './browser.mjs';

// Wall-clock text with an explicit offset, e.g. at('2026-12-15 09:00') in WIB.
export function at(text, offset = '+07:00') {
  const [day, time] = text.split(' ');
  const ms = Date.parse(`${day}T${time}:00${offset}`);
  if (Number.isNaN(ms)) throw new Error(`bad instant ${text}`);
  return ms;
}

// Replies are not spoken unless a test asks for it (storage 'pilvo-voice-mode': 'all').
const QUIET_PAGE = Object.freeze({ 'pilvo-voice-mode': 'silent' });

// The clock is installed a minute early and paused at `now`, so page timers
// run only when a test moves the clock. `storage` is put into local storage
// before every load (a reload keeps it); `initScript` runs before the page's own.
// `beforeGoto` (context) runs before the first load (routes); `path` is opened instead of the root.
export async function openPilvo(browser, server, { now, timezoneId = 'Asia/Jakarta', storage = null, viewport, initScript = null, beforeGoto = null, path = '' } = {}) {
  const { context, page } = await newPage(browser, { timezoneId, now: now - 60_000, viewport });
  if (initScript) await context.addInitScript(initScript);
  await context.addInitScript((entries) => {
    // The page's storage only: a frame inside it (a sandboxed preview) may have none.
    if (window !== window.top) return;
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, { ...QUIET_PAGE, ...storage });
  await page.clock.pauseAt(now);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  if (beforeGoto) await beforeGoto(context);
  await page.goto(path ? new URL(path, server.url).href : server.url);
  await ready(page);
  return { context, page, errors };
}

// Chromium and a `pilvo serve` of interface/ for the tests of one file: started before
// them, stopped after. `open(options)` opens the page as openPilvo does;
// `browser` options go to launchBrowser.
export function usePilvo({ browser = {} } = {}) {
  const harness = {
    browser: null,
    server: null,
    open: (options) => openPilvo(harness.browser, harness.server, options),
  };
  before(async () => {
    [harness.browser, harness.server] = await Promise.all([launchBrowser(browser), startServer({ root: 'interface' })]);
  });
  after(async () => {
    await harness.browser?.close();
    await harness.server?.stop();
  });
  return harness;
}

export function ready(page) {
  return page.waitForFunction(() => window.__PILVO_APP_READY === true);
}

export async function send(page, text) {
  await page.fill('#commandInput', text);
  await page.press('#commandInput', 'Enter');
}

export function bubbles(page) {
  return page.$$eval('#chatMessages .chat-message', (nodes) => nodes.map((node) => ({
    role: node.dataset.role,
    label: node.querySelector('strong').textContent,
    text: node.querySelector('p').textContent,
    streaming: node.hasAttribute('data-streaming'),
  })));
}

// Waits until Pilvo's last bubble reads `text` (or matches it).
export async function lastReply(page, text) {
  const pattern = text instanceof RegExp ? { source: text.source, flags: text.flags } : { text };
  await page.waitForFunction((wanted) => {
    const replies = [...document.querySelectorAll('#chatMessages .chat-message[data-role="assistant"]:not([data-streaming]) p')];
    const last = replies.at(-1)?.textContent;
    if (last === undefined) return false;
    return wanted.text !== undefined ? last === wanted.text : new RegExp(wanted.source, wanted.flags).test(last);
  }, pattern);
  return (await bubbles(page)).at(-1).text;
}

// The items in the store, read through the store module itself.
export function storedItems(page) {
  return page.evaluate(async () => (await import('/db.js')).listItems());
}

// Stores items made from `drafts` in one store transaction (a draft's `fixed` fields are
// written over the item made, e.g. its createdAt) and has the page re-read them.
export async function seed(page, drafts) {
  await page.evaluate(async (list) => {
    const db = await import('/db.js');
    await db.transactItems(() => ({ put: list.map((draft) => ({ ...db.createItem(draft), ...(draft.fixed ?? {}) })) }));
  }, drafts);
  await reread(page);
}

// From here on the page cannot read its whole list (a read-only read of every item fails),
// while a write that reads inside its own transaction goes on. Resolves the function that
// gives the reads back.
export async function failListReads(page) {
  await page.evaluate(() => {
    const readAll = IDBObjectStore.prototype.getAll;
    IDBObjectStore.prototype.getAll = function writesReadOnly(...args) {
      if (this.transaction.mode === 'readonly') throw new DOMException('Pembacaan gagal', 'UnknownError');
      return readAll.apply(this, args);
    };
    window.restoreListReads = () => {
      IDBObjectStore.prototype.getAll = readAll;
    };
  });
  return () => page.evaluate(() => window.restoreListReads());
}

// A focus re-reads the items after a short pause, which the paused clock must pass.
export async function reread(page) {
  await page.evaluate(() => {
    window.rendered = new Promise((resolve) => document.addEventListener('pilvo:records', resolve, { once: true }));
    window.dispatchEvent(new Event('focus'));
  });
  await page.clock.runFor(60);
  await page.evaluate(() => window.rendered);
}

export function draft(page) {
  return page.evaluate(() => {
    const section = document.getElementById('draftSection');
    const warning = document.getElementById('draftWarning');
    const save = document.getElementById('saveDraft');
    return {
      shown: !section.hidden,
      badge: document.getElementById('draftType').textContent,
      title: document.getElementById('draftTitle').textContent,
      rows: Object.fromEntries([...document.querySelectorAll('#draftDetails .detail')]
        .filter((row) => !row.classList.contains('draft-editor'))
        // A row holding a choice (the account) reads as its label and the chosen text.
        .map((row) => [row.querySelector('span, label').textContent,
          row.querySelector('strong')?.textContent ?? row.querySelector('select').selectedOptions[0]?.text])),
      date: document.getElementById('draftEventDate')?.value ?? null,
      time: document.getElementById('draftEventTime')?.value ?? null,
      suggestion: document.getElementById('draftUseSuggestedTime')?.textContent ?? null,
      warning: warning.hidden ? null : warning.textContent,
      save: save.textContent,
      saveEnabled: !save.disabled,
    };
  });
}

export function toast(page) {
  return page.evaluate(() => {
    const element = document.getElementById('toast');
    return element.hidden ? null : element.textContent;
  });
}

// Presses the form dialog's Simpan and waits for the outcome, the form closed or a refusal
// shown: { open, error, toast }.
export async function saveForm(page) {
  await page.click('#dialogSave');
  await page.waitForFunction(() => !document.getElementById('appDialog').open || !document.getElementById('dialogError').hidden);
  return page.evaluate(() => {
    const shown = (id) => (document.getElementById(id).hidden ? null : document.getElementById(id).textContent);
    return { open: document.getElementById('appDialog').open, error: shown('dialogError'), toast: shown('toast') };
  });
}

// The form dialog's refusal, once the submit (which may read the store first) has shown it.
export async function formError(page) {
  await page.waitForSelector('#dialogError:not([hidden])');
  return page.textContent('#dialogError');
}
