// The character's rows in the appearance settings: preset, display style,
// face preset, face animation and the full-screen frame.
import { characterCatalog } from './characters.js';
import { FACE_PRESET_LABELS } from './robot-motion.js';

function fillOptions(select, entries) {
  if (!select || select.options.length > 0) return;
  for (const [value, text] of entries) select.add(new Option(text, value));
}

export function initializeRobotSettings({ doc = document, current, setCharacterPreset, setStyle, setFacePreset, setMotion, setFrame }) {
  const byId = (id) => doc.getElementById(id);
  const preset = byId('characterPreset');
  const style = byId('robotStyle');
  const facePreset = byId('facePreset');
  const motion = byId('robotMotion');
  const frame = byId('fullscreenFrame');

  fillOptions(preset, characterCatalog.map((entry) => [entry.id, entry.name]));
  fillOptions(facePreset, Object.entries(FACE_PRESET_LABELS));

  function show() {
    const now = current();
    if (preset) preset.value = now.preset;
    if (style) style.value = now.style;
    if (facePreset) facePreset.value = now.facePreset;
    if (motion) motion.checked = now.motion;
    if (frame) frame.value = now.frame;
  }

  const onChange = (control, apply) => control?.addEventListener('change', () => {
    apply(control.type === 'checkbox' ? control.checked : control.value);
    show();
  });
  onChange(preset, setCharacterPreset);
  onChange(style, setStyle);
  onChange(facePreset, setFacePreset);
  onChange(motion, setMotion);
  onChange(frame, setFrame);
  show();
}
