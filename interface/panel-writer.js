// Drawing a workspace panel again without touching what did not change:
// unchanged markup keeps its nodes, and so their focus and animations.
export function createPanelWriter(doc = document) {
  // Markup last written per element.
  const written = new Map();

  return {
    // Writes `markup` into `element` unless it is what was written there last; true when it wrote.
    write(element, markup) {
      if (!element || written.get(element) === markup) return false;
      written.set(element, markup);
      element.innerHTML = markup;
      return true;
    },
    setText(id, text) {
      const element = doc.getElementById(id);
      if (element && element.textContent !== text) element.textContent = text;
    },
    // Presses the one button of `group` whose `attribute` equals `value`, releases the others.
    pressOnly(group, attribute, value) {
      for (const button of group?.querySelectorAll(`[${attribute}]`) ?? []) {
        button.setAttribute('aria-pressed', String(button.getAttribute(attribute) === value));
      }
    },
  };
}
