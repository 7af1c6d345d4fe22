// The character full screen: the stage leaves the page for a full-window
// dialog, the rest of the page goes inert, and a draft on show moves into a
// side panel. Leaving puts every moved element, property, flag, scroll
// position and the focus back as it was.

// no detail — asks the character to leave full screen (the Android popup view sends it)
export const EXIT_FULLSCREEN_EVENT = 'pilvo:exit-fullscreen';

export const CONTROLS_SHOWN_MS = 2200;
const COPIED_PROPERTIES = ['--robot-light', '--robot-screen', '--robot-frame-a', '--robot-frame-b'];

export const fullscreenLabel = (name) => `Wajah ${name} layar penuh. Ketuk wajah untuk bicara. Escape untuk keluar.`;

export function createRobotFullscreen({ stage, host, getName, getFrame, onChange = () => {}, doc = stage.ownerDocument, win = doc.defaultView }) {
  const face = stage.querySelector('.robot-face');
  const panel = stage.querySelector('#fullscreenContext');
  const exitButton = stage.querySelector('#exitRobot');
  const root = doc.documentElement;
  let saved = null;

  function focusables() {
    const inPanel = panel && !panel.hidden
      ? [...panel.querySelectorAll('button, input, select, textarea, a[href], [tabindex]:not([tabindex="-1"])')]
        .filter((element) => !element.disabled && element.getClientRects().length > 0)
      : [];
    return [face, ...inPanel, exitButton].filter(Boolean);
  }

  function onKey(event) {
    if (event.key === 'Escape') {
      event.preventDefault();
      exit();
    } else if (event.key === 'Tab') {
      const order = focusables();
      const at = order.indexOf(doc.activeElement);
      const next = at === -1 ? 0 : (at + (event.shiftKey ? -1 : 1) + order.length) % order.length;
      event.preventDefault();
      order[next].focus();
    }
  }

  let controlsTimer = 0;
  function showControls() {
    stage.dataset.controls = 'shown';
    win.clearTimeout(controlsTimer);
    controlsTimer = win.setTimeout(() => delete stage.dataset.controls, CONTROLS_SHOWN_MS);
  }

  // The browser's own Escape ends document full screen without a key event reaching us.
  function onFullscreenChange() {
    if (saved?.documentFullscreen && doc.fullscreenElement !== stage) exit();
  }

  function showDraft() {
    const draft = saved.draft;
    if (!draft || !panel) return;
    const shown = !draft.hidden;
    if (shown && draft.parentElement !== panel) {
      panel.append(draft);
      const standby = stage.querySelector('#standbyPanel');
      if (standby) standby.hidden = true;
    }
    panel.hidden = !shown;
  }

  function enter() {
    if (saved) return;
    const computed = win.getComputedStyle(stage);
    const placeholder = doc.createElement('div');
    placeholder.className = 'robot-stage-placeholder';
    placeholder.style.height = `${stage.offsetHeight}px`;
    placeholder.style.width = `${stage.offsetWidth}px`;
    const draft = doc.getElementById('draftSection');
    saved = {
      placeholder,
      focus: doc.activeElement,
      scroll: [win.scrollX, win.scrollY],
      bodyOverflow: doc.body.style.overflow,
      properties: COPIED_PROPERTIES.map((name) => [name, stage.style.getPropertyValue(name)]),
      attributes: ['role', 'aria-modal', 'aria-label'].map((name) => [name, stage.getAttribute(name)]),
      inert: [],
      draft,
      draftPlace: draft ? [draft.parentElement, draft.nextSibling] : null,
      observer: null,
      documentFullscreen: false,
    };
    for (const name of COPIED_PROPERTIES) {
      const value = computed.getPropertyValue(name).trim();
      if (value) stage.style.setProperty(name, value);
    }
    stage.replaceWith(placeholder);
    doc.body.append(stage);
    for (const element of doc.body.children) {
      if (element === stage || element.inert) continue;
      element.inert = true;
      saved.inert.push(element);
    }
    stage.setAttribute('role', 'dialog');
    stage.setAttribute('aria-modal', 'true');
    stage.setAttribute('aria-label', fullscreenLabel(getName()));
    stage.dataset.fullscreenFrame = getFrame();
    doc.body.style.overflow = 'hidden';
    root.setAttribute('data-robot-fullscreen', '');
    if (exitButton) exitButton.hidden = false;
    if (draft) {
      saved.observer = new win.MutationObserver(showDraft);
      saved.observer.observe(draft, { attributes: true, attributeFilter: ['hidden'] });
      showDraft();
    }
    doc.addEventListener('keydown', onKey, true);
    doc.addEventListener('fullscreenchange', onFullscreenChange);
    stage.addEventListener('pointermove', showControls);
    face?.focus({ preventScroll: true });

    if (host.has('display', 'fullscreen')) {
      host.display.fullscreen(true);
    } else if (typeof stage.requestFullscreen === 'function') {
      const mine = saved;
      // A refusal (no user gesture, a policy) keeps the overlay as it is.
      stage.requestFullscreen({ navigationUI: 'hide' }).then(() => {
        if (saved === mine) mine.documentFullscreen = true;
      }, () => {});
    }
    onChange(true);
  }

  function exit() {
    if (!saved) return;
    const state = saved;
    saved = null;
    doc.removeEventListener('keydown', onKey, true);
    doc.removeEventListener('fullscreenchange', onFullscreenChange);
    stage.removeEventListener('pointermove', showControls);
    win.clearTimeout(controlsTimer);
    delete stage.dataset.controls;
    state.observer?.disconnect();
    if (doc.fullscreenElement === stage) doc.exitFullscreen?.().catch(() => {});
    if (host.has('display', 'fullscreen')) host.display.fullscreen(false);

    if (state.draftPlace) {
      const [parent, next] = state.draftPlace;
      parent.insertBefore(state.draft, next?.parentNode === parent ? next : null);
    }
    if (panel) panel.hidden = true;
    if (exitButton) exitButton.hidden = true;
    state.placeholder.replaceWith(stage);
    for (const [name, value] of state.properties) {
      if (value) stage.style.setProperty(name, value);
      else stage.style.removeProperty(name);
    }
    for (const [name, value] of state.attributes) {
      if (value === null) stage.removeAttribute(name);
      else stage.setAttribute(name, value);
    }
    delete stage.dataset.fullscreenFrame;
    for (const element of state.inert) element.inert = false;
    doc.body.style.overflow = state.bodyOverflow;
    root.removeAttribute('data-robot-fullscreen');
    win.scrollTo({ left: state.scroll[0], top: state.scroll[1], behavior: 'instant' });
    const back = state.focus?.isConnected && state.focus !== doc.body ? state.focus : doc.getElementById('fullscreenRobot');
    back?.focus({ preventScroll: true });
    onChange(false);
  }

  exitButton?.addEventListener('click', exit);
  win.addEventListener(EXIT_FULLSCREEN_EVENT, exit);

  return {
    enter,
    exit,
    // The label names the preset, which may change while on show.
    relabel() {
      if (saved) stage.setAttribute('aria-label', fullscreenLabel(getName()));
    },
    get active() {
      return saved !== null;
    },
  };
}
