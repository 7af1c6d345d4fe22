// The short date form used for drafts, reminders and the assistant's context:
// short weekday, day, short month, hour and minute in the chosen zone.
import { formatTime } from './time-zone.js';

export const SHORT_DATE = Object.freeze({ weekday: 'short', day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });

export function shortDate(instant) {
  return formatTime(instant, SHORT_DATE);
}
