// An account's own logo from a picture the user chooses: checked, decoded and
// drawn whole and centred into a transparent 64 × 64 square, kept as a PNG data
// URL.
import { userError } from './user-error.js';

export const LOGO_TEXT = Object.freeze({
  badFile: 'Logo harus PNG, JPEG, atau WebP maksimal 1 MB.',
  undecodable: 'Logo belum dapat dibuka. Pilih gambar lain.',
});

export const LOGO_TYPES = Object.freeze(['image/png', 'image/jpeg', 'image/webp']);
export const MAX_LOGO_BYTES = 1_048_576;
const LOGO_SIZE = 64;

export async function logoFromFile(file, doc = document) {
  if (!LOGO_TYPES.includes(file?.type) || !(file.size <= MAX_LOGO_BYTES)) {
    throw userError(LOGO_TEXT.badFile, { validation: true });
  }
  let bitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch (error) {
    throw userError(LOGO_TEXT.undecodable, { validation: true, cause: error });
  }
  try {
    const canvas = doc.createElement('canvas');
    canvas.width = LOGO_SIZE;
    canvas.height = LOGO_SIZE;
    const context = canvas.getContext('2d');
    context.imageSmoothingQuality = 'high';
    const scale = Math.min(LOGO_SIZE / bitmap.width, LOGO_SIZE / bitmap.height);
    const width = bitmap.width * scale;
    const height = bitmap.height * scale;
    context.drawImage(bitmap, (LOGO_SIZE - width) / 2, (LOGO_SIZE - height) / 2, width, height);
    return canvas.toDataURL('image/png');
  } finally {
    bitmap.close();
  }
}
