// Speech input: hold the microphone (or tap the character's face) to say a
// command, or turn on the wake phrase and call Pilvo hands-free. One
// recogniser session runs at a time; listening pauses while the assistant
// thinks or speaks, so Pilvo never hears itself. A recognised sentence goes to
// the command pipeline (`onCommand`).
import { isLocked, onLockChange } from './lock-state.js';
import { initializeMicrophoneList } from './microphone-list.js';
import { markReady, mobileHost, READY_FLAGS } from './mobile-host.js';
import { chooseRecognizer } from './speech-engines.js';
import { dictationHelp, probeFailureText, recognitionFailure, SPEECH_TEXT, WAKE_BADGES, WAKE_TEXT } from './speech-text.js';
import { createSpeechView } from './speech-view.js';
import {
  checkWakePhrase, parseWakePhrase, readWakeEnabled, readWakePhrase, storeWakeEnabled, storeWakePhrase, WAKE_REPLY,
} from './wake-phrase.js';

export { parseWakePhrase, WAKE_REPLY };

// Heard on the window: starts a long capture, or ends the one running. The
// desktop companion and the quick panel will send it; no detail.
export const QUICK_VOICE_EVENT = 'pilvo:quick-voice';

export const SPEECH_TIMING = Object.freeze({
  startLimitMs: 8000,
  nativeStartLimitMs: 30_000,
  followUpMs: 12_000,
  requestDelayMs: 50,
  restartMs: 350,
  restartBusyMs: 650,
  shortestHoldMs: 250,
});

export function initializeSpeech({
  elements = {}, robot = null, assistant = null, onCommand = async () => {}, doc = document, win = window, host = mobileHost(win),
} = {}) {
  const view = createSpeechView({ elements, doc });
  const input = elements.commandInput ?? doc.getElementById('commandInput');
  const mic = elements.micButton ?? doc.getElementById('micButton');
  const face = doc.getElementById('robotFace');
  const wakeToggle = doc.getElementById('wakeToggle');
  const phraseField = doc.getElementById('wakePhrase');
  const phraseError = doc.getElementById('wakePhraseError');
  const engine = chooseRecognizer({ win, host });
  let phrase = readWakePhrase();
  view.phrase(phrase);
  if (phraseField) phraseField.value = phrase;

  const setRobot = (state) => robot?.setState?.(state);
  const platform = () => win.navigator?.userAgentData?.platform || win.navigator?.platform || '';

  function dictate() {
    robot?.exit?.();
    input?.focus();
    view.message(dictationHelp(platform()));
  }
  elements.speechFallback?.addEventListener('click', dictate);

  if (!engine) {
    view.label(SPEECH_TEXT.dictation);
    view.enableButton();
    view.message(SPEECH_TEXT.noEngine, { offer: true });
    view.wakeUnavailable(WAKE_TEXT.unavailable(phrase));
    mic?.addEventListener('click', dictate);
    face?.addEventListener('click', dictate);
    wakeToggle?.addEventListener('click', () => {
      view.wakeUnavailable(WAKE_TEXT.unavailable(phrase));
      doc.getElementById('wakeStatus')?.focus();
    });
    return {
      setAssistantBusy() {},
      pauseForSpeech() {},
      get listening() {
        return false;
      },
      get wakePhrase() {
        return phrase;
      },
    };
  }

  const microphones = initializeMicrophoneList({ doc, win });
  const recognizer = engine.create();
  recognizer.lang = 'id-ID';
  recognizer.interimResults = true;

  let enabled = false;
  let running = false;
  let starting = false;
  let accepting = false;
  let stopRequested = false;
  let mode = 'wake';
  let requestedMode = null;
  let followUp = false;
  let fromWake = false;
  let pendingCommand = '';
  let outputBusy = false;
  let microphoneChecked = false;
  let failed = false;
  let latestTranscript = '';
  let commandSubmitted = false;
  // Advanced by every start and every cancelled start: a late step of an older one does nothing.
  let generation = 0;
  let held = false;
  let holdSession = false;
  let holdStart = 0;
  let pointerId = null;
  const timers = { start: 0, followUp: 0, restart: 0, request: 0 };

  const clear = (name) => {
    win.clearTimeout(timers[name]);
    timers[name] = 0;
  };
  const later = (name, ms, run) => {
    clear(name);
    timers[name] = win.setTimeout(run, ms);
  };
  const now = () => win.performance.now();
  // Nothing is heard while the page is hidden or a lock covers it.
  const unseen = () => doc.visibilityState === 'hidden' || isLocked(doc);

  function showWake(text, badge) {
    view.wake(text, badge, { on: enabled });
  }

  function setEnabled(on, { store = true } = {}) {
    enabled = on;
    if (store) storeWakeEnabled(on);
  }

  // The button at rest (or between the sessions of a hold).
  function resetButton() {
    view.button({ pressed: held });
    view.label(held ? SPEECH_TEXT.keepHolding : SPEECH_TEXT.hold);
    if (robot && ['listening', 'waiting'].includes(robot.state)) setRobot('idle');
  }

  function endHold() {
    held = false;
    holdSession = false;
    pointerId = null;
  }

  function submit(text) {
    const sentence = String(text ?? '').trim();
    if (!sentence || commandSubmitted) return false;
    commandSubmitted = true;
    if (input) {
      input.value = '';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }
    view.clearMessage();
    Promise.resolve(onCommand(sentence)).catch((error) => console.error('Perintah suara gagal diproses', error));
    return true;
  }

  // Stops listening: timers cleared, a start in its microphone check
  // cancelled, a running session stopped once (gracefully: what was heard is
  // still delivered; otherwise dropped).
  function halt({ graceful = false } = {}) {
    for (const name of Object.keys(timers)) clear(name);
    if (!graceful) accepting = false;
    if (starting && !running) {
      generation += 1;
      starting = false;
    }
    if (running && !stopRequested) {
      stopRequested = true;
      try {
        if (graceful) recognizer.stop();
        else recognizer.abort();
      } catch {
        // An engine that already ended reports its end anyway.
      }
    }
  }

  function reportError(code, message = '') {
    if (commandSubmitted) return;
    if (code === 'no-speech' && (mode === 'wake' || fromWake)) return;
    if (code === 'aborted' && stopRequested) return;
    const wakeSession = mode === 'wake';
    failed = true;
    accepting = false;
    requestedMode = null;
    followUp = false;
    fromWake = false;
    pendingCommand = '';
    endHold();
    if (enabled) {
      setEnabled(false);
      showWake(WAKE_TEXT.failed, WAKE_BADGES.check);
    }
    const { text, offer } = recognitionFailure(code, { message, probed: microphoneChecked });
    view.message(text, { offer, wake: wakeSession });
    halt();
    if (!running) {
      starting = false;
      resetButton();
    }
    setRobot('error');
  }

  async function probeMicrophone(mine) {
    view.label(SPEECH_TEXT.checkingLabel);
    view.message(SPEECH_TEXT.checking);
    if (engine.native) {
      microphoneChecked = true;
      return true;
    }
    const deviceId = microphones.chosen;
    try {
      const stream = await win.navigator.mediaDevices.getUserMedia({ audio: deviceId ? { deviceId: { exact: deviceId } } : true });
      for (const track of stream.getTracks()) track.stop();
      microphoneChecked = true;
      microphones.refresh();
      return true;
    } catch (error) {
      if (mine !== generation) return false;
      starting = false;
      if (enabled) setEnabled(false);
      showWake(WAKE_TEXT.probeFailed, WAKE_BADGES.check);
      view.message(probeFailureText(error?.name), { offer: true });
      endHold();
      resetButton();
      setRobot('error');
      return false;
    }
  }

  async function start(next, { probe = false } = {}) {
    if (running || starting || outputBusy || unseen()) return;
    generation += 1;
    const mine = generation;
    starting = true;
    mode = next;
    failed = false;
    latestTranscript = '';
    commandSubmitted = false;
    stopRequested = false;
    if (!win.isSecureContext) {
      starting = false;
      const wakeSession = mode === 'wake';
      if (enabled) {
        setEnabled(false);
        showWake(null, WAKE_BADGES.check);
      }
      view.message(SPEECH_TEXT.insecure, { offer: true, wake: wakeSession });
      endHold();
      resetButton();
      return;
    }
    if ((probe || !microphoneChecked) && !(await probeMicrophone(mine))) return;
    if (mine !== generation) return;
    if (outputBusy || unseen()) {
      starting = false;
      return;
    }
    recognizer.continuous = mode === 'wake' || holdSession;
    recognizer.mode = mode;
    recognizer.deviceId = microphones.chosen;
    running = true;
    accepting = true;
    view.label(SPEECH_TEXT.preparingLabel);
    later('start', engine.native ? SPEECH_TIMING.nativeStartLimitMs : SPEECH_TIMING.startLimitMs, () => {
      if (mine !== generation || !starting) return;
      halt();
      reportError('network');
    });
    try {
      recognizer.start();
    } catch (error) {
      clear('start');
      running = false;
      starting = false;
      reportError(error?.name || 'start-failed', error?.message);
    }
  }

  // A command session in place of whatever runs now, 50 ms after it stopped.
  function requestCommand() {
    requestedMode = 'command';
    halt();
    later('request', SPEECH_TIMING.requestDelayMs, startRequested);
  }

  function startRequested() {
    if (running || starting || !requestedMode) return;
    const next = requestedMode;
    requestedMode = null;
    start(next);
  }

  function scheduleNext(delay) {
    clear('restart');
    const due = () => (enabled || requestedMode) && !running && !starting && !outputBusy && !unseen();
    if (!due()) return;
    later('restart', delay, () => {
      if (!due()) return;
      if (pendingCommand) {
        const command = pendingCommand;
        pendingCommand = '';
        followUp = false;
        Promise.resolve(onCommand(command)).catch((error) => console.error('Perintah suara gagal diproses', error));
        // An answer that keeps the assistant busy schedules listening when it ends; a silent one does not.
        scheduleNext(SPEECH_TIMING.restartBusyMs);
        return;
      }
      let next = requestedMode;
      requestedMode = null;
      fromWake = false;
      if (!next && followUp) {
        next = 'command';
        followUp = false;
        fromWake = true;
      }
      start(next ?? 'wake');
    });
  }

  recognizer.onstart = () => {
    starting = false;
    clear('start');
    if (stopRequested || outputBusy || unseen()) {
      halt();
      return;
    }
    if (mode === 'wake') {
      // Waiting for the phrase leaves the button at rest: holding it still talks.
      view.label(SPEECH_TEXT.hold);
      setRobot('waiting');
      showWake(WAKE_TEXT.waiting(phrase), WAKE_BADGES.on);
      view.message(WAKE_TEXT.active(phrase));
      return;
    }
    setRobot('listening');
    view.button({ pressed: held, listening: true });
    view.label(SPEECH_TEXT.listeningLabel, SPEECH_TEXT.stopRecording);
    view.message(SPEECH_TEXT.listening);
    if (enabled) showWake(WAKE_TEXT.listening, WAKE_BADGES.listening);
    if (fromWake) later('followUp', SPEECH_TIMING.followUpMs, () => halt({ graceful: true }));
  };

  recognizer.onresult = (event) => {
    if (!accepting || outputBusy || unseen()) return;
    const results = Array.from(event?.results ?? []);
    const from = Math.max(0, Number(event?.resultIndex) || 0);
    const textOf = (result) => String(result?.[0]?.transcript ?? '');
    const finalText = results.slice(from).filter((result) => result?.isFinal).map(textOf).join(' ').trim();
    if (mode === 'wake') {
      if (!enabled) return;
      const match = parseWakePhrase(finalText, phrase);
      if (!match) return;
      followUp = true;
      pendingCommand = match.command;
      halt();
      showWake(WAKE_TEXT.heard, WAKE_BADGES.answering);
      assistant?.reply(WAKE_REPLY, undefined, { forceVoice: true });
      return;
    }
    // Everything heard in this session: a hold may span several results.
    const transcript = results.map(textOf).join(' ').replace(/\s+/g, ' ').trim();
    if (transcript) latestTranscript = transcript;
    if (input) {
      input.value = latestTranscript;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }
    if (!finalText) return;
    // Until the hold is let go, a sentence is only noted; after that it is sent.
    if (holdSession && !stopRequested) {
      view.message(SPEECH_TEXT.heardInHold);
      return;
    }
    submit(latestTranscript);
    halt({ graceful: true });
  };

  recognizer.onprocessing = () => {
    if (!accepting) return;
    if (!holdSession || stopRequested) setRobot('thinking');
    view.message(holdSession && running && !stopRequested ? SPEECH_TEXT.stillListening : SPEECH_TEXT.transcribing);
  };

  recognizer.onerror = (event) => reportError(event?.error || 'unknown', event?.message || '');

  recognizer.onend = () => {
    const commandSession = mode === 'command';
    const delivered = accepting && !failed;
    clear('start');
    clear('followUp');
    running = false;
    starting = false;
    accepting = false;
    stopRequested = false;
    resetButton();
    if (held && holdSession) {
      if (requestedMode === 'command') {
        view.message(SPEECH_TEXT.switching);
        later('request', SPEECH_TIMING.requestDelayMs, startRequested);
      } else {
        view.message(latestTranscript ? SPEECH_TEXT.heardRelease : SPEECH_TEXT.keepTalking);
      }
      return;
    }
    if (commandSession && delivered && !outputBusy) {
      const sent = submit(latestTranscript) || commandSubmitted;
      view.message(sent ? SPEECH_TEXT.sent : SPEECH_TEXT.ended);
    }
    // A wake session stopped for a quick-voice capture hands its hold on to the command session.
    if (requestedMode !== 'command') holdSession = false;
    scheduleNext(outputBusy ? SPEECH_TIMING.restartBusyMs : SPEECH_TIMING.restartMs);
  };

  // Hold to talk.
  function press(id) {
    if (held || starting) return;
    held = true;
    holdSession = true;
    holdStart = now();
    pointerId = id;
    view.button({ pressed: true });
    view.label(SPEECH_TEXT.heldLabel, SPEECH_TEXT.held);
    assistant?.stop();
    assistant?.prepare();
    if (running) requestCommand();
    else start('command', { probe: true });
  }

  function release() {
    if (!held) return;
    const duration = now() - holdStart;
    held = false;
    pointerId = null;
    if (duration < SPEECH_TIMING.shortestHoldMs) {
      holdSession = false;
      latestTranscript = '';
      halt();
      resetButton();
      view.message(SPEECH_TEXT.tooShort);
      return;
    }
    view.button({ pressed: false, listening: running && mode === 'command' });
    view.label(SPEECH_TEXT.processingLabel);
    if (running && (starting || mode === 'command')) {
      halt({ graceful: true });
      return;
    }
    halt();
    holdSession = false;
    const sent = submit(latestTranscript);
    resetButton();
    view.message(sent ? SPEECH_TEXT.sent : SPEECH_TEXT.nothingHeard);
  }

  function cancelHold() {
    if (!held) return;
    endHold();
    latestTranscript = '';
    halt();
    resetButton();
    view.message(SPEECH_TEXT.holdCancelled);
  }

  const HOLD_KEYS = new Set([' ', 'Enter']);
  mic?.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || !event.isPrimary) return;
    event.preventDefault();
    try {
      mic.setPointerCapture(event.pointerId);
    } catch {
      // Releases are heard on the window anyway.
    }
    press(event.pointerId);
  });
  win.addEventListener('pointerup', (event) => {
    if (held && event.pointerId === pointerId) release();
  });
  win.addEventListener('pointercancel', (event) => {
    if (held && event.pointerId === pointerId) cancelHold();
  });
  mic?.addEventListener('keydown', (event) => {
    if (!HOLD_KEYS.has(event.key)) return;
    event.preventDefault();
    if (!event.repeat) press('keyboard');
  });
  mic?.addEventListener('keyup', (event) => {
    if (!HOLD_KEYS.has(event.key) || pointerId !== 'keyboard') return;
    event.preventDefault();
    release();
  });
  for (const type of ['click', 'contextmenu', 'selectstart']) mic?.addEventListener(type, (event) => event.preventDefault());

  // One utterance: tap the face.
  function oneUtterance() {
    assistant?.stop();
    assistant?.prepare();
    if (running || starting) requestCommand();
    else start('command');
  }

  face?.addEventListener('click', () => {
    if (mode === 'command' && (running || starting)) {
      halt({ graceful: true });
      // A start still checking the microphone is simply dropped.
      if (!running) resetButton();
      return;
    }
    oneUtterance();
  });

  win.addEventListener(QUICK_VOICE_EVENT, () => {
    if (mode === 'command' && running) {
      setRobot('thinking');
      view.message(SPEECH_TEXT.transcribing);
      halt({ graceful: true });
      return;
    }
    if (starting || outputBusy) return;
    holdSession = true;
    oneUtterance();
  });

  // The wake switch and phrase.
  function switchWake(on) {
    if (on) {
      setEnabled(true);
      assistant?.prepare();
      showWake(WAKE_TEXT.checking, WAKE_BADGES.preparing);
      if (outputBusy) {
        showWake(WAKE_TEXT.waitingForVoice, WAKE_BADGES.paused);
      } else if (running || starting) {
        halt();
        scheduleNext(SPEECH_TIMING.restartMs);
      } else {
        start('wake', { probe: true });
      }
      return;
    }
    setEnabled(false);
    followUp = false;
    pendingCommand = '';
    halt();
    showWake(WAKE_TEXT.off, WAKE_BADGES.off);
  }

  wakeToggle?.addEventListener('click', () => switchWake(!enabled));

  doc.getElementById('saveWakePhrase')?.addEventListener('click', () => {
    const checked = checkWakePhrase(phraseField?.value);
    if (phraseError) {
      phraseError.textContent = checked.error ?? '';
      phraseError.hidden = !checked.error;
    }
    phraseField?.setAttribute('aria-invalid', String(Boolean(checked.error)));
    if (checked.error) {
      phraseField?.focus();
      return;
    }
    phrase = checked.phrase;
    if (phraseField) phraseField.value = phrase;
    storeWakePhrase(phrase);
    view.phrase(phrase);
    if (enabled) {
      switchWake(false);
      showWake(WAKE_TEXT.phraseChangedOff(phrase), WAKE_BADGES.ready);
    } else {
      showWake(WAKE_TEXT.phraseSaved(phrase), WAKE_BADGES.off);
    }
  });

  doc.addEventListener('visibilitychange', () => {
    if (doc.visibilityState === 'hidden') {
      if (!starting) halt();
      if (enabled) showWake(WAKE_TEXT.hidden, WAKE_BADGES.paused);
      return;
    }
    scheduleNext(SPEECH_TIMING.restartBusyMs);
  });
  // A lock that comes up stops listening at once; listening resumes once it is opened.
  onLockChange((locked) => {
    if (locked) halt();
    else scheduleNext(SPEECH_TIMING.restartBusyMs);
  });
  win.addEventListener('pagehide', () => {
    setEnabled(false, { store: false });
    halt();
  });

  // A stored "on" waits for the user's tap: the browser needs a gesture to listen.
  if (readWakeEnabled()) showWake(WAKE_TEXT.restored, WAKE_BADGES.ready);
  else showWake(null, WAKE_BADGES.off);
  view.label(SPEECH_TEXT.hold);
  view.button();
  view.enableButton();
  markReady(READY_FLAGS.speech, win);

  return {
    setAssistantBusy(busy) {
      outputBusy = Boolean(busy);
      if (outputBusy) {
        halt();
        if (enabled) showWake(WAKE_TEXT.answering, WAKE_BADGES.answering);
        return;
      }
      scheduleNext(SPEECH_TIMING.restartBusyMs);
    },
    pauseForSpeech() {
      halt();
    },
    get listening() {
      return running || starting;
    },
    get wakePhrase() {
      return phrase;
    },
  };
}
