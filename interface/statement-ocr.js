// Text recognition of one to five banking-app screenshots on the device, with
// Tesseract's LSTM engine and the Indonesian model. The engine, its worker,
// its WebAssembly cores and the language data are the program's own documents
// and are loaded only when screenshots are first read.
import { userError } from './user-error.js';

export const OCR_TEXT = Object.freeze({
  count: 'Pilih 1–5 screenshot mutasi.',
  type: 'Pilih JPEG, PNG, atau WebP, maksimal 8 MB per gambar.',
  cancelled: 'Dibatalkan',
  preparing: 'Menyiapkan pembaca lokal…',
});

export const SCREENSHOT_LIMIT = 5;
export const SCREENSHOT_SIZE_LIMIT = 8 * 1024 * 1024;
export const SCREENSHOT_TYPES = Object.freeze(['image/jpeg', 'image/png', 'image/webp']);

const ENGINE = '/vendor/tesseract/tesseract.esm.min.js';
const ENGINE_FILES = Object.freeze({
  workerPath: '/vendor/tesseract/worker.min.js',
  // The worker picks the core its WebAssembly features allow from this folder.
  corePath: '/vendor/tesseract/',
  langPath: '/vendor/tesseract/lang',
});
const LANGUAGE = 'ind';
const RECOGNIZING = 'recognizing text';

let engine = null;

function loadEngine() {
  engine ??= import(ENGINE).then((module) => module.default).catch((error) => {
    engine = null;
    throw error;
  });
  return engine;
}

const cancelled = () => new DOMException(OCR_TEXT.cancelled, 'AbortError');

function checkFiles(files) {
  if (files.length < 1 || files.length > SCREENSHOT_LIMIT) throw userError(OCR_TEXT.count, { validation: true });
  if (files.some((file) => !SCREENSHOT_TYPES.includes(file?.type) || !(file.size <= SCREENSHOT_SIZE_LIMIT))) {
    throw userError(OCR_TEXT.type, { validation: true });
  }
}

// `progress(done, total, text)`: `done` counts images, fractions while one is read.
// A fired `signal` ends the reading at once (the worker is stopped mid-image) and
// rejects with an abort error.
export async function readStatementScreenshots(files, progress = () => {}, signal = undefined) {
  const images = Array.from(files ?? []);
  checkFiles(images);
  const total = images.length;
  if (signal?.aborted) throw cancelled();
  progress(0, total, OCR_TEXT.preparing);

  let current = 0;
  const logger = (message) => {
    if (current === 0 || message?.status !== RECOGNIZING) return;
    const fraction = Math.min(1, Math.max(0, Number(message.progress) || 0));
    progress(current - 1 + fraction, total, `Membaca gambar ${current} dari ${total} · ${Math.floor(fraction * 100)}%`);
  };

  let stop = null;
  const stopped = new Promise((resolve, reject) => {
    stop = () => reject(cancelled());
  });
  // Whichever comes first: the step, or the signal. A worker still starting is ended once it exists.
  const unlessCancelled = (step) => Promise.race([step, stopped]);
  stopped.catch(() => {});
  signal?.addEventListener('abort', stop, { once: true });

  let starting = null;
  let worker = null;
  try {
    const { createWorker, OEM } = await unlessCancelled(loadEngine());
    starting = createWorker(LANGUAGE, OEM.LSTM_ONLY, {
      ...ENGINE_FILES,
      workerBlobURL: false,
      gzip: true,
      // The language data comes from the program's documents; no second copy in the page's storage.
      cacheMethod: 'none',
      logger,
    });
    worker = await unlessCancelled(starting);
    const texts = [];
    for (const [index, image] of images.entries()) {
      if (signal?.aborted) throw cancelled();
      current = index + 1;
      progress(index, total, `Membaca gambar ${current} dari ${total}…`);
      const { data } = await unlessCancelled(worker.recognize(image));
      if (signal?.aborted) throw cancelled();
      texts.push(String(data?.text ?? '').trim());
      progress(current, total, `Selesai ${current} dari ${total}`);
    }
    return texts.join('\n\n');
  } finally {
    signal?.removeEventListener('abort', stop);
    if (worker) await worker.terminate();
    else starting?.then((late) => late.terminate(), () => {});
  }
}
