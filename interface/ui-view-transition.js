// Changing the main view (the workspace tab shown) with the motion the theme
// and the preference ask for.
import { motionMode } from './ui-motion.js';

const root = () => document.documentElement;
const VIEW_ORDER = ['home', 'schedule', 'finance', 'goals', 'more'];
let viewSequence = 0;
let runningView = null;

const mainArea = () => document.getElementById('workspace') ?? document.querySelector('main');

function skipRunningView() {
  const running = runningView;
  runningView = null;
  if (!running) return;
  running.transition?.skipTransition?.();
  running.animations?.forEach((animation) => animation.cancel());
  clearTimeout(running.timer);
}

// Applies `change` (showing the view `name`) with the motion the theme and
// the preference ask for; of calls in quick succession only the latest applies.
export function transitionMainView(name, change) {
  const sequence = ++viewSequence;
  skipRunningView();
  const current = root().dataset.activeTab || 'home';
  const mode = motionMode();
  const area = mainArea();
  const canAnimate = typeof area?.animate === 'function';
  const apply = () => {
    if (sequence === viewSequence) change();
  };
  const fadeIn = () => {
    apply();
    if (canAnimate) area.animate([{ opacity: 0 }, { opacity: 1 }], { duration: 120 });
  };
  const viewTransition = typeof document.startViewTransition === 'function';

  if (root().dataset.theme === 'atelier' && name !== current) {
    if (mode === 'off' || !canAnimate) return apply();
    if (mode === 'gentle') return fadeIn();
    if (viewTransition) {
      runningView = { transition: document.startViewTransition(apply) };
      return undefined;
    }
    const position = (tab) => VIEW_ORDER.indexOf(tab);
    const sign = position(name) >= position(current) ? 1 : -1;
    const exit = area.animate([{ opacity: 1, transform: 'none' }, { opacity: 0, transform: `translateX(${-16 * sign}px)` }],
      { duration: 140, easing: 'cubic-bezier(.3,0,.8,.15)', fill: 'forwards' });
    const running = { animations: [exit] };
    runningView = running;
    let entered = false;
    const enter = () => {
      if (entered || runningView !== running) return;
      entered = true;
      clearTimeout(running.timer);
      exit.cancel();
      apply();
      window.scrollTo({ top: 0, behavior: 'instant' });
      running.animations = [area.animate([{ opacity: 0, transform: `translateX(${24 * sign}px)` }, { opacity: 1, transform: 'none' }],
        { duration: 320, easing: 'cubic-bezier(.05,.7,.1,1)' })];
    };
    exit.addEventListener('finish', enter);
    running.timer = setTimeout(enter, 190);
    return undefined;
  }

  const homeChange = (name === 'home') !== (current === 'home');
  if (!homeChange || mode === 'off' || root().hasAttribute('data-native-popup') || !canAnimate) return apply();
  if (viewTransition && mode === 'full') {
    runningView = { transition: document.startViewTransition(apply) };
    return undefined;
  }
  if (mode === 'gentle') return fadeIn();
  const out = area.animate([{ opacity: 1 }, { opacity: 0 }], { duration: 150 });
  const running = { animations: [out] };
  runningView = running;
  out.addEventListener('finish', () => {
    if (runningView !== running) return;
    apply();
    running.animations = [area.animate([{ opacity: 0, transform: 'translateY(8px)' }, { opacity: 1, transform: 'none' }],
      { duration: 250, easing: 'cubic-bezier(.23,1,.32,1)' })];
  });
  return undefined;
}
