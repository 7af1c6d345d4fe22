// Standard base64 (with padding) of bytes, and bytes of standard base64.

// Bytes are turned into characters a slice at a time: one call per byte is slow
// for a photo of megabytes, one call for all of them overflows the stack.
const SLICE = 0x8000;

export function encodeBase64(bytes) {
  const parts = [];
  for (let start = 0; start < bytes.length; start += SLICE) {
    parts.push(String.fromCharCode(...bytes.subarray(start, start + SLICE)));
  }
  return btoa(parts.join(''));
}

// Throws on text that is not base64.
export function decodeBase64(text) {
  return Uint8Array.from(atob(text), (char) => char.charCodeAt(0));
}
