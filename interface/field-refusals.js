// The browser's own checks of a form's fields (required, min, max, step) refuse
// with the form's sentences instead of the browser's, in Indonesian whatever the
// browser's language, and the input stays as typed.

// `messages` maps a field name to a function of the field giving its refusal ('' leaves the
// browser's). Binds the controls inside `container` now, so the listeners go with them when
// a dialog's fields are replaced.
export function explainRefusals(container, messages) {
  const controls = [...container.querySelectorAll('input, select, textarea')];
  const explained = controls.filter((control) => typeof messages[control.name] === 'function');
  // A refusal stands until the next change anywhere in the form (a change of kind may make
  // a field optional); then the checks run afresh.
  const clear = () => {
    for (const control of explained) control.setCustomValidity('');
  };
  for (const control of controls) {
    control.addEventListener('input', clear);
    control.addEventListener('change', clear);
  }
  for (const control of explained) {
    control.addEventListener('invalid', () => {
      const text = messages[control.name](control);
      if (text) control.setCustomValidity(text);
    });
  }
}
