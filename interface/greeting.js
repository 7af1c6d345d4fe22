// The greeting above the conversation, by the wall-clock hour of the chosen zone.
import { wallNow } from './time-zone.js';

const DAYPARTS = ['pagi', 'siang', 'sore', 'malam'];

// The same boundaries as the time-of-day scenes: night until 5, morning until
// 11, midday until 15, afternoon until 19.
export function greetingFor(hour) {
  if (hour >= 5 && hour < 11) return 'Selamat pagi';
  if (hour >= 11 && hour < 15) return 'Selamat siang';
  if (hour >= 15 && hour < 19) return 'Selamat sore';
  return 'Selamat malam';
}

export function configureGreeting(heroTitle, root = document.documentElement) {
  if (!heroTitle) return;
  if (root.dataset.theme === 'atelier') {
    const daypart = DAYPARTS.includes(root.dataset.daypart) ? root.dataset.daypart : 'pagi';
    heroTitle.textContent = `Selamat ${daypart}`;
    return;
  }
  heroTitle.textContent = greetingFor(wallNow().getHours());
}
