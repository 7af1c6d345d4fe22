// Reading the cloud assistant's answer: either one JSON object or a stream of
// newline-delimited JSON objects ({"text": …} pieces, then {"done": true}).
import { answerError, userError } from './user-error.js';

export const MAX_ANSWER_LENGTH = 4000;
// Bounds the text held while waiting for a newline, so a server that never
// sends one cannot make the page buffer without end.
export const MAX_PENDING_LENGTH = 32_000;

export const CHAT_TEXT = Object.freeze({
  unreadable: 'Jawaban belum dapat dibaca. Coba lagi.',
  tooLong: 'Jawaban terlalu panjang. Coba pertanyaan yang lebih ringkas.',
  overflow: 'Jawaban belum dapat dibaca.',
  cutOff: 'Jawaban terputus. Coba kirim ulang.',
  failed: 'Pilvo belum dapat menjawab.',
  empty: 'Jawaban belum tersedia. Coba lagi.',
});

function checkedAnswer(answer) {
  if (typeof answer !== 'string' || !answer.trim()) throw userError(CHAT_TEXT.empty);
  return answer;
}

// Resolves to the whole answer. `onText` receives the answer so far after
// every piece of a stream.
export async function readChatResponse(response, onText = () => {}) {
  const type = response.headers.get('content-type') || '';
  if (!response.ok) throw await answerError(response, CHAT_TEXT.failed);
  if (!type.includes('application/x-ndjson') || !response.body) {
    const payload = await response.json().catch(() => null);
    return checkedAnswer(payload?.text);
  }

  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let pending = '';
  let answer = '';
  let finished = false;

  const readLine = (line) => {
    if (!line.trim()) return;
    let value;
    try {
      value = JSON.parse(line);
    } catch {
      throw userError(CHAT_TEXT.unreadable);
    }
    if (!value || typeof value !== 'object') throw userError(CHAT_TEXT.unreadable);
    if (value.error !== undefined && value.error !== null && value.error !== false) {
      throw userError(typeof value.error === 'string' ? value.error : String(value.error?.message || CHAT_TEXT.unreadable));
    }
    if (value.done === true) {
      finished = true;
      return;
    }
    if (finished || typeof value.text !== 'string') throw userError(CHAT_TEXT.unreadable);
    answer += value.text;
    if (answer.length > MAX_ANSWER_LENGTH) throw userError(CHAT_TEXT.tooLong);
    if (value.text) onText(answer);
  };

  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) {
        pending += decoder.decode();
        // A last line without its newline still counts.
        readLine(pending);
        break;
      }
      const piece = decoder.decode(value, { stream: true });
      if (pending.length + piece.length > MAX_PENDING_LENGTH) throw userError(CHAT_TEXT.overflow);
      const lines = (pending + piece).split('\n');
      pending = lines.pop();
      for (const line of lines) readLine(line);
      // The lines that came with `done` are checked; a server that keeps the
      // connection open afterwards is not waited for.
      if (finished) break;
    }
  } finally {
    reader.cancel().catch(() => {});
    try {
      reader.releaseLock();
    } catch {
      // Already released by the cancel above in some engines.
    }
  }
  if (!finished) throw userError(CHAT_TEXT.cutOff);
  return checkedAnswer(answer);
}
