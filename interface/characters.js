// The character presets: what the gallery offers, how a preset is resolved,
// its preview card and how it is applied to the robot's stage.

export const DEFAULT_CHARACTER = 'pilvo';

export const characterCatalog = Object.freeze([
  { id: 'pilvo', name: 'Pilvo', kind: 'robot', shape: 'square', ear: 'antenna', detail: 'badge', palette: ['#2563eb', '#93c5fd', '#0f172a'] },
  { id: 'orb', name: 'Orb Pilvo', kind: 'robot', shape: 'circle', ear: 'none', detail: 'badge', palette: ['#2563eb', '#93c5fd', '#0f172a'] },
  { id: 'human', name: 'Ari 3D', kind: 'manusia', shape: 'circle', ear: 'none', detail: 'badge', palette: ['#14b8a6', '#99f6e4', '#042f2e'] },
].map((entry, index) => Object.freeze({ ...entry, palette: Object.freeze(entry.palette), index })));

// The two pictures of the human look, fetched only once that look is chosen.
export const HUMAN_PICTURES = Object.freeze({
  neutral: '/assets/character/ari.svg',
  speaking: '/assets/character/ari-speaking.svg',
});

// Ids of earlier versions (animals, other robots) all become the default.
export function findCharacter(id) {
  return characterCatalog.find((entry) => entry.id === id) ?? characterCatalog[0];
}

export function isOfferedCharacter(id) {
  return characterCatalog.some((entry) => entry.id === id);
}

const NOT_LETTER_OR_DIGIT = /[^\p{L}\p{N}]/gu;

// The chin of the monitor spells the first word of the name: "Orb Pilvo" → "O R B".
export function characterNameplate(name) {
  const [firstWord = ''] = String(name ?? '').trim().split(/\s+/u);
  const letters = [...firstWord.replace(NOT_LETTER_OR_DIGIT, '')].slice(0, 9);
  return letters.join(' ').toLocaleUpperCase('id-ID');
}

const ORB_PREVIEW = `<svg class="character-preview" viewBox="0 0 320 220" role="img" aria-hidden="true">
  <defs>
    <radialGradient id="orbPreviewShade" cx="38%" cy="32%" r="72%">
      <stop offset="0" stop-color="#7fb0ff"/><stop offset=".45" stop-color="#2563eb"/><stop offset="1" stop-color="#0b2a6b"/>
    </radialGradient>
  </defs>
  <rect width="320" height="220" rx="28" fill="#102447"/>
  <circle cx="160" cy="112" r="84" fill="url(#orbPreviewShade)"/>
  <ellipse cx="128" cy="66" rx="34" ry="16" fill="#fff" opacity=".28"/>
  <rect x="126" y="84" width="16" height="38" rx="8" fill="#e6f0ff"/>
  <rect x="178" y="84" width="16" height="38" rx="8" fill="#e6f0ff"/>
  <path d="M134 146c14 14 38 14 52 0" fill="none" stroke="#e6f0ff" stroke-width="8" stroke-linecap="round"/>
</svg>`;

function screenPreview([, accent, ink]) {
  return `<svg class="character-preview" viewBox="0 0 320 220" role="img" aria-hidden="true">
  <rect width="320" height="220" rx="28" fill="${ink}"/>
  <rect x="82" y="62" width="44" height="58" rx="19" fill="${accent}"/>
  <rect x="194" y="62" width="44" height="58" rx="19" fill="${accent}"/>
  <path d="M124 150c20 20 52 20 72 0" fill="none" stroke="${accent}" stroke-width="10" stroke-linecap="round"/>
</svg>`;
}

// Markup of the gallery card for a preset (catalogue colours only, no outside text).
export function characterPreview(id) {
  const entry = findCharacter(id);
  if (entry.id === 'human') {
    return `<img class="character-preview" src="${HUMAN_PICTURES.neutral}" alt="" width="320" height="220" decoding="async">`;
  }
  if (entry.id === 'orb') return ORB_PREVIEW;
  return screenPreview(entry.palette);
}

// Puts the two pictures into the stage the first time the human look is applied.
function loadHumanPictures(stage) {
  const frame = stage.querySelector('.robot-human');
  if (!frame || frame.querySelector('img')) return;
  for (const [kind, src] of Object.entries(HUMAN_PICTURES)) {
    const picture = stage.ownerDocument.createElement('img');
    picture.className = kind === 'speaking' ? 'robot-human-picture robot-human-speaking' : 'robot-human-picture';
    picture.dataset.picture = kind;
    picture.alt = '';
    picture.width = 320;
    picture.height = 220;
    picture.decoding = 'async';
    picture.src = src;
    frame.append(picture);
  }
}

// Applies a preset to the stage (and the companion around it); answers the
// catalogue entry that was applied.
export function applyCharacterArt(stage, companion, id) {
  const entry = findCharacter(id);
  const [primary, accent, ink] = entry.palette;
  stage.dataset.characterPreset = entry.id;
  stage.style.setProperty('--character-primary', primary);
  stage.style.setProperty('--character-accent', accent);
  stage.style.setProperty('--character-ink', ink);
  if (companion) {
    companion.style.setProperty('--robot-screen', ink);
    companion.style.setProperty('--robot-light', accent);
    companion.style.setProperty('--robot-frame-a', accent);
    companion.style.setProperty('--robot-frame-b', primary);
  }
  const nameplate = stage.querySelector('.robot-nameplate');
  if (nameplate) nameplate.textContent = characterNameplate(entry.name);
  if (entry.id === 'human') loadHumanPictures(stage);
  return entry;
}
