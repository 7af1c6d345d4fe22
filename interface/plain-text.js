// Typed names as they are kept: trimmed, with every run of white space (line
// breaks and tabs too) collapsed to one space.
export function collapseSpaces(value) {
  return (value === undefined || value === null ? '' : String(value)).trim().replace(/\s+/g, ' ');
}
