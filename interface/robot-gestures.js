// Idle gestures inside the face: a wave, a guitar riff, a whistle. One plays
// for 5.5 s when the character has rested for 30 s and nothing else needs it.

export const GESTURES = Object.freeze(['wave', 'guitar', 'whistle']);
export const GESTURE_LABELS = Object.freeze({ wave: 'Melambaikan tangan', guitar: 'Bermain gitar', whistle: 'Bersiul' });
// The arms hold the microphone in `monitor-hands`, so the guitar is for the classic monitor.
export const GUITAR_WITH_HANDS_LABEL = 'Gitar · monitor klasik';

export const GESTURE_MS = 5500;
export const GESTURE_REST_MS = 30_000;
export const FIRST_GESTURE_MS = 1000;
const CHECK_MS = 500;

const RESTFUL_STATES = new Set(['idle', 'waiting']);

export function gestureCycle(style) {
  return style === 'monitor-hands' ? ['wave', 'whistle'] : GESTURES;
}

export function initializeGestures(stage, {
  getStyle = () => 'monitor',
  doc = stage.ownerDocument,
  win = doc.defaultView,
  select = doc.getElementById('robotGesture'),
} = {}) {
  let gesture = 'rest';
  let endsAt = 0;
  // As if the last gesture ended just under 30 s ago: the first wave comes 1 s after start.
  let lastEnded = Date.now() - GESTURE_REST_MS + FIRST_GESTURE_MS;
  let cycleIndex = 0;
  let timer = 0;

  const visible = () => doc.visibilityState !== 'hidden';
  // Why a gesture may not play now: null when it may.
  function blocker() {
    if (!visible()) return 'hidden';
    if (stage.dataset.paused === 'true') return 'paused';
    if ((stage.dataset.deadlineLevel ?? 'none') !== 'none') return 'deadline';
    if (!RESTFUL_STATES.has(stage.dataset.state ?? 'idle')) return 'state';
    if (doc.getElementById('alarmDialog')?.open) return 'alarm';
    return null;
  }

  function show(name) {
    gesture = name;
    if (stage.dataset.gesture !== name) stage.dataset.gesture = name;
  }

  function rest() {
    if (gesture !== 'rest') lastEnded = Date.now();
    show('rest');
  }

  function schedule() {
    win.clearTimeout(timer);
    timer = 0;
    const reason = blocker();
    if (gesture !== 'rest') {
      timer = win.setTimeout(check, CHECK_MS);
    } else if (reason === null) {
      timer = win.setTimeout(check, Math.max(0, lastEnded + GESTURE_REST_MS - Date.now()));
    } else if (reason === 'alarm') {
      // The dialog tells nobody when it closes; look again at the check's pace.
      timer = win.setTimeout(check, CHECK_MS);
    }
    // Hidden, paused, a deadline or a busy state: the next change of those wakes us.
  }

  function start(name) {
    show(name);
    endsAt = Date.now() + GESTURE_MS;
  }

  function check() {
    const now = Date.now();
    if (gesture !== 'rest') {
      if (now >= endsAt || blocker() !== null) rest();
    } else if (blocker() === null && now - lastEnded >= GESTURE_REST_MS) {
      const cycle = gestureCycle(getStyle());
      start(cycle[cycleIndex % cycle.length]);
      cycleIndex += 1;
    }
    schedule();
  }

  function play(name) {
    if (!GESTURES.includes(name) || blocker() !== null) return false;
    if (name === 'guitar' && getStyle() === 'monitor-hands') return false;
    start(name);
    schedule();
    return true;
  }

  function labelGuitar() {
    const option = select?.querySelector('option[value="guitar"]');
    if (!option) return;
    const withHands = getStyle() === 'monitor-hands';
    option.disabled = withHands;
    option.textContent = withHands ? GUITAR_WITH_HANDS_LABEL : GESTURE_LABELS.guitar;
  }

  new win.MutationObserver(check).observe(stage, {
    attributes: true,
    attributeFilter: ['data-state', 'data-paused', 'data-deadline-level'],
  });
  doc.addEventListener('visibilitychange', check);
  select?.addEventListener('change', () => {
    play(select.value);
    select.value = '';
  });

  show('rest');
  labelGuitar();
  schedule();

  return {
    play,
    // A new style starts at rest, with the guitar offered only where it fits.
    reset() {
      rest();
      labelGuitar();
      schedule();
    },
    get gesture() {
      return gesture;
    },
  };
}
