// The page's header in every host and width: the desktop title bar (drawn by
// the page when the desktop program's script interface exists) and the top
// bar stay on top, and what is sticky or fixed below them (the workspace tab
// strip, the toast, the full-screen exit button) keeps below their bottom edge
// once the page has scrolled to the workspace. The real window is the desktop
// tests' (tests/shell); here the title bar is the page's own, in Chromium.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

import { REPOSITORY } from '../helpers/browser.mjs';
import { at, usePilvo } from '../helpers/pilvo-page.mjs';

const pilvo = usePilvo();

const VIEWPORTS = [['phone', { width: 390, height: 844 }], ['desktop', { width: 1280, height: 820 }]];

// A stand-in for the desktop program's script interface with a full-screen state.
function installShell() {
  let fullscreen = false;
  window.__PILVO_SHELL__ = Object.freeze({
    invoke(command) {
      if (command === 'native_platform') return Promise.resolve('windows');
      if (command === 'native_toggle_fullscreen') {
        fullscreen = !fullscreen;
        return Promise.resolve(fullscreen);
      }
      return Promise.resolve(null);
    },
    listen: () => Promise.resolve(() => {}),
  });
}

// Boxes of the header parts and of what must stay below them, and whether each window
// button is the topmost element at its own centre (nothing drawn over it, nothing under it showing).
const layout = (page) => page.evaluate(() => {
  const box = (selector) => {
    const element = document.querySelector(selector);
    if (!element || element.getClientRects().length === 0) return null;
    const { top, bottom } = element.getBoundingClientRect();
    return { top, bottom };
  };
  const buttonsOnTop = [...document.querySelectorAll('[data-native-window]')]
    .filter((button) => button.getClientRects().length > 0)
    .every((button) => {
      const { left, top, width, height } = button.getBoundingClientRect();
      return button.contains(document.elementFromPoint(left + width / 2, top + height / 2));
    });
  const titlebar = document.getElementById('nativeTitlebar');
  return {
    titlebar: box('#nativeTitlebar'),
    titlebarOpaque: getComputedStyle(titlebar).backgroundColor !== 'rgba(0, 0, 0, 0)',
    topbar: box('.topbar'),
    strip: box('.tabs'),
    toast: box('#toast'),
    exit: box('#nativeFullscreenExit'),
    buttonsOnTop,
    scrolled: window.scrollY,
  };
});

// Scrolls until the workspace's own top has passed well above the header.
async function scrollToWorkspace(page) {
  await page.evaluate(() => {
    const workspace = document.getElementById('workspace');
    window.scrollTo({ top: workspace.getBoundingClientRect().top + window.scrollY + 300, behavior: 'instant' });
  });
}

function assertBelowHeader(found, element, name) {
  const headerBottom = Math.max(found.topbar.bottom, found.titlebar?.bottom ?? 0);
  assert.ok(found.topbar.top >= (found.titlebar?.bottom ?? 0) - 0.5, `${name}: the top bar is below the title bar`);
  assert.ok(element.top >= headerBottom - 0.5, `${name}: top ${element.top} is below the header's bottom ${headerBottom}`);
}

test('after scrolling to the workspace, the tab strip sticks right below the title bar and the top bar', async () => {
  for (const [name, viewport] of VIEWPORTS) {
    for (const shell of [false, true]) {
      const label = `${name}${shell ? ' with the desktop title bar' : ''}`;
      const { context, page, errors } = await pilvo.open({
        now: at('2026-12-15 09:00'),
        viewport,
        storage: { 'pilvo-ui-motion': 'off' },
        initScript: shell ? installShell : null,
      });
      try {
        if (shell) await page.waitForFunction(() => !document.getElementById('nativeTitlebar').hidden);
        await scrollToWorkspace(page);
        const found = await layout(page);
        assert.ok(found.scrolled > 0, label);
        assert.equal(Boolean(found.titlebar), shell, label);
        if (shell) {
          assert.equal(found.titlebar.top, 0, label);
          assert.ok(found.titlebarOpaque, `${label}: nothing shows through the title bar`);
          assert.ok(found.buttonsOnTop, `${label}: the window buttons are not covered`);
        }
        assertBelowHeader(found, found.strip, label);
        // Stuck, not scrolled away: the strip stays in view right under the header.
        assert.ok(found.strip.top - found.topbar.bottom < 1, `${label}: the strip stays in view`);
        // Focus on the stuck strip is in view already: the page stays where it is.
        assert.equal(await page.evaluate(() => {
          document.getElementById('tab-schedule').focus();
          return window.scrollY;
        }), found.scrolled, `${label}: focusing a tab keeps the page in place`);
        // The header date brings the calendar into view below the strip.
        await page.evaluate(() => document.getElementById('openCalendar').click());
        const calendar = await page.evaluate(() => document.getElementById('scheduleCalendar').getBoundingClientRect().top);
        assert.ok(calendar >= (await layout(page)).strip.bottom, `${label}: the calendar comes to rest below the strip`);

        await page.evaluate(() => {
          const toast = document.getElementById('toast');
          toast.textContent = 'Jadwal diperbarui.';
          toast.hidden = false;
        });
        assertBelowHeader(await layout(page), (await layout(page)).toast, `${label}, toast`);

        await page.screenshot({ path: path.join(REPOSITORY, 'tests/output', `layout-${name}-${shell ? 'titlebar' : 'browser'}.png`) });
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    }
  }
});

test('in the desktop program\'s full screen the exit button keeps below the top bar', async () => {
  for (const [name, viewport] of VIEWPORTS) {
    const { context, page } = await pilvo.open({
      now: at('2026-12-15 09:00'), viewport, storage: { 'pilvo-ui-motion': 'off' }, initScript: installShell,
    });
    try {
      await page.waitForFunction(() => !document.getElementById('nativeTitlebar').hidden);
      await page.keyboard.press('F11');
      await page.waitForFunction(() => document.documentElement.hasAttribute('data-native-fullscreen'));
      await scrollToWorkspace(page);
      const found = await layout(page);
      assert.equal(found.titlebar, null, name);
      assert.equal(found.topbar.top, 0, name);
      assertBelowHeader(found, found.strip, name);
      assertBelowHeader(found, found.exit, `${name}, exit button`);
    } finally {
      await context.close();
    }
  }
});

test('on a wide screen whose strip overflows, selecting a tab scrolls the strip, not the page', async () => {
  const { context, page } = await pilvo.open({
    now: at('2026-12-15 09:00'), viewport: { width: 760, height: 820 }, storage: { 'pilvo-ui-motion': 'off' },
  });
  try {
    await page.evaluate(() => {
      // Cycle tracking on: one tab more than the strip can show at this width.
      document.getElementById('tab-cycle').hidden = false;
      // The panel shown next is as long as the schedule, so the page keeps its length.
      document.getElementById('panel-more').style.minHeight = `${document.getElementById('panel-schedule').offsetHeight}px`;
    });
    await scrollToWorkspace(page);
    const before = await page.evaluate(() => ({ page: window.scrollY, strip: document.querySelector('.tabs').scrollLeft }));
    // A click of the page's own (Playwright's would first scroll the button into view itself).
    await page.evaluate(() => document.getElementById('tab-more').click());
    await page.waitForFunction(() => document.documentElement.dataset.activeTab === 'more');
    const after = await page.evaluate(() => {
      const strip = document.querySelector('.tabs');
      const shown = strip.getBoundingClientRect();
      const tab = document.getElementById('tab-more').getBoundingClientRect();
      return { page: window.scrollY, strip: strip.scrollLeft, tabShown: tab.left >= shown.left && tab.right <= shown.right };
    });
    assert.equal(after.page, before.page);
    assert.ok(after.strip > before.strip, 'the strip scrolled');
    assert.ok(after.tabShown, 'the selected tab is in view');
  } finally {
    await context.close();
  }
});
