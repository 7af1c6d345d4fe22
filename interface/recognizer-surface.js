// The recogniser surface every speech engine offers, as the web view's speech
// recognition object defines it: the settings speech input sets before a
// start and the callbacks it listens on. Engines that are not the web view's
// own extend it and add `start`, `stop` (finish and deliver) and `abort` (drop).

export class RecognizerSurface {
  lang = 'id-ID';
  interimResults = true;
  continuous = false;
  mode = 'command';
  deviceId = '';
  onstart = null;
  onresult = null;
  onerror = null;
  onend = null;
}

// One recognised text in the shape of a recognition result event.
export function recognitionResult(text, { final = true } = {}) {
  const result = [{ transcript: text }];
  result.isFinal = final;
  return { resultIndex: 0, results: [result] };
}
