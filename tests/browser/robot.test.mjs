// The character in Chromium with the page clock in hand: states and labels,
// expressions and the deadline alert, pausing, gestures and their conditions,
// time cues, full screen, and the character page alone through its handle.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { at, usePilvo } from '../helpers/pilvo-page.mjs';
import { openRobotPage } from '../fixtures/robot-page/serve.mjs';

const pilvo = usePilvo();

const NOW = at('2026-12-15 09:00');
const DESKTOP = { width: 1280, height: 820 };

async function withRobot(options, run) {
  const { context, page, errors } = await openRobotPage(pilvo, { now: NOW, viewport: DESKTOP, ...options });
  try {
    await run(page);
    assert.deepEqual(errors.map(String), []);
  } finally {
    await context.close();
  }
}

const stage = (page) => page.evaluate(() => {
  const element = document.getElementById('robotStage');
  const companion = document.getElementById('robotCompanion');
  const label = document.getElementById('robotState');
  const notice = document.getElementById('robotDeadlineNotice');
  return {
    ...element.dataset,
    companionState: companion.dataset.state,
    companionDeadline: companion.dataset.deadlineLevel,
    label: label.hidden ? null : label.textContent,
    notice: notice.hidden ? null : notice.textContent,
    status: document.getElementById('fullscreenSpeechStatus').textContent,
    level: element.style.getPropertyValue('--voice-level'),
    describedBy: document.getElementById('robotFace').getAttribute('aria-describedby'),
  };
});

// The settings dialog stays closed: a choice is made the way the select reports it.
const choose = (page, id, value) => page.evaluate(([selectId, choice]) => {
  const select = document.getElementById(selectId);
  select.value = choice;
  select.dispatchEvent(new Event('change'));
  return select.value;
}, [id, value]);

const facePaths = (page) => page.evaluate(() => [...document.querySelectorAll('#robotStage [data-face-part]')]
  .map((path) => path.getAttribute('d')).join('|'));

test('states: mirrored on stage and companion, with the label, the full-screen status and the voice level', async () => {
  await withRobot({}, async (page) => {
    const cases = [
      ['thinking', 'Memproses…', 'Memproses…'],
      ['listening', 'Mendengarkan…', 'Mendengarkan · ketuk lagi untuk mengirim'],
      ['waiting', 'Menunggu “Halo Pilvo”', 'Menunggu “Halo Pilvo”'],
      ['preparing', 'Menyiapkan suara…', 'Menyiapkan suara…'],
      ['error', 'Ada yang perlu diperiksa', 'Ada yang perlu diperiksa'],
      ['speaking', 'Berbicara', 'Berbicara'],
      ['idle', null, ''],
    ];
    for (const [state, label, status] of cases) {
      await page.evaluate((next) => window.robot.setState(next), state);
      const shown = await stage(page);
      assert.deepEqual([shown.state, shown.companionState, shown.label, shown.status], [state, state, label, status], state);
      assert.equal(await page.evaluate(() => window.robot.state), state);
    }
    await page.evaluate(() => window.robot.setState('dancing'));
    assert.equal((await stage(page)).state, 'idle', 'unknown states are ignored');

    // The voice level lives only while speaking, clamped to 0..1.
    await page.evaluate(() => window.robot.setLevel(0.7));
    assert.equal((await stage(page)).level, '', 'no level outside speaking');
    await page.evaluate(() => {
      window.robot.setState('speaking');
      window.robot.setLevel(3);
    });
    assert.equal((await stage(page)).level, '1');
    await page.evaluate(() => window.robot.setLevel(Number.NaN));
    assert.equal((await stage(page)).level, '0');
    await page.evaluate(() => {
      window.robot.setLevel(0.4);
      window.robot.setState('idle');
    });
    assert.equal((await stage(page)).level, '0');
  });
});

test('expressions: each state starts its sequence and moves on after 2.8 s; a deadline alert makes every one angry', async () => {
  await withRobot({}, async (page) => {
    const expression = async () => (await stage(page)).expression;
    assert.equal(await expression(), 'friendly');
    await page.clock.runFor(2950);
    assert.equal(await expression(), 'curious', 'first change at 2.9 s');

    await page.evaluate(() => window.robot.setState('thinking'));
    assert.equal(await expression(), 'focused');
    await page.clock.runFor(2700);
    assert.equal(await expression(), 'focused');
    await page.clock.runFor(200);
    assert.equal(await expression(), 'curious');
    await page.clock.runFor(3200);
    assert.equal(await expression(), 'concerned');

    await page.evaluate(() => window.robot.setDeadlineAlert({ level: 'near', title: 'Rapat <b>tim</b>', count: 3 }));
    let shown = await stage(page);
    assert.deepEqual([shown.expression, shown.deadlineLevel, shown.companionDeadline], ['angry', 'near', 'near']);
    assert.equal(shown.notice, 'Tenggat mendekat · Rapat <b>tim</b> · +2 lainnya');
    assert.equal(shown.describedBy, 'robotState robotDeadlineNotice');
    await page.clock.runFor(9000);
    assert.equal(await expression(), 'angry', 'every selection is angry');
    await page.evaluate(() => window.robot.setState('idle'));
    assert.equal(await expression(), 'angry');

    // The same alert again changes nothing on the page.
    const mutations = await page.evaluate(() => {
      const seen = [];
      new MutationObserver((records) => seen.push(...records.map((record) => record.attributeName ?? record.type)))
        .observe(document.getElementById('robotCompanion'), { subtree: true, attributes: true, childList: true, characterData: true, attributeFilter: ['data-deadline-level', 'data-expression', 'hidden'] });
      window.robot.setDeadlineAlert({ level: 'near', title: 'Rapat <b>tim</b>', count: 3 });
      return new Promise((resolve) => queueMicrotask(() => resolve(seen)));
    });
    assert.deepEqual(mutations, []);

    await page.evaluate(() => window.robot.setDeadlineAlert({ level: 'late', title: 'Bayar listrik', count: 1 }));
    shown = await stage(page);
    assert.deepEqual([shown.deadlineLevel, shown.notice], ['late', 'Lewat tenggat · Bayar listrik']);
    await page.evaluate(() => window.robot.setDeadlineAlert({ level: 'none', title: '', count: 0 }));
    shown = await stage(page);
    assert.deepEqual([shown.expression, shown.deadlineLevel, shown.notice, shown.describedBy], ['friendly', 'none', null, 'robotState']);
  });
});

test('pausing: a hidden page, a stage out of view and motion off stop the face; speaking still moves the mouth', async () => {
  await withRobot({}, async (page) => {
    await page.clock.runFor(500);
    assert.equal((await stage(page)).paused, 'false');

    // Hidden page.
    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    assert.equal((await stage(page)).paused, 'true');
    let before = await facePaths(page);
    await page.clock.runFor(3000);
    assert.equal(await facePaths(page), before);
    await page.evaluate(() => {
      delete document.visibilityState;
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await page.clock.runFor(200);
    assert.equal((await stage(page)).paused, 'false');
    assert.notEqual(await facePaths(page), before);

    // Out of view.
    await page.evaluate(() => {
      document.body.style.paddingTop = '3000px';
    });
    await page.waitForFunction(() => document.getElementById('robotStage').dataset.paused === 'true');
    before = await facePaths(page);
    await page.clock.runFor(2000);
    assert.equal(await facePaths(page), before);
    await page.evaluate(() => {
      document.body.style.paddingTop = '';
    });
    await page.waitForFunction(() => document.getElementById('robotStage').dataset.paused === 'false');

    // Interface motion off: nothing moves but the speaking mouth.
    await page.evaluate(() => {
      document.documentElement.dataset.uiMotion = 'off';
    });
    await page.waitForFunction(() => document.getElementById('robotStage').dataset.motion === 'paused');
    assert.equal((await stage(page)).paused, 'true');
    before = await facePaths(page);
    await page.clock.runFor(3000);
    assert.equal(await facePaths(page), before);
    await page.evaluate(() => {
      window.robot.setState('speaking');
      window.robot.setLevel(0.9);
    });
    assert.equal((await stage(page)).paused, 'false');
    const mouth = () => page.evaluate(() => document.querySelector('#robotStage [data-face-part="mouth"]').getAttribute('d'));
    const speakingMouth = await mouth();
    await page.clock.runFor(300);
    assert.notEqual(await mouth(), speakingMouth);
    await page.evaluate(() => window.robot.setState('idle'));
    assert.equal((await stage(page)).paused, 'true');
    // Leaving speaking shows the resting face at once rather than a frozen open mouth.
    before = await facePaths(page);
    await page.clock.runFor(2000);
    assert.equal(await facePaths(page), before);
    const height = await page.evaluate(() => document.querySelector('#robotStage [data-face-part="mouth"]').getBBox().height);
    assert.ok(height < 20, `mouth closed again: ${height}`);
  });
});

test('the stored animation switch pauses the face; urgency then snaps to the angry pose', async () => {
  await withRobot({ storage: { 'pilvo-motion-enabled': 'false' } }, async (page) => {
    let shown = await stage(page);
    assert.deepEqual([shown.paused, shown.motion], ['true', 'paused']);
    const resting = await facePaths(page);
    await page.evaluate(() => window.robot.setDeadlineAlert({ level: 'late', title: 'Laporan', count: 1 }));
    shown = await stage(page);
    assert.equal(shown.expression, 'angry');
    const angry = await facePaths(page);
    assert.notEqual(angry, resting, 'snapped at once');
    await page.clock.runFor(2000);
    assert.equal(await facePaths(page), angry);

    // The settings switch turns it back on and stores the choice.
    await page.evaluate(() => {
      const box = document.getElementById('robotMotion');
      box.checked = true;
      box.dispatchEvent(new Event('change'));
    });
    shown = await stage(page);
    assert.deepEqual([shown.paused, shown.motion], ['false', 'alive']);
    assert.equal(await page.evaluate(() => localStorage.getItem('pilvo-motion-enabled')), 'true');
  });
});

test('gestures: a wave 1 s after start, then one every 30 s of rest in turn, each for 5.5 s', async () => {
  await withRobot({}, async (page) => {
    const gesture = async () => (await stage(page)).gesture;
    await page.clock.runFor(900);
    assert.equal(await gesture(), 'rest');
    await page.clock.runFor(150);
    assert.equal(await gesture(), 'wave');
    await page.clock.runFor(5500);
    assert.equal(await gesture(), 'rest');
    await page.clock.runFor(29_000);
    assert.equal(await gesture(), 'rest');
    await page.clock.runFor(1200);
    assert.equal(await gesture(), 'guitar');
    await page.clock.runFor(36_000);
    assert.equal(await gesture(), 'whistle');
    await page.clock.runFor(36_000);
    assert.equal(await gesture(), 'wave');

    // A busy state ends a gesture at once.
    await page.evaluate(() => window.robot.setState('thinking'));
    assert.equal(await gesture(), 'rest');
  });
});

test('gestures never play while listening, thinking, speaking, under an alert or with the alarm dialog open', async () => {
  await withRobot({}, async (page) => {
    const gesture = async () => (await stage(page)).gesture;
    const play = (name) => choose(page, 'robotGesture', name);
    for (const state of ['listening', 'thinking', 'speaking', 'preparing', 'error']) {
      await page.evaluate((next) => window.robot.setState(next), state);
      await page.clock.runFor(40_000);
      await play('guitar');
      assert.equal(await gesture(), 'rest', state);
    }
    await page.evaluate(() => {
      window.robot.setState('idle');
      window.robot.setDeadlineAlert({ level: 'near', title: 'Rapat', count: 1 });
    });
    await page.clock.runFor(40_000);
    assert.equal(await gesture(), 'rest', 'deadline alert');
    await page.evaluate(() => window.robot.setDeadlineAlert({ level: 'none' }));
    await page.clock.runFor(100);
    assert.equal(await gesture(), 'wave', 'due since long, plays once allowed');
    await page.clock.runFor(6000);

    await page.evaluate(() => {
      const dialog = document.createElement('dialog');
      dialog.id = 'alarmDialog';
      document.body.append(dialog);
      dialog.showModal();
    });
    await page.clock.runFor(40_000);
    assert.equal(await play('whistle'), '', 'the select returns to its prompt');
    assert.equal(await gesture(), 'rest', 'alarm dialog');
    await page.evaluate(() => document.getElementById('alarmDialog').close());
    await page.clock.runFor(600);
    assert.equal(await gesture(), 'guitar');
    await page.evaluate(() => window.robot.setState('waiting'));
    assert.equal(await gesture(), 'guitar', 'waiting is restful too');

    // The settings select plays one at once.
    await page.clock.runFor(6000);
    await play('whistle');
    assert.equal(await gesture(), 'whistle');
  });
});

test('with arms the cycle skips the guitar, and a new style starts at rest', async () => {
  await withRobot({ storage: { 'pilvo-robot-style': 'monitor-hands', 'pilvo-monitor-default-v1': 'applied' } }, async (page) => {
    const option = () => page.evaluate(() => {
      const guitar = document.querySelector('#robotGesture option[value="guitar"]');
      return [guitar.textContent, guitar.disabled];
    });
    assert.deepEqual(await option(), ['Gitar · monitor klasik', true]);
    assert.equal(await page.evaluate(() => document.getElementById('robotCompanion').dataset.arms), 'on');
    const seen = [];
    for (let step = 0; step < 4; step += 1) {
      await page.clock.runFor(step === 0 ? 1100 : 36_000);
      seen.push((await stage(page)).gesture);
    }
    assert.deepEqual(seen, ['wave', 'whistle', 'wave', 'whistle']);
    await choose(page, 'robotStyle', 'monitor');
    assert.equal((await stage(page)).gesture, 'rest');
    assert.deepEqual(await option(), ['Bermain gitar', false]);
    assert.equal(await page.evaluate(() => localStorage.getItem('pilvo-robot-style')), 'monitor');
    assert.equal(await page.evaluate(() => document.getElementById('robotCompanion').dataset.arms), 'off');
  });
});

test('time cues: the hour’s activity every minute, the state’s activity at once, and the 17 August flag in every state', async () => {
  await withRobot({ now: at('2026-08-17 11:59') }, async (page) => {
    let shown = await stage(page);
    assert.deepEqual([shown.petActivity, shown.petOutfit], ['work', 'independence']);
    await page.clock.runFor(61_000);
    assert.equal((await stage(page)).petActivity, 'meal');
    assert.equal(await page.evaluate(() => Boolean(document.querySelector('#robotStage [data-pet-slot] .pet-spoon'))), true);
    for (const [state, activity] of [['thinking', 'work'], ['listening', 'rest'], ['speaking', 'rest'], ['error', 'meal'], ['idle', 'meal']]) {
      await page.evaluate((next) => window.robot.setState(next), state);
      shown = await stage(page);
      assert.deepEqual([shown.petActivity, shown.petOutfit], [activity, 'independence'], state);
    }
    for (const preset of ['orb', 'human']) {
      await choose(page, 'characterPreset', preset);
      assert.equal((await stage(page)).petOutfit, 'independence', preset);
    }
  });
});

test('presets: the stored choice is applied with its colours and nameplate, the pictures only with the human look; unknown ids become the robot', async () => {
  await withRobot({ storage: { 'pilvo-character-preset': 'cat', 'pilvo-face-preset': 'wobbly' } }, async (page) => {
    const look = () => page.evaluate(() => {
      const element = document.getElementById('robotStage');
      const companion = document.getElementById('robotCompanion');
      return {
        preset: element.dataset.characterPreset,
        face: element.dataset.facePreset,
        primary: element.style.getPropertyValue('--character-primary'),
        screen: companion.style.getPropertyValue('--robot-screen'),
        plate: element.querySelector('.robot-nameplate').textContent,
        pictures: [...element.querySelectorAll('img[data-picture]')].map((image) => image.getAttribute('src')),
        stored: [localStorage.getItem('pilvo-character-preset'), localStorage.getItem('pilvo-character-preset-legacy')],
        select: document.getElementById('characterPreset').value,
      };
    });
    assert.deepEqual(await look(), {
      preset: 'pilvo', face: 'classic', primary: '#2563eb', screen: '#0f172a', plate: 'P I L V O',
      pictures: [], stored: ['pilvo', 'cat'], select: 'pilvo',
    });
    await choose(page, 'characterPreset', 'human');
    assert.deepEqual(await look(), {
      preset: 'human', face: 'classic', primary: '#14b8a6', screen: '#042f2e', plate: 'A R I',
      pictures: ['/assets/character/ari.svg', '/assets/character/ari-speaking.svg'], stored: ['human', 'cat'], select: 'human',
    });
    await page.waitForFunction(() => [...document.querySelectorAll('#robotStage img[data-picture]')].every((image) => image.complete && image.naturalWidth > 0));
    await page.evaluate(() => window.robot.setCharacterPreset('orb'));
    assert.deepEqual((await look()).plate, 'O R B');
    await choose(page, 'facePreset', 'astro');
    assert.deepEqual([(await look()).face, await page.evaluate(() => localStorage.getItem('pilvo-face-preset'))], ['astro', 'astro']);
  });
});

test('full screen: the page goes inert, Tab cycles, a draft moves to the side panel, Escape puts everything back', async () => {
  await withRobot({}, async (page) => {
    await page.evaluate(() => {
      document.body.style.paddingBottom = '600px';
      window.scrollTo(0, 40);
    });
    await page.focus('#fullscreenRobot');
    await page.keyboard.press('Enter');
    const state = () => page.evaluate(() => {
      const element = document.getElementById('robotStage');
      return {
        fullscreen: window.robot.fullscreen,
        root: document.documentElement.hasAttribute('data-robot-fullscreen'),
        inBody: element.parentElement === document.body,
        placeholder: document.querySelector('.robot-stage-placeholder')?.style.height ?? null,
        inert: [...document.body.children].filter((child) => child !== element && !child.inert).map((child) => child.localName),
        role: element.getAttribute('role'),
        label: element.getAttribute('aria-label'),
        focus: document.activeElement.id,
        draftIn: document.getElementById('draftSection').parentElement.id,
        panel: !document.getElementById('fullscreenContext').hidden,
        overflow: document.body.style.overflow,
        documentFullscreen: document.fullscreenElement?.id ?? null,
      };
    });
    let shown = await state();
    assert.equal(shown.fullscreen, true);
    assert.equal(shown.root, true);
    assert.equal(shown.inBody, true);
    assert.match(shown.placeholder, /^\d+px$/);
    assert.deepEqual(shown.inert, [], 'every other element is inert');
    assert.equal(shown.role, 'dialog');
    assert.equal(shown.label, 'Wajah Pilvo layar penuh. Ketuk wajah untuk bicara. Escape untuk keluar.');
    assert.equal(shown.focus, 'robotFace');
    assert.equal(shown.overflow, 'hidden');
    assert.equal(shown.documentFullscreen, 'robotStage');
    assert.equal(shown.panel, false);

    await page.keyboard.press('Tab');
    assert.equal((await state()).focus, 'exitRobot');
    await page.keyboard.press('Tab');
    assert.equal((await state()).focus, 'robotFace');

    // A draft on show moves into the side panel and joins the Tab cycle.
    await page.evaluate(() => {
      document.getElementById('draftTitle').textContent = 'Rapat tim';
      document.getElementById('draftSection').hidden = false;
    });
    await page.waitForFunction(() => !document.getElementById('fullscreenContext').hidden);
    shown = await state();
    assert.deepEqual([shown.draftIn, shown.panel], ['fullscreenContext', true]);
    const order = [];
    for (let step = 0; step < 4; step += 1) {
      await page.keyboard.press('Tab');
      order.push(await page.evaluate(() => document.activeElement.id));
    }
    assert.deepEqual(order, ['cancelDraft', 'saveDraft', 'exitRobot', 'robotFace']);
    await page.keyboard.press('Shift+Tab');
    assert.equal((await state()).focus, 'exitRobot');

    // Pointer movement shows the controls for 2.2 s.
    await page.mouse.move(300, 300);
    await page.mouse.move(320, 310);
    assert.equal(await page.evaluate(() => document.getElementById('robotStage').dataset.controls), 'shown');
    await page.clock.runFor(2300);
    assert.equal(await page.evaluate(() => document.getElementById('robotStage').dataset.controls), undefined);

    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.fullscreenElement);
    shown = await state();
    assert.equal(shown.fullscreen, false);
    assert.equal(shown.root, false);
    assert.equal(shown.placeholder, null);
    assert.equal(shown.role, null);
    assert.equal(shown.overflow, '');
    assert.equal(shown.draftIn, 'conversation');
    assert.equal(shown.focus, 'fullscreenRobot');
    assert.deepEqual(await page.evaluate(() => [
      document.getElementById('robotStage').parentElement.className,
      [...document.body.querySelectorAll('*')].some((element) => element.inert),
      document.getElementById('draftSection').nextElementSibling.className,
      window.scrollY,
    ]), ['robot-rig', false, 'chat-error', 40]);

    // The window event leaves full screen too.
    await page.evaluate(() => window.robot.enter());
    await page.evaluate(() => window.dispatchEvent(new Event('pilvo:exit-fullscreen')));
    assert.equal((await state()).fullscreen, false);
  });
});

test('full screen inside the Android host uses the host’s own full screen; a broken bridge falls back to the browser’s', async () => {
  const hosts = {
    working: () => {
      window.hostCalls = [];
      window.PilvoNativeDisplay = { fullscreen: (on) => window.hostCalls.push(on) };
    },
    throwing: () => {
      window.PilvoNativeDisplay = new Proxy({}, { get() { throw new Error('bridge down'); } });
    },
  };
  for (const [name, initScript] of Object.entries(hosts)) {
    await withRobot({ initScript }, async (page) => {
      await page.click('#fullscreenRobot');
      const [active, documentFullscreen] = await page.evaluate(() => [window.robot.fullscreen, document.fullscreenElement?.id ?? null]);
      assert.equal(active, true, name);
      // A working host shows its own full screen; a broken bridge falls back to the browser's.
      assert.equal(documentFullscreen, name === 'working' ? null : 'robotStage', name);
      await page.click('#exitRobot', { force: true });
      assert.equal(await page.evaluate(() => window.robot.fullscreen), false, name);
      if (name === 'working') assert.deepEqual(await page.evaluate(() => window.hostCalls), [true, false]);
    });
  }
});

test('a refused document full screen keeps the overlay', async () => {
  await withRobot({}, async (page) => {
    await page.evaluate(() => {
      Element.prototype.requestFullscreen = () => Promise.reject(new TypeError('Permissions check failed'));
    });
    await page.click('#fullscreenRobot');
    await page.clock.runFor(100);
    assert.deepEqual(await page.evaluate(() => [window.robot.fullscreen, document.fullscreenElement?.id ?? null]), [true, null]);
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => window.robot.fullscreen), false);
  });
});
