// Scroll following: a region that keeps to its end while the reader is there.

// Within this distance of the end a scroll region keeps following new content.
const FOLLOW_DISTANCE = 32;

// A scroll region that follows its end while the reader is at the end, and
// otherwise keeps what the reader looks at in place while content changes.
// Returns `update(render, { follow })`.
export function createScrollRegion(viewport, content = viewport) {
  let following = true;
  let followToken = 0;
  const nearEnd = () => viewport.scrollHeight - viewport.scrollTop - viewport.clientHeight <= FOLLOW_DISTANCE;
  const toEnd = () => {
    viewport.scrollTop = viewport.scrollHeight;
  };
  viewport.addEventListener('scroll', () => {
    following = nearEnd();
  }, { passive: true });
  // The reader taking hold of the region wins over a follow still waiting for a frame.
  const cancelFollow = () => {
    followToken += 1;
  };
  viewport.addEventListener('wheel', cancelFollow, { passive: true });
  viewport.addEventListener('touchstart', cancelFollow, { passive: true });
  if (typeof ResizeObserver === 'function') {
    new ResizeObserver(() => {
      if (following) toEnd();
    }).observe(content);
  }

  return function update(render, { follow = false } = {}) {
    if (follow || following || nearEnd()) {
      render();
      following = true;
      toEnd();
      // Late layout (fonts, wrapping) can still grow the content for two frames.
      const token = ++followToken;
      requestAnimationFrame(() => {
        if (token !== followToken) return;
        toEnd();
        requestAnimationFrame(() => {
          if (token === followToken) toEnd();
        });
      });
      return;
    }
    const top = viewport.getBoundingClientRect().top;
    const anchor = Array.from(content.children).find((child) => child.getBoundingClientRect().bottom > top);
    const before = anchor?.getBoundingClientRect().top;
    render();
    if (anchor?.isConnected) viewport.scrollTop += anchor.getBoundingClientRect().top - before;
  };
}
