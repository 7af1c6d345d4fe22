// Time cues for the character: what it is doing at this hour of the device's
// day (working, eating, sleeping) and the outfit for 17 August and Ramadan.

export const TIME_CUE_PERIOD_MS = 60_000;

const MEAL_HOURS = new Set([7, 12, 18]);
const RAMADAN_MONTH = 9;

export function activityAt(hour) {
  if (hour < 6 || hour >= 22) return 'sleep';
  if (MEAL_HOURS.has(hour)) return 'meal';
  if (hour >= 9 && hour <= 16) return 'work';
  return 'rest';
}

let islamicMonthFormat;

// The month of the device's Umm al-Qura calendar, or null where the engine
// lacks that calendar (it would quietly answer the Gregorian month instead).
function islamicMonth(date) {
  if (islamicMonthFormat === undefined) {
    islamicMonthFormat = null;
    try {
      const format = new Intl.DateTimeFormat('en-u-ca-islamic-umalqura', { month: 'numeric' });
      if (format.resolvedOptions().calendar === 'islamic-umalqura') islamicMonthFormat = format;
    } catch {
      // No calendar data at all: no Ramadan outfit.
    }
  }
  if (!islamicMonthFormat) return null;
  const month = Number.parseInt(islamicMonthFormat.format(date), 10);
  return Number.isInteger(month) ? month : null;
}

function outfitOn(date) {
  if (date.getMonth() === 7 && date.getDate() === 17) return 'independence';
  return islamicMonth(date) === RAMADAN_MONTH ? 'ramadan' : null;
}

export function petContext(date = new Date()) {
  return { activity: activityAt(date.getHours()), outfit: outfitOn(date) };
}

const STATE_ACTIVITY = { thinking: 'work', preparing: 'work', listening: 'rest', speaking: 'rest' };

// Drawings for the activity slot. What moves is an HTML box (transform and
// opacity only), so it runs on the compositor.
const ACTIVITY_ART = {
  work: `<svg class="pet-prop-art" viewBox="0 0 64 40" aria-hidden="true">
    <rect x="4" y="20" width="56" height="16" rx="4" class="pet-prop"/>
    <rect x="10" y="24" width="8" height="4" rx="1.5" class="pet-key"/>
    <rect x="21" y="24" width="8" height="4" rx="1.5" class="pet-key"/>
    <rect x="32" y="24" width="8" height="4" rx="1.5" class="pet-key"/>
    <rect x="43" y="24" width="11" height="4" rx="1.5" class="pet-key"/>
    <rect x="16" y="30" width="32" height="3" rx="1.5" class="pet-key"/>
  </svg><span class="pet-typing"></span><span class="pet-cursor"></span>`,
  meal: `<svg class="pet-prop-art" viewBox="0 0 64 40" aria-hidden="true">
    <path d="M8 20h48c0 10-10 17-24 17S8 30 8 20z" class="pet-prop"/>
    <path d="M14 20c2-5 8-8 18-8s16 3 18 8" class="pet-food"/>
  </svg><span class="pet-spoon"><svg viewBox="0 0 64 40" aria-hidden="true"><ellipse cx="47" cy="8" rx="5" ry="3.4"/><rect x="44" y="9" width="3" height="16" rx="1.5" transform="rotate(-28 45 9)"/></svg></span>`,
  sleep: '<span class="pet-z pet-z1">Z</span><span class="pet-z pet-z2">z</span><span class="pet-z pet-z3">z</span>',
};

// Writes the cues for `date` onto the element: `data-pet-activity`,
// `data-pet-outfit` and the drawing in its activity slot. The element's
// `data-state` shapes the activity; a `data-character` other than the robot
// (the desktop companion in its human look) keeps it plain.
export function applyPetContext(element, date = new Date()) {
  const { activity: hourActivity, outfit } = petContext(date);
  const plain = element.dataset.character !== undefined && element.dataset.character !== 'pilvo';
  const activity = plain ? 'rest' : (STATE_ACTIVITY[element.dataset.state] ?? hourActivity);
  const shownOutfit = plain ? null : outfit;
  if (element.dataset.petActivity !== activity) {
    element.dataset.petActivity = activity;
    const slot = element.querySelector('[data-pet-slot]');
    if (slot) slot.innerHTML = ACTIVITY_ART[activity] ?? '';
  }
  if (shownOutfit) element.dataset.petOutfit = shownOutfit;
  else delete element.dataset.petOutfit;
  return { activity, outfit: shownOutfit };
}
