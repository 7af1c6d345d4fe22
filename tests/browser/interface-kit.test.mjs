// The interface kit in the page: dialog focus rules, the form dialog while it
// saves, the details dialog's failing actions, the settings tabs, the motion
// preference and the markup builders.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { at, storedItems, usePilvo } from '../helpers/pilvo-page.mjs';

const pilvo = usePilvo();

const NOW = at('2026-12-15 08:00');
const QUIET = { 'pilvo-ui-motion': 'off' };
const focused = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.textContent.trim() || null);

test('dialogs: focus goes in, Tab wraps both ways, Escape closes and focus returns to the trigger', async () => {
  const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
  try {
    await page.evaluate(() => {
      window.closedDialogs = [];
      for (const id of ['settingsDialog', 'appDialog']) {
        document.getElementById(id).addEventListener('pilvo:dialogclose', () => window.closedDialogs.push(id));
      }
    });
    await page.focus('#openSettings');
    await page.keyboard.press('Enter');
    assert.equal(await focused(page), 'settings-tab-appearance');
    assert.equal(await page.evaluate(() => document.body.style.overflow), 'hidden');

    // Settings tabs: arrows wrap, Home and End jump; one panel shows.
    const settings = async () => page.evaluate(() => ({
      selected: document.querySelector('.settings-tabs [aria-selected="true"]').id,
      tabbable: [...document.querySelectorAll('.settings-tabs [role="tab"]')].filter((tab) => tab.tabIndex === 0).map((tab) => tab.id),
      panels: [...document.querySelectorAll('.settings-panel')].filter((panel) => !panel.hidden).map((panel) => panel.id),
    }));
    for (const [key, name] of [['ArrowLeft', 'account'], ['ArrowRight', 'appearance'], ['End', 'account'], ['Home', 'appearance'], ['ArrowRight', 'voice']]) {
      await page.keyboard.press(key);
      assert.deepEqual(await settings(), { selected: `settings-tab-${name}`, tabbable: [`settings-tab-${name}`], panels: [`settings-panel-${name}`] }, key);
    }
    await page.keyboard.press('Home');

    // Tab from the last control wraps to the first, Shift+Tab from the first to the last.
    const ends = await page.evaluate(() => {
      const controls = [...document.querySelectorAll('#settingsDialog button, #settingsDialog select')]
        .filter((element) => element.tabIndex >= 0 && element.getClientRects().length > 0);
      return [controls[0].textContent.trim() || controls[0].getAttribute('aria-label'), controls.at(-1).textContent.trim()];
    });
    assert.deepEqual(ends, ['Tutup pengaturan', 'Selesai']);
    await page.focus('#settingsDialog .dialog-footer button');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Tutup pengaturan');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(page), 'Selesai');

    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.getElementById('settingsDialog').open), false);
    assert.equal(await focused(page), 'openSettings');
    assert.equal(await page.evaluate(() => document.body.style.overflow), '');

    // The form dialog focuses its first field; the close button also closes; a
    // trigger that is gone hands focus to the selected workspace tab.
    await page.click('#addSchedule');
    assert.equal(await focused(page), 'field-activity');
    await page.evaluate(() => document.getElementById('addSchedule').remove());
    await page.click('#dialogClose');
    assert.equal(await focused(page), 'tab-schedule');
    assert.deepEqual(await page.evaluate(() => window.closedDialogs), ['settingsDialog', 'appDialog']);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('form dialog while saving: controls disabled, "Menyimpan…", Escape ignored; it closes once the write lands', async () => {
  const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
  try {
    await page.click('#addSchedule');
    await page.selectOption('#field-activity', 'study');
    // Another connection keeps a write transaction busy, so the save waits on the store.
    await page.evaluate(() => new Promise((resolve) => {
      window.holdStore = true;
      const request = indexedDB.open('pilvo-local');
      request.onsuccess = () => {
        const store = request.result.transaction('items', 'readwrite').objectStore('items');
        const spin = () => {
          store.get('none').onsuccess = () => {
            if (window.holdStore) spin();
          };
        };
        spin();
        resolve();
      };
    }));
    await page.click('#dialogSave');
    const busy = await page.evaluate(() => ({
      save: document.getElementById('dialogSave').textContent,
      enabled: [...document.querySelectorAll('#appDialog button, #appDialog input, #appDialog select, #appDialog textarea')]
        .filter((element) => !element.disabled).map((element) => element.id || element.name),
    }));
    assert.deepEqual(busy, { save: 'Menyimpan…', enabled: [] });
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.getElementById('appDialog').open), true);
    await page.evaluate(() => {
      window.holdStore = false;
    });
    await page.waitForFunction(() => !document.getElementById('appDialog').open);
    assert.deepEqual((await storedItems(page)).map((item) => item.title), ['Belajar']);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('details dialog: a failing action reopens it with the reason; subtitle and footer hide when empty', async () => {
  const { context, page, errors } = await pilvo.open({ now: NOW, storage: QUIET });
  try {
    const read = () => page.evaluate(() => ({
      open: document.getElementById('detailDialog').open,
      subtitleShown: !document.getElementById('detailSubtitle').hidden,
      footerShown: !document.getElementById('detailActions').hidden,
      error: document.getElementById('detailError').hidden ? null : document.getElementById('detailError').textContent,
    }));
    const cases = [
      [{ code: 'with reason' }, 'Data ini sudah berubah.'],
      [{ code: 'no reason' }, 'Belum berhasil. Coba lagi.'],
    ];
    for (const [{ code }, expected] of cases) {
      await page.evaluate((reason) => import('/ui.js').then(({ showDetails }) => showDetails({
        title: 'Judul',
        subtitle: 'Sub',
        content: '<p>isi</p>',
        actions: [{
          label: 'Coba',
          primary: true,
          run: async () => {
            const error = new Error('internal');
            if (reason === 'with reason') error.userMessage = 'Data ini sudah berubah.';
            throw error;
          },
        }],
      })), code);
      await page.click('#detailActions >> text=Coba');
      await page.waitForFunction(() => document.getElementById('detailDialog').open && !document.getElementById('detailError').hidden);
      assert.deepEqual(await read(), { open: true, subtitleShown: true, footerShown: true, error: expected });
      await page.keyboard.press('Escape');
    }
    await page.evaluate(() => import('/ui.js').then(({ showDetails }) => showDetails({ title: 'Polos', content: '' })));
    assert.deepEqual(await read(), { open: true, subtitleShown: false, footerShown: false, error: null });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// Counts the animations the page starts, including ones that finish at once.
function countAnimations() {
  window.startedAnimations = 0;
  const original = Element.prototype.animate;
  Element.prototype.animate = function animate(...args) {
    window.startedAnimations += 1;
    return original.apply(this, args);
  };
}

test('motion preference: stored choice, reduced-motion systems get gentle, off animates nothing', async () => {
  const cases = [
    { stored: null, reduced: false, mode: 'full', animates: true },
    { stored: null, reduced: true, mode: 'gentle', animates: false },
    { stored: 'gentle', reduced: false, mode: 'gentle', animates: true },
    { stored: 'wobbly', reduced: false, mode: 'full', animates: true },
    { stored: 'off', reduced: false, mode: 'off', animates: false },
  ];
  for (const { stored, reduced, mode, animates } of cases) {
    const { context, page, errors } = await pilvo.open({
      now: NOW,
      storage: stored === null ? null : { 'pilvo-ui-motion': stored },
      initScript: countAnimations,
    });
    try {
      if (reduced) {
        await page.emulateMedia({ reducedMotion: 'reduce' });
        await page.reload();
        await page.waitForFunction(() => window.__PILVO_APP_READY === true);
      }
      const label = `${stored}/${reduced}`;
      assert.equal(await page.getAttribute('html', 'data-ui-motion'), mode, label);
      assert.equal(await page.inputValue('#uiMotion'), mode, label);
      await page.evaluate(() => {
        window.startedAnimations = 0;
      });
      await page.click('#openSettings');
      await page.keyboard.press('Escape');
      await page.click('#addSchedule');
      await page.keyboard.press('Escape');
      assert.equal(await page.evaluate(() => window.startedAnimations > 0), animates, label);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }

  // Switching to off in the setting is stored and stops what runs.
  const { context, page } = await pilvo.open({ now: NOW });
  try {
    await page.click('#openSettings');
    await page.selectOption('#uiMotion', 'off');
    assert.equal(await page.getAttribute('html', 'data-ui-motion'), 'off');
    assert.equal(await page.evaluate(() => localStorage.getItem('pilvo-ui-motion')), 'off');
    assert.equal(await page.evaluate(() => document.getAnimations().filter((animation) => animation.playState === 'running').length), 0);
    await page.mouse.click(5, 5);
    assert.equal(await page.getAttribute('html', 'data-input-mode'), 'pointer');
    await page.keyboard.press('Tab');
    assert.equal(await page.getAttribute('html', 'data-input-mode'), 'keyboard');
  } finally {
    await context.close();
  }
});

test('view changes: of two quick changes only the latest applies', async () => {
  const { context, page } = await pilvo.open({ now: NOW });
  try {
    const run = (theme) => page.evaluate(async (name) => {
      document.documentElement.dataset.theme = name;
      const { transitionMainView } = await import('/ui.js');
      window.viewCalls = [];
      transitionMainView('finance', () => window.viewCalls.push('finance'));
      transitionMainView('goals', () => window.viewCalls.push('goals'));
      return [...window.viewCalls];
    }, theme);
    // Plain themes animate only changes to and from home: both apply at once, in order.
    assert.deepEqual(await run('default'), ['finance', 'goals']);
    // The atelier theme defers the change into a transition; the first call's change is dropped.
    assert.deepEqual(await run('atelier'), []);
    await page.clock.runFor(400);
    await page.waitForFunction(() => window.viewCalls.length > 0);
    assert.deepEqual(await page.evaluate(() => window.viewCalls), ['goals']);
  } finally {
    await context.close();
  }
});

test('markup builders: escaping, icons, fields and a stored choice that left the list', async () => {
  const { context, page } = await pilvo.open({ now: NOW, storage: QUIET });
  try {
    const result = await page.evaluate(async () => {
      const ui = await import('/ui.js');
      const holder = document.createElement('div');
      const parse = (markup) => {
        holder.innerHTML = markup;
        return holder.firstElementChild;
      };
      const select = parse(ui.selectField('store', 'Toko', [['a', 'Toko A'], ['b', 'Toko B']], { selected: 'lama<x>' }));
      const input = parse(ui.inputField('amount', 'Nominal', { attributes: 'type="number"', help: 'Bantuan <i>' }));
      const trash = parse(ui.iconAction('trash', 'Hapus "<x>"'));
      const empty = parse(ui.emptyState('calendar', '<b>Judul</b>', 'Bantu & <i>'));
      holder.innerHTML = '<span data-icon="wallet" class="big"></span><span data-icon="nope"></span>';
      ui.hydrateIcons(holder);
      return {
        escape: [null, undefined, 0, `<a href='x'>&"`].map(ui.escapeHtml),
        selectOptions: [...select.querySelectorAll('option')].map((option) => [option.value, option.textContent, option.selected]),
        selectId: select.querySelector('select').id,
        input: [input.querySelector('input').id, input.querySelector('input').getAttribute('aria-describedby'), input.querySelector('small').id, input.querySelector('small').textContent],
        trash: [trash.className, trash.getAttribute('aria-label'), trash.title],
        empty: [empty.querySelector('strong').textContent, empty.querySelector('p').textContent],
        hydrated: [...holder.children].map((svg) => [svg.localName, svg.getAttribute('class'), svg.getAttribute('aria-hidden')]),
        fallback: ui.icon('nope') === ui.icon('target'),
        shortcut: ui.icon('microphone').includes('<path d="M12 3a3 3 0 0 0-3 3v5'),
        viewBoxes: [...new Set(ui.iconBank.map((entry) => parse(ui.icon(entry.name)).getAttribute('viewBox')))],
        bankFallbacks: ui.iconBank.filter((entry) => entry.name !== 'target' && ui.icon(entry.name) === ui.icon('target')).map((entry) => entry.name),
      };
    });
    assert.deepEqual(result, {
      escape: ['', '', '0', '&lt;a href=&#39;x&#39;&gt;&amp;&quot;'],
      selectOptions: [['a', 'Toko A', false], ['b', 'Toko B', false], ['lama<x>', 'lama<x>', true]],
      selectId: 'field-store',
      input: ['field-amount', 'help-amount', 'help-amount', 'Bantuan <i>'],
      trash: ['icon-button row-action danger-text', 'Hapus "<x>"', 'Hapus "<x>"'],
      empty: ['<b>Judul</b>', 'Bantu & <i>'],
      hydrated: [['svg', 'icon big', 'true'], ['svg', 'icon', 'true']],
      fallback: true,
      shortcut: true,
      viewBoxes: ['0 0 24 24'],
      bankFallbacks: [],
    });
  } finally {
    await context.close();
  }
});
