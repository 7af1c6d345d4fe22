// What happens to one sentence from the command line: the first step that
// takes it ends the pipeline. Steps that belong to modules still to come
// (alarm stop, connected actions) join in their fixed place below.
import { isConversation } from './conversation-rules.js';
import { isSavable } from './draft-flow.js';
import { formatIdr } from './formats.js';
import { isLocked } from './lock-state.js';
import { parseCommand } from './parser.js';
import { SCHEDULE_KIND } from './schedule-item.js';
import { toInstant, wallNow } from './time-zone.js';

const CORRECTION = /^(?:eh\s+)?(?:maaf(?:\s+maaf)*|ralat|maksudnya)\b/i;
const DISMISS = /^(?:batal|sudah|tidak jadi|lewati)[.!]?$/i;
const ANSWER_LEAD = /^(?:tentang|untuk|dengan|sama)\s+/i;
const DAYPART_END = / (?:pagi|siang|sore|malam)$/;
const DURATION = /selama\s+(\d+)\s*(jam|menit)/i;
const BARE_FINANCE = /^(?:pengeluaran|pemasukan)[.!]?$/i;
const ALARM_STOP = /^(?:hentikan|matikan|stop)(?:\s+alarm)?[.!]?$/i;
const TIME_FIELDS = ['eventAt', 'remindAt', 'ringAt', 'occurredAt'];
const MAX_DURATION_MINUTES = 1440;

export const PIPELINE_TEXT = Object.freeze({
  alarmCorrected: 'Jam alarm sudah diperbarui. Periksa lalu tekan Simpan.',
  correctionIgnored: 'Koreksi belum mengubah apa pun. Sebutkan alarm dan jamnya secara lengkap, atau periksa draf sebelum menyimpan.',
  clarificationDropped: 'Baik, jadwal itu belum disimpan.',
  clarified: 'Oke, detail meeting sudah ditambahkan. Periksa jadwalnya lalu tekan Simpan.',
  alarmProblem: 'Aku belum bisa memasang alarmnya. ',
  alarmStopped: 'Alarm sudah dihentikan.',
});

// "selama 2 jam" in the sentence as typed; null when it gives no length.
export function durationMinutes(command) {
  const match = DURATION.exec(command);
  if (!match) return null;
  const minutes = Number(match[1]) * (match[2].toLowerCase() === 'jam' ? 60 : 1);
  return Math.min(MAX_DURATION_MINUTES, Math.max(1, minutes));
}

// The parser works on wall-clock dates; items hold true instants. Every draft the
// command line makes passes here once, before it is shown.
export function toInstants(draft) {
  for (const field of TIME_FIELDS) {
    if (typeof draft[field] !== 'string' || !draft[field]) continue;
    const instant = toInstant(new Date(draft[field]));
    if (!Number.isNaN(instant.getTime())) draft[field] = instant.toISOString();
  }
  return draft;
}

function describe(draft) {
  switch (draft.type) {
    case SCHEDULE_KIND: return `jadwal ${draft.title}`;
    case 'goal': return `target ${draft.title}`;
    case 'alarm': return `alarm ${draft.title}`;
    case 'income': return `pemasukan ${formatIdr(draft.amountIdr)}`;
    default: return `pengeluaran ${formatIdr(draft.amountIdr)}`;
  }
}

// `alarmManager` (active, dismiss) arrives once the alarms have started; `attachments` is the
// chat attachments' handle: a sentence about an attached file is theirs.
export function createCommandPipeline({ assistant, drafts, alarmManager = () => null, attachments }) {
  const say = (text, command) => assistant.reply(text, command);

  function correct(command, trimmed) {
    const active = drafts.activeDraft;
    if (active?.type === 'alarm') {
      const draft = parseCommand(`${active.sourceText} ${trimmed}`, wallNow());
      if (draft.type === 'alarm' && draft.ringAt) {
        drafts.showDraft(toInstants(draft));
        say(PIPELINE_TEXT.alarmCorrected, command);
        return;
      }
    }
    say(PIPELINE_TEXT.correctionIgnored, command);
  }

  function clarify(pending, command, trimmed) {
    if (DISMISS.test(trimmed)) {
      say(PIPELINE_TEXT.clarificationDropped, command);
      return;
    }
    const held = pending.draft;
    const answer = trimmed.replace(ANSWER_LEAD, '');
    const draft = {
      ...held,
      title: String(held.title ?? '').replace(DAYPART_END, ''),
      subtitle: answer,
      sourceText: `${pending.command}; ${trimmed}`,
      clarification: '',
      issues: (held.issues ?? []).filter((issue) => !issue.toLowerCase().includes('meeting')),
    };
    drafts.showDraft(draft);
    say(PIPELINE_TEXT.clarified, command);
  }

  // Every source of commands (the command line, speech, the companion, the
  // host's popup, a shared file) comes through here: behind a lock nothing is
  // processed, stored or answered.
  async function processCommand(command) {
    if (isLocked()) return;
    const text = String(command ?? '');
    const trimmed = text.trim();
    assistant.stop();

    if (CORRECTION.test(trimmed)) {
      correct(text, trimmed);
      return;
    }

    const pending = drafts.takeClarification();
    if (pending) {
      clarify(pending, text, trimmed);
      return;
    }

    const alarms = alarmManager();
    if (alarms?.active && ALARM_STOP.test(trimmed)) {
      await alarms.dismiss();
      say(PIPELINE_TEXT.alarmStopped, text);
      return;
    }

    if (await attachments.handleCommand(text)) return;

    if (isConversation(trimmed)) {
      drafts.clear();
      await assistant.ask(trimmed);
      return;
    }

    const draft = parseCommand(text, wallNow());
    if (draft.type === SCHEDULE_KIND) draft.durationMinutes = durationMinutes(text);
    toInstants(draft);

    if (draft.type === SCHEDULE_KIND && draft.clarification) {
      drafts.holdClarification(draft, trimmed);
      say(draft.clarification, text);
      return;
    }

    if (!isSavable(draft)) {
      drafts.clear();
      if (BARE_FINANCE.test(trimmed)) {
        say(`Sebutkan nominal dan keterangannya, misalnya “${trimmed} kopi 25 ribu”.`, text);
      } else {
        await assistant.ask(trimmed);
      }
      return;
    }

    drafts.showDraft(draft);
    if (draft.type === 'alarm' && draft.issues.length > 0) {
      say(PIPELINE_TEXT.alarmProblem + draft.issues.join(' '), text);
      return;
    }
    say(`Aku siapkan ${describe(draft)}. Tekan Simpan jika sudah sesuai.`, text);
  }

  return processCommand;
}
