// Small markup builders of the interface kit: row actions, empty states and
// form fields. `attributes` is always markup written by the caller, never
// stored text; labels, help and values are escaped here.
import { escapeHtml } from './ui-escape.js';
import { icon } from './ui-icons.js';

// `tooltip` is shown on hover when it differs from the accessible label.
export function iconAction(name, label, attributes = '', { tooltip = label } = {}) {
  const classes = name === 'trash' ? 'icon-button row-action danger-text' : 'icon-button row-action';
  return `<button type="button" class="${classes}" aria-label="${escapeHtml(label)}" title="${escapeHtml(tooltip)}" ${attributes}>${icon(name)}</button>`;
}

export function emptyState(name, title, help) {
  return `<div class="empty-state">${icon(name)}<strong>${escapeHtml(title)}</strong>`
    + `${help ? `<p>${escapeHtml(help)}</p>` : ''}</div>`;
}

// `full` spans the whole form, `phoneFull` does so on phones only.
function fieldClasses({ full = false, phoneFull = false }) {
  return ['field', full ? 'field-full' : '', phoneFull ? 'field-phone-full' : ''].filter(Boolean).join(' ');
}

// A labelled input `field-<name>`; `help`, when given, is a small text
// `help-<name>` that describes the input.
export function inputField(name, label, { attributes = '', help = '', full = false, phoneFull = false } = {}) {
  const id = escapeHtml(name);
  const described = help ? ` aria-describedby="help-${id}"` : '';
  return `<label class="${fieldClasses({ full, phoneFull })}"><span class="field-label">${escapeHtml(label)}</span>`
    + `<input id="field-${id}" name="${id}" ${attributes}${described}>`
    + `${help ? `<small id="help-${id}" class="field-help">${escapeHtml(help)}</small>` : ''}</label>`;
}

// A labelled select `field-<name>` of `options` ([value, text] pairs) with
// `selected` chosen.
export function selectField(name, label, options, { selected = '', attributes = '', phoneFull = false } = {}) {
  const id = escapeHtml(name);
  const list = Array.isArray(options) ? [...options] : [];
  const chosen = selected === null || selected === undefined ? '' : String(selected);
  // A stored choice that left the list still shows as chosen rather than silently changing.
  if (chosen !== '' && !list.some(([value]) => String(value) === chosen)) list.push([chosen, chosen]);
  const markup = list.map(([value, text]) => `<option value="${escapeHtml(value)}"`
    + `${String(value) === chosen ? ' selected' : ''}>${escapeHtml(text)}</option>`).join('');
  const extra = attributes ? ` ${attributes}` : '';
  return `<label class="${fieldClasses({ phoneFull })}"><span class="field-label">${escapeHtml(label)}</span>`
    + `<select id="field-${id}" name="${id}"${extra}>${markup}</select></label>`;
}
