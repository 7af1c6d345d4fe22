// The character's drawings: the screen face and its layers, the gesture
// props, the outfits, the studio microphone and the human look's pictures.
// Colours come from the stage's style properties so every preset and theme
// restyles the same drawing. Only fixed markup lives here, never outside text.

const NOTE = 'M0 0v-15.5l11-3v15M0 0a4.6 3.6 -18 1 1 -.2 -.1M11 -3.5a4.6 3.6 -18 1 1 -.2 -.1';

// A cartoon hand: fingers and thumb as round strokes over a round palm.
const HAND = 'M262 226V198M249 168L245 134M259 163L258 124M269 164L272 128M278 171L285 142M244 185L226 170';

// A layer over the whole screen in the face's own 320 × 220 box. Moving parts
// are HTML boxes around their drawing, so their motion (transform and opacity
// only) runs on the compositor instead of repainting the screen every frame.
const layer = (className, drawing) => `<span class="${className}"><svg viewBox="0 0 320 220" focusable="false">${drawing}</svg></span>`;

const note = (x, y, scale, index) => layer(`robot-note robot-note-${index}`,
  `<path class="robot-note-shape" d="${NOTE}" transform="translate(${x} ${y}) scale(${scale})"/>`);

// The face in the screen box: the engine fills the eye, mouth and brow paths.
const FACE = `<svg class="robot-face-art" viewBox="0 0 320 220" aria-hidden="true" focusable="false">
  <defs>
    <radialGradient id="robotScreenLight" cx="50%" cy="42%" r="70%">
      <stop class="robot-glow-stop" offset="0" stop-opacity=".16"/>
      <stop class="robot-glow-stop" offset=".62" stop-opacity=".04"/>
      <stop class="robot-glow-stop" offset="1" stop-opacity="0"/>
    </radialGradient>
    <radialGradient id="robotHeat" cx="50%" cy="100%" r="95%">
      <stop offset="0" stop-color="#ff5a36" stop-opacity=".95"/>
      <stop offset=".48" stop-color="#ff8a3d" stop-opacity=".45"/>
      <stop offset="1" stop-color="#ff8a3d" stop-opacity="0"/>
    </radialGradient>
  </defs>
  <rect class="robot-screen-light" width="320" height="220" fill="url(#robotScreenLight)"/>
  <rect class="robot-heat" width="320" height="220" fill="url(#robotHeat)"/>
  <g class="robot-face-layer" data-face-layer>
    <path class="robot-eye" data-face-part="eyeLeft"/>
    <path class="robot-eye" data-face-part="eyeRight"/>
    <path class="robot-mouth" data-face-part="mouth"/>
  </g>
  <g class="robot-brows">
    <path data-face-part="browLeft"/>
    <path data-face-part="browRight"/>
  </g>
</svg>`;

const STEAM = `<span class="robot-steam" aria-hidden="true">
  ${layer('robot-puff robot-puff-1', '<circle cx="276" cy="40" r="11"/><circle cx="289" cy="34" r="13"/><circle cx="302" cy="42" r="9"/>')}
  ${layer('robot-puff robot-puff-2', '<circle cx="18" cy="44" r="9"/><circle cx="30" cy="37" r="12"/><circle cx="42" cy="45" r="8"/>')}
</span>`;

const GESTURES = `<span class="robot-gesture-art robot-wave" aria-hidden="true">
  ${layer('robot-palm', `<path class="robot-hand-outline" d="${HAND}"/>
    <circle class="robot-hand-outline" cx="262" cy="180" r="21"/>
    <path class="robot-hand" d="${HAND}"/>
    <circle class="robot-hand" cx="262" cy="180" r="21"/>
    <path class="robot-hand-line" d="M252 186c6 5 15 5 21 0"/>`)}
</span>
<span class="robot-gesture-art robot-guitar" aria-hidden="true">
  ${layer('robot-guitar-body', `<defs>
      <linearGradient id="robotGuitarBody" x1="0" y1="0" x2="1" y2="1">
        <stop offset="0" stop-color="#ffb45c"/><stop offset="1" stop-color="#e56b1f"/>
      </linearGradient>
    </defs>
    <path class="robot-guitar-neck" d="M236 176l-68-58"/>
    <path class="robot-guitar-head" d="M171 121l-14-12 5-6 15 11z"/>
    <path class="robot-guitar-shape" d="M246 140c13-5 27 2 30 15 2 8-2 13 3 20 8 12 1 31-16 34-12 3-20-2-27-8-8-6-17-6-24-16-8-11-2-27 11-29 9-1 12 2 18-4 2-5 0-10 5-12z"/>
    <circle class="robot-guitar-hole" cx="242" cy="176" r="9"/>
    <path class="robot-guitar-strings" d="M232 183l-70-60M236 179l-70-60M240 175l-70-60"/>
    <rect class="robot-guitar-bridge" x="249" y="181" width="16" height="5" rx="2" transform="rotate(41 257 183)"/>`)}
  ${note(292, 112, 1.15, 1)}
  ${note(270, 84, 0.9, 2)}
</span>
<span class="robot-gesture-art robot-whistle" aria-hidden="true">
  ${note(204, 150, 1, 1)}
  ${note(226, 124, 0.8, 2)}
  ${note(250, 100, 0.65, 3)}
</span>`;

// The human look's two pictures come in only when that look is first chosen.
const PICTURES = '<span class="robot-human" aria-hidden="true"></span>';

const ANTENNA = `<span class="robot-antenna" aria-hidden="true"><span class="robot-antenna-tip"></span></span>`;

const OUTFITS = `<svg class="robot-outfit robot-flag" viewBox="0 0 48 64" aria-hidden="true" focusable="false">
  <rect class="robot-flag-pole" x="4" y="2" width="3.4" height="60" rx="1.7"/>
  <circle class="robot-flag-pole" cx="5.7" cy="3" r="3"/>
  <g>
    <path fill="#e11d2e" d="M7.4 6c9-3 16 3 25 1 5-1 9-3 12-4v15c-4 1-8 3-12 4-9 2-16-4-25-1z"/>
    <path fill="#fff" d="M7.4 21c9-3 16 3 25 1 4-1 8-3 12-4v15c-4 1-8 3-12 4-9 2-16-4-25-1z"/>
    <path fill="none" stroke="rgb(15 23 42 / 14%)" stroke-width="1" d="M7.4 6c9-3 16 3 25 1 5-1 9-3 12-4v30c-4 1-8 3-12 4-9 2-16-4-25-1z"/>
  </g>
</svg>
<svg class="robot-outfit robot-cap" viewBox="0 0 80 40" aria-hidden="true" focusable="false">
  <defs>
    <linearGradient id="robotCapVelvet" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#3a3f4f"/><stop offset="1" stop-color="#0b0d14"/>
    </linearGradient>
  </defs>
  <path fill="url(#robotCapVelvet)" d="M6 36V16C6 8 20 3 40 3s34 5 34 13v20c-9-3-21-4-34-4S15 33 6 36z"/>
  <path fill="none" stroke="#d4a73a" stroke-width="2.4" d="M7 29c9-3 20-4 33-4s24 1 33 4"/>
  <path fill="#fff" opacity=".12" d="M14 12c6-4 15-5 24-5-9 2-16 5-20 11z"/>
</svg>`;

// The studio microphone: grille head, ring, body and a weighted foot.
export const MICROPHONE = `<svg class="robot-mic-art" viewBox="0 0 48 112" aria-hidden="true" focusable="false">
  <defs>
    <linearGradient id="robotMicMetal" x1="0" y1="0" x2="1" y2="0">
      <stop offset="0" stop-color="#3b4660"/><stop offset=".45" stop-color="#8d9ab4"/><stop offset="1" stop-color="#2b344a"/>
    </linearGradient>
    <linearGradient id="robotMicBody" x1="0" y1="0" x2="1" y2="0">
      <stop offset="0" stop-color="#1c2436"/><stop offset=".5" stop-color="#46526c"/><stop offset="1" stop-color="#161d2c"/>
    </linearGradient>
    <pattern id="robotMicGrille" width="5" height="5" patternUnits="userSpaceOnUse">
      <path d="M0 2.5h5M2.5 0v5" stroke="#1e2638" stroke-width="1.1"/>
    </pattern>
  </defs>
  <rect x="8" y="4" width="32" height="42" rx="16" fill="url(#robotMicMetal)"/>
  <rect x="8" y="4" width="32" height="42" rx="16" fill="url(#robotMicGrille)" opacity=".55"/>
  <rect x="11" y="8" width="9" height="30" rx="4.5" fill="#fff" opacity=".18"/>
  <rect class="robot-mic-ring" x="7" y="42" width="34" height="7" rx="3.5"/>
  <path fill="url(#robotMicBody)" d="M12 49h24l-3 24H15z"/>
  <circle class="robot-mic-led" cx="24" cy="58" r="2.4"/>
  <g class="robot-mic-stand">
    <rect x="22" y="73" width="4" height="27" rx="2" fill="url(#robotMicMetal)"/>
    <path fill="url(#robotMicBody)" d="M7 108c0-6 7-9 17-9s17 3 17 9z"/>
    <rect class="robot-mic-foot" x="5" y="106" width="38" height="5" rx="2.5"/>
  </g>
</svg>`;

const EXPAND_ICON = `<svg class="icon" viewBox="0 0 24 24" aria-hidden="true" focusable="false"><path d="M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5"/></svg>`;

const CLOSE_ICON = `<svg class="icon" viewBox="0 0 24 24" aria-hidden="true" focusable="false"><path d="M6 6l12 12M18 6L6 18"/></svg>`;

// Fills the static skeleton of the character region with its drawings.
export function drawRobotArt(companion) {
  const stage = companion.querySelector('.robot-stage');
  stage.querySelector('.robot-housing')?.insertAdjacentHTML('beforebegin', ANTENNA);
  stage.querySelector('.robot-housing')?.insertAdjacentHTML('afterbegin', OUTFITS);
  const face = stage.querySelector('.robot-face');
  face.insertAdjacentHTML('afterbegin', `${FACE}${PICTURES}${STEAM}${GESTURES}<span class="robot-activity" data-pet-slot></span>`);
  companion.querySelector('.robot-mic')?.insertAdjacentHTML('afterbegin', MICROPHONE);
  companion.querySelector('.robot-fullscreen-button')?.insertAdjacentHTML('afterbegin', EXPAND_ICON);
  stage.querySelector('.robot-exit')?.insertAdjacentHTML('afterbegin', CLOSE_ICON);
}
