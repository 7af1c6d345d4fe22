// What the schedule tab shows of its schedules: the agenda of one day, the
// details of one occurrence, and the past days that hold schedules.
import { attachmentLinks } from './attachments.js';
import { dayStart, deadlineMarkup, displayWindowOnDay, occurrencesOnDay } from './deadline.js';
import { isSchedule } from './schedule-item.js';
import { isScheduleDone } from './schedule-state.js';
import { dateKey, monthlyOccurrenceKey, shiftMonthKey } from './summary.js';
import { formatTime, instantOf, wallNow } from './time-zone.js';
import { escapeHtml, icon, iconAction } from './ui.js';

export const AGENDA_TEXT = Object.freeze({
  doneGroup: 'Selesai',
  monthly: 'Bulanan',
  markDone: 'Tandai selesai ',
  openShopping: 'Buka belanja',
  details: 'Rincian ',
  everyMonth: 'Setiap bulan',
  once: 'Satu kali',
});

const FULL_OCCURRENCE = Object.freeze({ dateStyle: 'full', timeStyle: 'short' });

const isMonthly = (item) => item.recurrence?.type === 'monthly';

function agendaRow(occurrence, key, dayItems, cache) {
  const done = isScheduleDone(occurrence);
  const title = occurrence.title ?? '';
  const shopping = Boolean(occurrence.shoppingPlanId);
  const checkLabel = (shopping ? `${AGENDA_TEXT.openShopping} ` : AGENDA_TEXT.markDone) + title;
  const ids = `data-id="${escapeHtml(occurrence.id)}" data-occurrence="${escapeHtml(occurrence.eventAt)}"`;
  const window = displayWindowOnDay(occurrence, key, dayItems, cache);
  const ownIcon = occurrence.icon && occurrence.icon !== 'calendar'
    ? `<span class="agenda-icon">${icon(occurrence.icon)}</span>` : '';
  return `<article class="agenda-row${done ? ' is-complete' : ''}" ${ids}>`
    + `<button type="button" class="check-box" role="checkbox" aria-checked="${done}" aria-label="${escapeHtml(checkLabel)}"`
    + ` data-action="toggle" ${ids}>${icon('check')}</button>`
    + '<div class="agenda-main">'
    + '<div class="agenda-meta">'
    + `<time class="agenda-time" datetime="${escapeHtml(occurrence.eventAt)}">${escapeHtml(formatTime(occurrence.eventAt))}</time>`
    + `<span class="badge">${isMonthly(occurrence) ? AGENDA_TEXT.monthly : ''}</span>`
    + '</div>'
    + `<p class="agenda-title">${ownIcon}<span>${escapeHtml(title)}</span></p>`
    + (occurrence.subtitle ? `<p class="agenda-subtitle">${escapeHtml(occurrence.subtitle)}</p>` : '')
    + deadlineMarkup(window, { title: 'Batas selesai', completed: done })
    + '</div>'
    + iconAction('eye', AGENDA_TEXT.details + title, `data-action="details" ${ids}`)
    + '</article>';
}

// The agenda of day `key`: open rows first, done ones in a collapsed group, or
// `emptyText` when the day has none. `cache` lives for one render.
export function agendaMarkup(items, key, emptyText, cache) {
  const occurrences = occurrencesOnDay(items, key, cache);
  const open = occurrences.filter((occurrence) => !isScheduleDone(occurrence));
  const done = occurrences.filter((occurrence) => isScheduleDone(occurrence));
  if (open.length === 0 && done.length === 0) return `<p class="agenda-empty">${escapeHtml(emptyText)}</p>`;
  const rows = open.map((occurrence) => agendaRow(occurrence, key, occurrences, cache)).join('');
  const group = done.length === 0 ? ''
    : `<details class="agenda-done"><summary>${AGENDA_TEXT.doneGroup} (${done.length})</summary>`
      + `${done.map((occurrence) => agendaRow(occurrence, key, occurrences, cache)).join('')}</details>`;
  return rows + group;
}

// A document line that is an http(s) address becomes a link opened apart from this page.
function documentLine(line) {
  let url = null;
  try {
    url = new URL(line);
  } catch {
    url = null;
  }
  if (url && (url.protocol === 'http:' || url.protocol === 'https:')) {
    return `<li><a href="${escapeHtml(url.href)}" target="_blank" rel="noopener noreferrer">${escapeHtml(line)}</a></li>`;
  }
  return `<li>${escapeHtml(line)}</li>`;
}

// The body of the details dialog of one occurrence.
export function detailsMarkup(occurrence) {
  const documents = Array.isArray(occurrence.documents) ? occurrence.documents.filter((line) => typeof line === 'string' && line) : [];
  return '<dl class="detail-summary">'
    + `<div><dt>Jadwal</dt><dd>${escapeHtml(formatTime(occurrence.eventAt, FULL_OCCURRENCE))}</dd></div>`
    + `<div><dt>Pengulangan</dt><dd>${isMonthly(occurrence) ? AGENDA_TEXT.everyMonth : AGENDA_TEXT.once}</dd></div>`
    + '</dl>'
    + (occurrence.details ? `<section class="detail-section"><h3>Keterangan</h3><p>${escapeHtml(occurrence.details)}</p></section>` : '')
    + attachmentLinks(occurrence.attachments)
    + (documents.length ? `<section class="detail-section"><h3>Dokumen</h3><ul class="document-list">${documents.map(documentLine).join('')}</ul></section>` : '');
}

// Date keys before `today` that hold a schedule, ascending: each schedule's own
// day, and each monthly schedule's most recent past occurrence (this month or
// last month) on which it actually occurs.
export function pastDates(items, today = dateKey()) {
  const days = new Set();
  const cache = new Map();
  const from = dayStart(today, cache);
  const thisMonth = today.slice(0, 7);
  for (const item of items) {
    if (!isSchedule(item)) continue;
    const start = instantOf(item.eventAt);
    if (!Number.isNaN(start) && start < from) days.add(dateKey(wallNow(new Date(start))));
    if (!isMonthly(item)) continue;
    for (const month of [thisMonth, shiftMonthKey(thisMonth, -1)]) {
      const key = monthlyOccurrenceKey(item.recurrence.day, month);
      if (!key || key >= today) continue;
      if (occurrencesOnDay([item], key, cache).length > 0) {
        days.add(key);
        break;
      }
    }
  }
  return [...days].filter(Boolean).sort();
}
