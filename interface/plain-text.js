// Plain text as the records keep it: typed names tidied, stored values read as
// text, and texts cut to a number of characters.

// Typed names as they are kept: trimmed, with every run of white space (line
// breaks and tabs too) collapsed to one space.
export function collapseSpaces(value) {
  return (value === undefined || value === null ? '' : String(value)).trim().replace(/\s+/g, ' ');
}

// A stored value that should be text: the value when it is a string, else ''.
export const textOf = (value) => (typeof value === 'string' ? value : '');

// The first `count` characters of `text`, whole code points: a character outside the
// basic plane is never cut in half.
export function firstCharacters(text, count) {
  // No more code units than `count` means no more characters either.
  return text.length <= count ? text : Array.from(text).slice(0, count).join('');
}
