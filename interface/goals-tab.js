// The goals tab: the goals of one month (its monthly goals and the yearly goals
// of its year) with their overall progress, the filter, ticking steps, marking
// a goal reached or open again, and the editors. It registers itself in the
// workspace tab registry and draws only while shown; the details dialog
// follows every render while it is open.
import { editedItem, mutateItem } from './db.js';
import { number } from './formats.js';
import { GOAL_TEXT, goalCardMarkup, progressRingMarkup } from './goal-cards.js';
import { createGoalDetails } from './goal-details.js';
import { GOAL_EDITOR_TEXT, createGoalEditor } from './goal-editor.js';
import { GOAL_FILTERS, passesGoalFilter, reachedToggled, stepMarked } from './goal-rules.js';
import { monthChoice } from './month-picker.js';
import { createPanelWriter } from './panel-writer.js';
import { dateKey, goalPercent, goalSummary, isChecklistGoal } from './summary.js';
import { animateViewChange, emptyState } from './ui.js';

const TEXT = Object.freeze({
  stepFailed: 'Langkah belum tersimpan. Coba lagi.',
  progressFailed: 'Progres belum tersimpan. Coba lagi.',
});

// `tabs` is the workspace tab registry, `openForm` the shared form dialog.
export function initializeGoalsTab({ tabs, openForm, refresh, notify, doc = document }) {
  const $ = (id) => doc.getElementById(id);
  const panel = $('panel-goals');
  const state = { items: [], goalFilter: 'all', goalDetailsId: null };
  const { write, setText, pressOnly } = createPanelWriter(doc);
  const monthControl = monthChoice($('goalMonth'), { onChange: () => renderGoals() });
  const shownMonth = monthControl.shown;

  const goalOf = (id) => state.items.find((item) => item.id === id && item.kind === 'goal') ?? null;

  // --- rendering -----------------------------------------------------------------

  function renderGoals() {
    if (!panel) return;
    const summary = goalSummary(state.items, shownMonth());
    const total = summary.goals.length;
    setText('activeGoalCount', number(summary.active));
    setText('completedGoalCount', number(summary.complete));
    setText('goalSummaryText', total > 0 ? GOAL_TEXT.summary(summary.complete, total) : '');
    const ring = $('goalProgressRing');
    if (ring) {
      write(ring, progressRingMarkup(summary.percent));
      ring.setAttribute('aria-label', GOAL_TEXT.overall(summary.percent));
    }
    panel.dataset.empty = String(total === 0);
    pressOnly($('goalFilters'), 'data-filter', state.goalFilter);
    const today = dateKey();
    const now = Date.now();
    const cards = summary.goals.filter((goal) => passesGoalFilter(goal, state.goalFilter))
      .map((goal) => goalCardMarkup(goal, { today, now }));
    write($('goalList'), cards.length > 0 ? cards.join('')
      : emptyState('target', total > 0 ? GOAL_TEXT.noneInFilter : GOAL_TEXT.none));
  }

  function renderIfShown() {
    if (panel && !panel.hidden) renderGoals();
  }

  // --- actions -------------------------------------------------------------------

  const editor = createGoalEditor({
    openForm,
    refresh,
    notify,
    revealItem: (item) => tabs.revealItem(item),
    getItems: () => state.items,
    shownMonth,
    doc,
  });

  const details = createGoalDetails({
    onEdit: (goal) => editor.editGoal(goal),
    onStep: (button) => tickStep(button),
    onClose: () => {
      state.goalDetailsId = null;
    },
    doc,
  });

  // After a refresh the buttons are new: focus goes to the one `find` picks in `scope`.
  function refocus(scope, find) {
    const button = [...(scope?.querySelectorAll('button') ?? [])].find(find);
    button?.focus({ preventScroll: true });
  }

  async function tickStep(button) {
    if (button.disabled) return;
    const { goalId, goalStep: stepId } = button.dataset;
    const done = button.getAttribute('aria-checked') !== 'true';
    const scope = details.element?.contains(button) ? details.element : panel;
    button.disabled = true;
    let saved = null;
    try {
      saved = await mutateItem(goalId, (stored) => {
        const fields = stepMarked(stored, stepId, done);
        return fields ? editedItem(stored, fields) : null;
      });
    } catch {
      saved = null;
    }
    if (!saved) {
      button.disabled = false;
      notify(TEXT.stepFailed);
      return;
    }
    await refresh().catch(() => {});
    refocus(scope, (candidate) => candidate.dataset.goalId === goalId && candidate.dataset.goalStep === stepId);
  }

  async function toggleReached(button) {
    if (button.disabled) return;
    const id = button.dataset.goalReached;
    const reach = button.getAttribute('aria-checked') !== 'true';
    button.disabled = true;
    let saved = null;
    // A goal already as the user wants it (changed on another device) is left as it is.
    let already = false;
    try {
      saved = await mutateItem(id, (stored) => {
        already = (goalPercent(stored) === 100) === reach;
        return already ? null : editedItem(stored, reachedToggled(stored));
      });
    } catch {
      saved = null;
    }
    if (!saved && !already) {
      button.disabled = false;
      notify(TEXT.progressFailed);
      return;
    }
    await refresh().catch(() => {});
    notify(GOAL_EDITOR_TEXT.progressSaved);
    refocus(panel, (candidate) => candidate.dataset.goalReached === id);
  }

  function openDetails(goal) {
    state.goalDetailsId = goal.id;
    details.open(goal);
  }

  function onClick(event) {
    const target = event.target;
    const step = target.closest('[data-goal-step]');
    if (step) {
      tickStep(step);
      return;
    }
    const filter = target.closest('#goalFilters [data-filter]');
    if (filter) {
      const next = filter.dataset.filter;
      if (!GOAL_FILTERS.includes(next) || next === state.goalFilter) return;
      state.goalFilter = next;
      renderGoals();
      animateViewChange($('goalList'));
      return;
    }
    const reached = target.closest('[data-goal-reached]');
    if (reached) {
      toggleReached(reached);
      return;
    }
    const withGoal = (attribute, run) => {
      const button = target.closest(`[${attribute}]`);
      const goal = button ? goalOf(button.getAttribute(attribute)) : null;
      if (goal) run(goal);
      return Boolean(button);
    };
    if (withGoal('data-goal-progress', editor.updateProgress)) return;
    if (withGoal('data-goal-edit', editor.editGoal)) return;
    if (withGoal('data-goal-details', openDetails)) return;
    if (target.closest('#addGoal')) editor.editGoal();
  }

  function reveal(item) {
    state.goalFilter = 'all';
    monthControl.show(item.month);
    // A hidden tab draws when the registry selects it next.
    renderIfShown();
  }

  panel?.addEventListener('click', onClick);

  tabs.register({
    name: 'goals',
    kinds: ['goal'],
    render(items) {
      state.items = items;
      renderIfShown();
      if (state.goalDetailsId) {
        const goal = goalOf(state.goalDetailsId);
        details.update(goal && isChecklistGoal(goal) ? goal : null);
      }
    },
    reveal,
    shown() {
      monthControl.refreshLabel();
      renderGoals();
    },
  });

  return editor;
}
