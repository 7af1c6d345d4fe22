// Whether a sentence is a question for the assistant rather than a command
// for the parser. Questions about stored data must never become new records.

// "halo pilvo," / "pilvo," in front of the sentence is only an address.
const ADDRESS = /^(?:(?:hai|halo|hei|oke)[,\s]+)?pilvo[,\s]+/i;
const POLITE = /^(?:tolong|coba)\s+/i;
// Each opening word must stand alone: "apartemen" does not begin with "apa".
const QUESTION_START = new RegExp(
  '^(?:apa|apakah|berapa|bagaimana|gimana|kenapa|mengapa|kapan|siapa|di mana|dimana|bolehkah|'
  + 'bisakah|bisa\\s+kamu|bisakah\\s+kamu|jelaskan|tampilkan|lihat|lihatkan|cek|ceritakan|rekomendasi|sarankan)'
  + '(?![\\p{L}\\p{N}_])',
  'iu',
);

export function isConversation(text) {
  let rest = typeof text === 'string' ? text.trim() : '';
  rest = rest.replace(ADDRESS, '').replace(POLITE, '');
  return rest.includes('?') || QUESTION_START.test(rest);
}
