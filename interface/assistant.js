// The chat panel: the user's and Pilvo's messages, answers from the device or
// the cloud assistant (streamed) and spoken aloud, stop and retry, and past
// conversations.
import { readChatResponse } from './chat-stream.js';
import { readConversations, storeConversation } from './chat-sessions.js';
import { CLOUD_EVENT, cloudApi } from './cloud.js';
import { isConversation } from './conversation-rules.js';
import { currentOwner } from './db.js';
import { localAnswer } from './local-answers.js';
import { formatTime } from './time-zone.js';
import { createScrollRegion } from './ui.js';
import { randomUuid } from './uuid.js';
import { createVoice } from './voice.js';
import { initializeVoiceControls, VOICE_SAMPLE, VOICE_TEST_TEXT } from './voice-controls.js';
import { readVoiceSettings } from './voice-settings.js';

export { isConversation };

export const MAX_BUBBLES = 24;
export const HISTORY_LIMIT = 12;
const SENT_HISTORY = 8;
export const ANSWER_TIMEOUT_MS = 15_000;

export const ASSISTANT_TEXT = Object.freeze({
  thinking: 'Pilvo sedang menyiapkan jawaban…',
  stopped: 'Dihentikan. Kamu bisa melanjutkan kapan saja.',
  timeout: 'Jawaban terlalu lama. Coba kirim ulang; catatan lokalmu tetap aman.',
  network: 'Sambungan ke layanan Pilvo gagal. Coba lagi; catatanmu tetap bisa digunakan.',
  failed: 'Pilvo belum dapat menjawab.',
  cutOffLabel: 'Pilvo · Jawaban terputus',
  noHistory: 'Belum ada riwayat chat.',
  untitled: 'Percakapan',
  silentCall: 'Panggilan suara dimatikan. Nada alarm tetap berbunyi.',
});

const LABELS = { user: 'Kamu', assistant: 'Pilvo' };
const HISTORY_TIME = Object.freeze({ day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });

// Dispatched on the window after every delivered answer or reply; detail { text, reminder }.
export const ASSISTANT_MESSAGE_EVENT = 'pilvo:assistant-message';
// Heard on the window: stops the assistant; module native-popup sends it when the
// Android host's popup view closes. No detail.
export const ASSISTANT_STOP_EVENT = 'pilvo:assistant-stop';

export function initializeAssistant({
  robot = null,
  getContext = () => '{}',
  beforePlay = () => {},
  onActivityChange = () => {},
  onClear = () => {},
  doc = document,
  win = window,
} = {}) {
  const byId = (id) => doc.getElementById(id);
  const messages = byId('chatMessages');
  const scroll = byId('chatScroll');
  const empty = byId('chatEmpty');
  const historyView = byId('chatHistory');
  const newChatTab = byId('clearConversation');
  const historyTab = byId('openChatHistory');
  const errorText = byId('assistantError');
  const retryButton = byId('retryChat');
  const stopButton = byId('stopAssistant');
  const feedback = byId('voiceFeedback');
  const deviceButton = byId('deviceVoice');
  const updateScroll = createScrollRegion(scroll, messages);
  const voice = readVoiceSettings();

  let history = [];
  // Every stop advances the turn; a continuation that finds it changed drops its result.
  let turn = 0;
  let thinking = false;
  let busyShown = null;
  let request = null;
  let timer = 0;
  let lastText = '';
  let retryQuestion = null;
  let owner = currentOwner();
  let conversationId = randomUuid();
  // Where voice status texts go instead of the chat: an alarm call's own
  // feedback, or the settings while the voice sample plays.
  let announcement = null;
  let previewing = false;

  const setFeedback = (text) => {
    if (feedback) feedback.textContent = text;
  };
  const setRobot = (state) => {
    if (robot && !(state === 'idle' && robot.state === 'listening')) robot.setState?.(state);
  };

  // Status texts of the voice output; those that only say which voice plays clear the line.
  function showVoiceStatus(text, offerDevice) {
    if (announcement) {
      announcement(text, offerDevice);
      return;
    }
    if (previewing) {
      controls.sampleStatus(text);
      return;
    }
    setFeedback(/^Suara (?:Pilvo|perangkat) ·/.test(text) ? '' : text);
    if (deviceButton) deviceButton.hidden = !(offerDevice && lastText);
  }

  const voiceOutput = createVoice({ robot, onFeedback: showVoiceStatus, onBusy: () => setBusy(), beforePlay, win });
  const controls = initializeVoiceControls({
    settings: voice,
    doc,
    onModeChange: (mode) => {
      if (mode !== 'all') voiceOutput.stop();
    },
    onVoiceChange: () => voiceOutput.stop(),
    onTest: playSample,
    onSettingsClosed: () => {
      if (previewing) stop();
    },
  });

  function setBusy() {
    // The sample is over once the voice falls silent.
    if (previewing && !voiceOutput.busy) previewing = false;
    controls.showSample(previewing);
    const busy = thinking || voiceOutput.busy;
    if (busy === busyShown) return;
    busyShown = busy;
    if (stopButton) stopButton.hidden = !busy;
    onActivityChange(busy);
  }

  function bubble(role, text, streaming) {
    const node = doc.createElement('div');
    node.className = 'chat-message';
    node.dataset.role = role;
    if (streaming) node.dataset.streaming = '';
    const label = doc.createElement('strong');
    label.textContent = LABELS[role];
    const body = doc.createElement('p');
    body.textContent = text;
    node.append(label, body);
    return node;
  }

  function addBubble(role, text, { streaming = false } = {}) {
    const node = bubble(role, text, streaming);
    updateScroll(() => {
      messages.append(node);
      while (messages.children.length > MAX_BUBBLES) messages.firstElementChild.remove();
      if (empty) empty.hidden = true;
    }, { follow: role === 'user' });
    return node;
  }

  function setBubbleText(node, text) {
    updateScroll(() => {
      node.querySelector('p').textContent = text;
    });
  }

  function renderedMessages() {
    return Array.from(messages.children)
      .filter((node) => !node.hasAttribute('data-streaming'))
      .map((node) => ({ role: node.dataset.role, text: node.querySelector('p')?.textContent ?? '' }))
      .filter((message) => message.text);
  }

  function saveConversation() {
    storeConversation(owner, { id: conversationId, messages: renderedMessages() });
  }

  function remember(userText, answer) {
    history.push({ role: 'user', text: userText }, { role: 'assistant', text: answer });
    history = history.slice(-HISTORY_LIMIT);
  }

  function selectTab(active) {
    for (const tab of [newChatTab, historyTab]) {
      if (!tab) continue;
      tab.setAttribute('aria-selected', String(tab === active));
      tab.tabIndex = tab === active ? 0 : -1;
    }
  }

  function showChatView() {
    scroll.hidden = false;
    if (historyView) historyView.hidden = true;
    selectTab(newChatTab);
  }

  function clearError() {
    if (errorText) {
      errorText.textContent = '';
      errorText.hidden = true;
    }
    if (retryButton) retryButton.hidden = true;
  }

  function showError(text) {
    if (errorText) {
      errorText.textContent = text;
      errorText.hidden = false;
    }
    if (retryButton) retryButton.hidden = false;
    setRobot('error');
    const fullscreenStatus = byId('fullscreenSpeechStatus');
    if (fullscreenStatus) fullscreenStatus.textContent = text;
  }

  function stop() {
    announcement = null;
    previewing = false;
    turn += 1;
    request?.abort();
    request = null;
    clearTimeout(timer);
    thinking = false;
    voiceOutput.stop();
    for (const node of messages.querySelectorAll('[data-streaming]')) node.remove();
    setFeedback('');
    setBusy();
    setRobot('idle');
  }

  // Says `text` aloud; when the cloud voice could not, the device's own voice
  // says it (always for an alarm call, which must be heard).
  async function speakAloud(text, { insist = false } = {}) {
    const mine = turn;
    const played = await voiceOutput.speak(text);
    if (played || mine !== turn || !(insist || voiceOutput.shouldFallback)) return played;
    return voiceOutput.speakDevice(text);
  }

  // Shows an answer or reply (in the bubble that streamed it, if any), tells
  // the rest of the page and, unless replies are silent, says it aloud.
  function deliver(text, { bubble: streamed = null, reminder = false, forceVoice = false } = {}) {
    lastText = text;
    if (streamed?.isConnected) {
      streamed.removeAttribute('data-streaming');
      setBubbleText(streamed, text);
    } else {
      addBubble('assistant', text);
    }
    saveConversation();
    win.dispatchEvent(new CustomEvent(ASSISTANT_MESSAGE_EVENT, { detail: { text, reminder: Boolean(reminder) } }));
    setFeedback('');
    if (!forceVoice && voice.mode !== 'all') {
      setRobot('idle');
      return;
    }
    // This reply's voice status belongs in the chat, not to an earlier alarm call or sample.
    announcement = null;
    previewing = false;
    // The voice takes the character from here; if nothing could play, it rests.
    const mine = turn;
    speakAloud(text).then((played) => {
      if (!played && mine === turn && !voiceOutput.busy) setRobot('idle');
    });
  }

  function failureText(error, timedOut) {
    if (timedOut || error?.name === 'TimeoutError') return ASSISTANT_TEXT.timeout;
    if (error instanceof TypeError) return ASSISTANT_TEXT.network;
    return error?.message || ASSISTANT_TEXT.failed;
  }

  async function ask(message, { retry = false } = {}) {
    const question = String(message ?? '').trim();
    if (!question) return;
    stop();
    clearError();
    showChatView();
    if (!retry) {
      addBubble('user', question);
      saveConversation();
    }
    const context = getContext(question);
    const local = localAnswer(question, context);
    if (local) {
      remember(question, local);
      deliver(local);
      return;
    }

    const mine = turn;
    const controller = new AbortController();
    request = controller;
    thinking = true;
    setBusy();
    setRobot('thinking');
    setFeedback(ASSISTANT_TEXT.thinking);
    let timedOut = false;
    // One bound for the whole answer, stream included.
    timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, ANSWER_TIMEOUT_MS);
    let streamed = null;

    try {
      const response = await cloudApi('chat', {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ message: question, history: history.slice(-SENT_HISTORY), context, stream: true }),
        signal: controller.signal,
      });
      if (mine !== turn) return;
      const answer = await readChatResponse(response, (soFar) => {
        if (mine !== turn) return;
        if (streamed) {
          setBubbleText(streamed, soFar);
          return;
        }
        streamed = addBubble('assistant', soFar, { streaming: true });
        setFeedback('');
      });
      if (mine !== turn) return;
      remember(question, answer);
      thinking = false;
      request = null;
      clearTimeout(timer);
      // Speech starts inside deliver, so busy runs on from thinking into speaking.
      deliver(answer, { bubble: streamed });
      setBusy();
    } catch (error) {
      // A stop (or a newer question) already cleaned up after this turn.
      if (mine !== turn || (error?.name === 'AbortError' && !timedOut)) return;
      thinking = false;
      request = null;
      clearTimeout(timer);
      setBusy();
      setFeedback('');
      if (streamed?.isConnected) {
        streamed.removeAttribute('data-streaming');
        streamed.querySelector('strong').textContent = ASSISTANT_TEXT.cutOffLabel;
      }
      retryQuestion = question;
      showError(failureText(error, timedOut));
    }
  }

  // A fixed text from Pilvo; with `userMessage`, the user's words come first
  // and both join the history sent with later questions.
  function reply(text, userMessage, options = {}) {
    clearError();
    showChatView();
    if (userMessage) {
      addBubble('user', String(userMessage));
      remember(String(userMessage), text);
    }
    deliver(text, options);
  }

  // An alarm's call: shown like an answer but not sent to the companion.
  function announce(text, onFeedback = () => {}) {
    stop();
    clearError();
    showChatView();
    addBubble('assistant', text);
    saveConversation();
    lastText = text;
    if (voice.mode === 'silent') {
      setRobot('idle');
      onFeedback(ASSISTANT_TEXT.silentCall, false);
      return;
    }
    announcement = onFeedback;
    speakAloud(text, { insist: true });
  }

  async function playSample() {
    if (previewing) {
      stop();
      controls.sampleStatus(VOICE_TEST_TEXT.stopped);
      return;
    }
    stop();
    voiceOutput.prepare();
    previewing = true;
    controls.sampleStatus('');
    const mine = turn;
    const played = await voiceOutput.speak(VOICE_SAMPLE);
    if (!played && mine === turn && voiceOutput.shouldFallback) {
      previewing = true;
      await voiceOutput.speakDevice(VOICE_SAMPLE);
    }
    if (mine === turn) setBusy();
  }

  function resetConversation() {
    conversationId = randomUuid();
    history = [];
    lastText = '';
    retryQuestion = null;
    clearError();
    if (deviceButton) deviceButton.hidden = true;
    messages.replaceChildren();
    if (empty) empty.hidden = false;
    showChatView();
  }

  function newConversation() {
    saveConversation();
    stop();
    resetConversation();
    onClear();
    setRobot('idle');
  }

  function openConversation(stored) {
    stop();
    conversationId = stored.id;
    const kept = stored.messages
      .filter((message) => LABELS[message?.role] && typeof message.text === 'string' && message.text)
      .slice(-MAX_BUBBLES);
    history = kept.slice(-HISTORY_LIMIT).map(({ role, text }) => ({ role, text }));
    lastText = '';
    retryQuestion = null;
    clearError();
    messages.replaceChildren(...kept.map((message) => bubble(message.role, message.text, false)));
    if (empty) empty.hidden = kept.length > 0;
    showChatView();
    updateScroll(() => {}, { follow: true });
  }

  function openHistory() {
    saveConversation();
    const stored = readConversations(owner);
    const rows = stored.map((conversation) => {
      const button = doc.createElement('button');
      button.type = 'button';
      button.className = 'chat-history-item';
      const title = doc.createElement('span');
      title.className = 'chat-history-title';
      title.textContent = typeof conversation.title === 'string' && conversation.title ? conversation.title : ASSISTANT_TEXT.untitled;
      const time = doc.createElement('small');
      time.textContent = formatTime(conversation.updatedAt, HISTORY_TIME);
      button.append(title, time);
      button.addEventListener('click', () => openConversation(conversation));
      return button;
    });
    if (rows.length === 0) {
      const none = doc.createElement('p');
      none.className = 'chat-history-empty';
      none.textContent = ASSISTANT_TEXT.noHistory;
      rows.push(none);
    }
    historyView.replaceChildren(...rows);
    scroll.hidden = true;
    historyView.hidden = false;
    selectTab(historyTab);
  }

  newChatTab?.addEventListener('click', newConversation);
  historyTab?.addEventListener('click', openHistory);
  // The two tabs form one group: arrows, Home and End move between them.
  for (const tab of [newChatTab, historyTab]) {
    tab?.addEventListener('keydown', (event) => {
      const target = { ArrowRight: 'other', ArrowLeft: 'other', Home: newChatTab, End: historyTab }[event.key];
      if (!target) return;
      event.preventDefault();
      const next = target === 'other' ? (tab === newChatTab ? historyTab : newChatTab) : target;
      next?.focus();
      next?.click();
    });
  }
  stopButton?.addEventListener('click', () => {
    stop();
    setFeedback(ASSISTANT_TEXT.stopped);
  });
  deviceButton?.addEventListener('click', () => {
    const text = lastText;
    stop();
    if (text) voiceOutput.speakDevice(text);
  });
  retryButton?.addEventListener('click', () => {
    voiceOutput.prepare();
    if (retryQuestion) ask(retryQuestion, { retry: true });
  });
  win.addEventListener(ASSISTANT_STOP_EVENT, stop);
  win.addEventListener('pagehide', stop);
  // Conversations belong to the account they were held under.
  win.addEventListener(CLOUD_EVENT, () => {
    const next = currentOwner();
    if (next === owner) return;
    saveConversation();
    stop();
    owner = next;
    resetConversation();
  });
  setBusy();
  clearError();

  return {
    ask,
    reply,
    announce,
    stop,
    // Unlocks audio output; called inside a user gesture.
    prepare() {
      voiceOutput.prepare();
    },
    scrollToLatest() {
      updateScroll(() => {}, { follow: true });
    },
    get busy() {
      return thinking || voiceOutput.busy;
    },
    get voiceMode() {
      return voice.mode;
    },
  };
}
