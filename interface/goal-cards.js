// What the goals tab shows of its goals: the overall ring, one card per goal
// (a checklist or a number to reach) and the steps of a checklist. Every
// stored text goes through escapeHtml; figures come from goalProgress.
import { deadlineMarkup, goalWindow } from './deadline.js';
import { number, shortDayLabel } from './formats.js';
import { DEFAULT_CATEGORY, isLateGoal } from './goal-rules.js';
import { goalPercent, goalProgress, isChecklistGoal } from './summary.js';
import { escapeHtml, icon } from './ui.js';

export const GOAL_TEXT = Object.freeze({
  yearly: 'Tahunan',
  monthly: 'Bulanan',
  reached: 'Tercapai',
  late: 'Lewat tenggat',
  running: 'Berjalan',
  stepsDone: (done, total) => `${done} dari ${total} langkah selesai`,
  seeAll: 'Lihat semua',
  edit: 'Ubah',
  markReached: (title) => `Tandai target ${title} selesai`,
  target: 'Target ',
  achieved: 'Pencapaian · ',
  cheerDone: 'Satu rencana jadi nyata.',
  cheerOpen: 'Sedikit demi sedikit, tetap bergerak.',
  updateProgress: 'Perbarui progres',
  progressOf: (title) => `Progres ${title}`,
  overall: (percent) => `Progres keseluruhan ${percent}%`,
  summary: (complete, total) => `${complete} dari ${total} target sudah tercapai.`,
  noneInFilter: 'Tidak ada target pada filter ini.',
  none: 'Belum ada target.',
});

const RING_RADIUS = 42;

// The overall ring: a track and an arc of path length 100 drawn to `percent`.
export function progressRingMarkup(percent) {
  return '<svg class="goal-ring-chart" viewBox="0 0 100 100" aria-hidden="true" focusable="false">'
    + `<circle class="goal-ring-track" cx="50" cy="50" r="${RING_RADIUS}" stroke-width="7" fill="none"></circle>`
    + `<circle class="goal-ring-arc" cx="50" cy="50" r="${RING_RADIUS}" stroke-width="7" fill="none" pathLength="100"`
    + ` stroke-dasharray="${percent} 100" stroke-linecap="round" transform="rotate(-90 50 50)"></circle>`
    + `</svg><strong class="goal-ring-figure">${percent}%</strong>`;
}

const wholePercent = (goal) => Math.round(goalPercent(goal));

function progressBar(goal, title) {
  const percent = wholePercent(goal);
  return '<div class="goal-progress">'
    + `<progress class="breakdown-bar goal-bar" max="100" value="${percent}" aria-label="${escapeHtml(GOAL_TEXT.progressOf(title))}"></progress>`
    + `<span class="goal-percent">${percent}%</span></div>`;
}

// One step of a checklist as a check button; `goalId` names the goal it belongs to.
function stepMarkup(step, goalId) {
  const done = step?.done === true;
  return `<li><button type="button" class="goal-step" role="checkbox" aria-checked="${done}"`
    + ` data-goal-id="${escapeHtml(goalId)}" data-goal-step="${escapeHtml(step?.id ?? '')}">`
    + `<span class="goal-step-box" aria-hidden="true">${icon('check')}</span>`
    + `<span class="goal-step-title">${escapeHtml(step?.title ?? '')}</span></button></li>`;
}

function stepsMarkup(goal, limit = Infinity) {
  return `<ul class="goal-steps">${goal.steps.slice(0, limit).map((step) => stepMarkup(step, goal.id)).join('')}</ul>`;
}

const periodText = (goal) => (goal.period === 'year' ? GOAL_TEXT.yearly : GOAL_TEXT.monthly);

// "2 dari 3 langkah selesai", then " · Tercapai" or " · Lewat tenggat".
function stepsLine(goal, today) {
  const { current, target } = goalProgress(goal);
  const state = goalPercent(goal) === 100 ? ` · ${GOAL_TEXT.reached}` : isLateGoal(goal, today) ? ` · ${GOAL_TEXT.late}` : '';
  return GOAL_TEXT.stepsDone(current, target) + state;
}

function checklistCard(goal, today) {
  const title = goal.title ?? '';
  const complete = goalPercent(goal) === 100;
  const more = goal.steps.length > 2 ? ` (${goal.steps.length})` : '';
  return `<article class="goal-card goal-checklist${complete ? ' is-complete' : ''}" data-goal-card="${escapeHtml(goal.id)}">`
    + '<header class="goal-card-header">'
    + `<h4 class="goal-title">${escapeHtml(title)}</h4>`
    + `<span class="goal-badge${complete ? ' goal-badge-done' : ''}">${periodText(goal)}</span>`
    + '</header>'
    + `<p class="goal-meta">${escapeHtml(stepsLine(goal, today))}</p>`
    + progressBar(goal, title)
    + stepsMarkup(goal, 2)
    + '<footer class="goal-card-actions">'
    + `<button type="button" class="text-button" data-goal-details="${escapeHtml(goal.id)}">${GOAL_TEXT.seeAll}${more}</button>`
    + `<button type="button" class="text-button" data-goal-edit="${escapeHtml(goal.id)}">${GOAL_TEXT.edit}</button>`
    + '</footer></article>';
}

function numericCard(goal, today, now) {
  const title = goal.title ?? '';
  const complete = goalPercent(goal) === 100;
  const late = !complete && isLateGoal(goal, today);
  const { current, target, unit } = goalProgress(goal);
  const [badge, badgeClass] = complete ? [GOAL_TEXT.reached, ' goal-badge-done']
    : late ? [GOAL_TEXT.late, ' goal-badge-late'] : [GOAL_TEXT.running, ''];
  const due = shortDayLabel(goal.dueDate);
  const meta = [goal.category || DEFAULT_CATEGORY, due ? GOAL_TEXT.target + due : ''].filter(Boolean).join(' · ');
  const figure = `${GOAL_TEXT.achieved}${number(current)} / ${number(target)}${unit ? ` ${unit}` : ''}`;
  return `<article class="goal-card goal-numeric${complete ? ' is-complete' : ''}" data-goal-card="${escapeHtml(goal.id)}">`
    + '<div class="goal-card-top">'
    + `<button type="button" class="check-box goal-reached" role="checkbox" aria-checked="${complete}"`
    + ` aria-label="${escapeHtml(GOAL_TEXT.markReached(title))}" data-goal-reached="${escapeHtml(goal.id)}">${icon('check')}</button>`
    + '<div class="goal-heading"><div class="goal-card-header">'
    + `<h4 class="goal-title">${escapeHtml(title)}</h4><span class="goal-badge${badgeClass}">${badge}</span></div>`
    + `<p class="goal-meta">${escapeHtml(meta)}</p></div></div>`
    + `<p class="goal-figure"><span>${escapeHtml(figure)}</span><strong>${wholePercent(goal)}%</strong></p>`
    + progressBar(goal, title)
    + deadlineMarkup(goalWindow(goal), { completed: complete, now })
    + '<footer class="goal-card-footer">'
    + `<p class="goal-cheer">${complete ? GOAL_TEXT.cheerDone : GOAL_TEXT.cheerOpen}</p>`
    + '<div class="goal-card-actions">'
    + `<button type="button" class="text-button" data-goal-progress="${escapeHtml(goal.id)}">${GOAL_TEXT.updateProgress}</button>`
    + `<button type="button" class="text-button" data-goal-edit="${escapeHtml(goal.id)}">${GOAL_TEXT.edit}</button>`
    + '</div></footer></article>';
}

// A goal's card; `today` is a date key, `now` the instant its countdown is drawn at.
export function goalCardMarkup(goal, { today, now = Date.now() }) {
  return isChecklistGoal(goal) ? checklistCard(goal, today) : numericCard(goal, today, now);
}

// The body of the details dialog: the progress bar and every step.
export function goalDetailsMarkup(goal) {
  return progressBar(goal, goal.title ?? '') + stepsMarkup(goal);
}

export function goalDetailsSubtitle(goal) {
  const { current, target } = goalProgress(goal);
  return `Target ${goal.period === 'year' ? 'tahunan' : 'bulanan'} · ${GOAL_TEXT.stepsDone(current, target)}`;
}
