// The keys of a tab strip, shared by every strip of the page.

// The tab a key moves to in a strip of `length` tabs (arrows wrap round, Home and End
// jump to the ends), or null for any other key.
export function tabKeyTarget(key, index, length) {
  const moves = {
    ArrowRight: (index + 1) % length,
    ArrowLeft: (index - 1 + length) % length,
    Home: 0,
    End: length - 1,
  };
  return key in moves ? moves[key] : null;
}
