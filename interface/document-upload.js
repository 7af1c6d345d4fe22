// Sending a file to be read: the reduced copy of a photo that goes out (the
// chosen file itself is kept as it is, for storage and for knowing it again),
// and an upload request that tells how much of its body has gone.
import { encodeBase64 } from './base64.js';

export const UPLOAD_TEXT = Object.freeze({
  unreachable: 'Pembaca foto tidak dapat dihubungi. Coba lagi.',
  cancelled: 'Dibatalkan',
});

// Photos up to this size go as they are; larger ones are scaled down first.
export const REDUCE_ABOVE_BYTES = 350_000;
const LONGEST_SIDE = 2048;
const JPEG_QUALITY = 0.9;
const REDUCIBLE = new Set(['image/jpeg', 'image/png', 'image/webp', 'image/gif']);

// Width and height within the longest side, never enlarged, rounded.
export function reducedSize(width, height, longest = LONGEST_SIDE) {
  const scale = Math.min(1, longest / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

function canvasOf(width, height) {
  if (typeof OffscreenCanvas === 'function') return new OffscreenCanvas(width, height);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

function jpegOf(canvas) {
  if (typeof canvas.convertToBlob === 'function') return canvas.convertToBlob({ type: 'image/jpeg', quality: JPEG_QUALITY });
  return new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', JPEG_QUALITY));
}

// The photo drawn over white at its reduced size as a JPEG, or null when it cannot be.
async function reducedJpeg(file) {
  let bitmap = null;
  try {
    bitmap = await createImageBitmap(file);
    const { width, height } = reducedSize(bitmap.width, bitmap.height);
    const canvas = canvasOf(width, height);
    const context = canvas.getContext('2d');
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, width, height);
    context.drawImage(bitmap, 0, 0, width, height);
    return await jpegOf(canvas);
  } catch {
    return null;
  } finally {
    bitmap?.close();
  }
}

// The JSON body a file is read from: { mime, data } with the bytes in standard base64.
export async function documentPayload(file) {
  let sent = file;
  if (REDUCIBLE.has(file.type) && file.size > REDUCE_ABOVE_BYTES) {
    const jpeg = await reducedJpeg(file);
    if (jpeg && jpeg.size < file.size) sent = jpeg;
  }
  return {
    mime: sent === file ? file.type || 'application/octet-stream' : 'image/jpeg',
    data: encodeBase64(new Uint8Array(await sent.arrayBuffer())),
  };
}

const abortReason = (signal) => signal.reason ?? new DOMException(UPLOAD_TEXT.cancelled, 'AbortError');

// Statuses whose answer has no body.
const BODILESS = new Set([101, 204, 205, 304]);

function responseOf(request) {
  const type = request.getResponseHeader('content-type') || 'application/json';
  const body = BODILESS.has(request.status) ? null : request.responseText;
  return new Response(body, { status: request.status, statusText: request.statusText, headers: { 'content-type': type } });
}

// Sends a request as fetch would, calling `uploadProgress(fraction)` while its body goes up
// (whenever the total is known) and with 1 once it is all sent. Resolves a Response with the
// answer's status, text and content type. A network failure rejects with a type error; the
// signal aborts it with its reason.
export function uploadRequest(address, { method = 'POST', headers = {}, body = null, signal, uploadProgress = () => {} } = {}) {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(abortReason(signal));
      return;
    }
    const request = new XMLHttpRequest();
    const abort = () => {
      request.abort();
      reject(abortReason(signal));
    };
    signal?.addEventListener('abort', abort, { once: true });
    const settle = (then) => {
      signal?.removeEventListener('abort', abort);
      then();
    };
    request.open(method, String(address));
    for (const [name, value] of new Headers(headers)) request.setRequestHeader(name, value);
    let sent = false;
    const allSent = () => {
      if (sent) return;
      sent = true;
      uploadProgress(1);
    };
    request.upload.addEventListener('progress', (event) => {
      if (!sent && event.lengthComputable && event.total > 0) uploadProgress(event.loaded / event.total);
    });
    request.upload.addEventListener('load', allSent);
    // An answer means the body has gone, also where the browser told nothing of its upload.
    request.addEventListener('load', () => settle(() => {
      allSent();
      resolve(responseOf(request));
    }));
    request.addEventListener('error', () => settle(() => reject(new TypeError(UPLOAD_TEXT.unreachable))));
    request.send(body);
  });
}
