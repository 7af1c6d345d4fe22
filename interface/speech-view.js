// What speech input shows: the microphone button and its label, the speech
// message with the offer of keyboard dictation, and the wake setting's
// status, badge, switch and label.
import { SPEECH_TEXT, WAKE_BADGES, WAKE_TEXT } from './speech-text.js';

export function createSpeechView({ elements, doc = document }) {
  const byId = (id) => elements[id] ?? doc.getElementById(id);
  const mic = byId('micButton');
  const micLabel = byId('micLabel');
  const fullscreenStatus = doc.getElementById('fullscreenSpeechStatus');
  const wakeStatus = doc.getElementById('wakeStatus');
  const wakeBadge = doc.getElementById('wakeBadge');
  const wakeToggle = doc.getElementById('wakeToggle');
  const wakeLabel = doc.getElementById('wakeLabel');

  const setText = (element, text) => {
    if (element && element.textContent !== text) element.textContent = text;
  };

  return {
    // The label under the microphone; `name` is the button's accessible name when it differs.
    label(text, name = text) {
      setText(micLabel, text);
      mic?.setAttribute('aria-label', name);
      mic?.setAttribute('title', name);
    },
    // The button's look: `pressed` while held, `listening` during a command session.
    button({ pressed = false, listening = false } = {}) {
      mic?.setAttribute('aria-pressed', String(pressed));
      mic?.classList.toggle('listening', listening);
    },
    enableButton() {
      if (mic) mic.disabled = false;
    },
    // A message to the user; `offer` adds keyboard dictation and the settings,
    // `wake` repeats it in the wake setting.
    message(text, { offer = false, wake = false } = {}) {
      setText(byId('speechStatus'), text);
      setText(fullscreenStatus, text);
      if (wake) setText(wakeStatus, text);
      for (const id of ['speechFeedback', 'speechNotice']) {
        const element = byId(id);
        if (element) element.hidden = false;
      }
      for (const id of ['speechFallback', 'speechHelp']) {
        const element = byId(id);
        if (element) element.hidden = !offer;
      }
      const notice = byId('speechNotice');
      if (notice) notice.dataset.offer = String(offer);
      setText(byId('speechSummary'), offer ? SPEECH_TEXT.summaryOffer : text);
    },
    clearMessage() {
      setText(byId('speechStatus'), '');
      const notice = byId('speechNotice');
      if (notice) notice.hidden = true;
    },
    wake(text, badge, { on = false } = {}) {
      if (text !== null) setText(wakeStatus, text);
      setText(wakeBadge, badge);
      if (wakeBadge) wakeBadge.dataset.active = String(on && badge === WAKE_BADGES.on);
      wakeToggle?.setAttribute('aria-checked', String(on));
    },
    phrase(phrase) {
      setText(wakeLabel, WAKE_TEXT.label(phrase));
    },
    // No recogniser at all: the wake switch only explains why.
    wakeUnavailable(text) {
      wakeToggle?.setAttribute('aria-disabled', 'true');
      setText(wakeStatus, text);
      setText(wakeBadge, WAKE_BADGES.unavailable);
      if (wakeBadge) wakeBadge.dataset.active = 'false';
    },
  };
}
