// Typed names as they are kept: trimmed, with every run of white space (line
// breaks and tabs too) collapsed to one space.
export function collapseSpaces(value) {
  return (value === undefined || value === null ? '' : String(value)).trim().replace(/\s+/g, ' ');
}

// A stored value that should be text: the value when it is a string, else ''.
export const textOf = (value) => (typeof value === 'string' ? value : '');
