// The microphone choice in the settings: the browser's default and every
// audio input, the stored choice kept while that input is present.
import { readMicrophoneDevice, storeMicrophoneDevice } from './wake-phrase.js';

export const DEFAULT_MICROPHONE = 'Mikrofon default browser';

export function microphoneOptions(devices) {
  const inputs = Array.from(devices ?? []).filter((device) => device?.kind === 'audioinput' && device.deviceId);
  return [
    { value: '', label: DEFAULT_MICROPHONE },
    ...inputs.map((device, index) => ({ value: device.deviceId, label: device.label || `Mikrofon ${index + 1}` })),
  ];
}

export function initializeMicrophoneList({ doc = document, win = window } = {}) {
  const select = doc.getElementById('microphoneDevice');

  async function refresh() {
    if (!select) return;
    let devices = [];
    try {
      devices = await win.navigator.mediaDevices.enumerateDevices();
    } catch {
      devices = [];
    }
    const options = microphoneOptions(devices);
    const stored = readMicrophoneDevice();
    select.replaceChildren(...options.map(({ value, label }) => {
      const option = doc.createElement('option');
      option.value = value;
      option.textContent = label;
      return option;
    }));
    const present = options.some(({ value }) => value === stored);
    select.value = present ? stored : '';
    // Before microphone access the browser hides the inputs: the stored choice
    // then waits for a list that can show it instead of being forgotten.
    if (!present && options.length > 1) storeMicrophoneDevice('');
  }

  select?.addEventListener('change', () => storeMicrophoneDevice(select.value));
  doc.getElementById('refreshMicrophones')?.addEventListener('click', () => refresh());
  refresh();

  return {
    refresh,
    // The chosen input's id; empty for the browser's default.
    get chosen() {
      return select?.value ?? readMicrophoneDevice();
    },
  };
}
