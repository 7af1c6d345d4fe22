// A page region of its own for a task surface (the quick panel).

export function createTaskPanel(id, label) {
  const section = document.createElement('section');
  section.id = id;
  section.className = 'task-panel';
  section.setAttribute('aria-label', label);
  document.body.append(section);
  return section;
}
