// Splitting a reply into the parts that are spoken one after another: the
// first part is short so that its audio comes back quickly, later ones longer.

export const FIRST_PART_LIMIT = 140;
export const LATER_PART_LIMIT = 280;
// A sentence end closes a part only once the part has this many characters.
const SENTENCE_PART_MINIMUM = 40;

// "Rp." is the currency, not the end of a sentence.
function endsSentence(word) {
  if (/[!?。]$/.test(word)) return true;
  return word.endsWith('.') && !/^rp\.$/i.test(word);
}

export function speechParts(text) {
  const words = String(text ?? '').trim().split(/\s+/).filter(Boolean);
  const parts = [];
  let current = '';
  for (const word of words) {
    const limit = parts.length === 0 ? FIRST_PART_LIMIT : LATER_PART_LIMIT;
    // The joining space is not counted, so a part may end one character past its limit.
    if (current && current.length + word.length > limit) {
      parts.push(current);
      current = '';
    }
    current = current ? `${current} ${word}` : word;
    if (current.length >= SENTENCE_PART_MINIMUM && endsSentence(word)) {
      parts.push(current);
      current = '';
    }
  }
  if (current) parts.push(current);
  return parts;
}
