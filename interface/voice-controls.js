// The voice controls of the settings dialog: the reply mode (spoken or
// silent), the voice engine and the voice choice, and the voice sample.
import { DIALOG_CLOSE_EVENT } from './ui-dialogs.js';
import { tabKeyTarget } from './ui-tablist.js';
import { storeVoiceChoice, storeVoiceEngine, storeVoiceMode, VOICE_MODES } from './voice-settings.js';

export const VOICE_SAMPLE = 'Halo, aku Pilvo. Ya, ada yang bisa dibantu? Yuk, kita atur kegiatanmu hari ini.';
export const VOICE_TEST_TEXT = Object.freeze({
  idle: 'Coba suara',
  playing: 'Hentikan contoh',
  stopped: 'Contoh suara dihentikan.',
});

// `settings` is the assistant's { mode, engine, choice }, kept in step here.
// `onModeChange(mode)` and `onVoiceChange()` run after a change is stored;
// `onTest()` runs on the sample button; `onSettingsClosed()` when the dialog closes.
export function initializeVoiceControls({
  settings, onModeChange = () => {}, onVoiceChange = () => {}, onTest = () => {}, onSettingsClosed = () => {}, doc = document,
}) {
  const group = doc.getElementById('voiceModes');
  const radios = [...(group?.querySelectorAll('[data-voice-mode]') ?? [])];
  const engine = doc.getElementById('voiceEngine');
  const choice = doc.getElementById('voiceChoice');
  const test = doc.getElementById('testVoice');
  const status = doc.getElementById('voiceTestStatus');

  function showMode() {
    for (const radio of radios) {
      const checked = radio.dataset.voiceMode === settings.mode;
      radio.setAttribute('aria-checked', String(checked));
      radio.tabIndex = checked ? 0 : -1;
    }
  }

  function chooseMode(mode) {
    if (!VOICE_MODES.includes(mode) || mode === settings.mode) return;
    settings.mode = mode;
    storeVoiceMode(mode);
    showMode();
    onModeChange(mode);
  }

  radios.forEach((radio, index) => {
    radio.addEventListener('click', () => chooseMode(radio.dataset.voiceMode));
    radio.addEventListener('keydown', (event) => {
      const target = tabKeyTarget(event.key, index, radios.length);
      if (target === null) return;
      event.preventDefault();
      radios[target].focus();
      chooseMode(radios[target].dataset.voiceMode);
    });
  });
  showMode();

  for (const [select, name, store] of [[engine, 'engine', storeVoiceEngine], [choice, 'choice', storeVoiceChoice]]) {
    if (!select) continue;
    select.value = settings[name];
    select.addEventListener('change', () => {
      settings[name] = store(select.value);
      onVoiceChange();
    });
  }
  test?.addEventListener('click', () => onTest());
  doc.getElementById('settingsDialog')?.addEventListener(DIALOG_CLOSE_EVENT, () => onSettingsClosed());

  return {
    // The sample button follows whether the sample plays.
    showSample(playing) {
      if (test) test.textContent = playing ? VOICE_TEST_TEXT.playing : VOICE_TEST_TEXT.idle;
    },
    sampleStatus(text) {
      if (status) status.textContent = text;
    },
  };
}
