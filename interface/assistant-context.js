// The data context sent with a question: a JSON text with Indonesian keys that
// the cloud assistant (and the local answers) read. Only what the question is
// about is included, so a greeting does not ship the whole agenda.
import { accountsWithBalances } from './account-model.js';
import { addDays, dateKey, financeSummary, goalProgress, goalSummary, monthKey, remindersForDay } from './summary.js';
import { shortDate } from './short-date.js';
import { wallNow } from './time-zone.js';

const SCHEDULE_WORDS = /jadwal|agenda|kegiatan|besok|hari ini|rencana|ringkasan/i;
const MONEY_WORDS = /uang|saldo|keuangan|pengeluaran|pemasukan|belanja|ringkasan/i;
const GOAL_WORDS = /target|kpi|progres|rencana|ringkasan/i;
const ALARM_WORDS = /alarm|bangun|panggil|ringkasan/i;
const LISTED = 15;

function scheduleEntry(item) {
  return {
    judul: item.title ?? '',
    subKegiatan: item.subtitle || '',
    detail: item.details || '',
    dokumen: Array.isArray(item.documents) ? item.documents.slice(0, 10) : [],
    waktu: shortDate(item.eventAt),
  };
}

// A checklist goal reports its steps as stored now, not the counts saved beside them.
function goalEntry(goal) {
  const { current, target, unit } = goalProgress(goal);
  return {
    judul: goal.title ?? '',
    target,
    progres: current,
    satuan: unit,
    tenggat: goal.dueDate ?? '',
  };
}

function alarmEntry(item) {
  return {
    judul: item.title ?? '',
    waktu: shortDate(item.ringAt),
    pengulangan: item.recurrence ? 'setiap hari' : 'sekali',
  };
}

export function buildContext(message, items, now = new Date()) {
  const text = typeof message === 'string' ? message : '';
  const records = Array.isArray(items) ? items : [];
  const wall = wallNow(now);
  const context = { waktuLokal: wall.toString() };

  if (SCHEDULE_WORDS.test(text)) {
    context.jadwalHariIni = remindersForDay(records, dateKey(wall)).slice(0, LISTED).map(scheduleEntry);
    context.jadwalBesok = remindersForDay(records, dateKey(addDays(wall, 1))).slice(0, LISTED).map(scheduleEntry);
  }

  if (MONEY_WORDS.test(text)) {
    const month = monthKey(wall);
    const report = financeSummary(records, month, wall);
    context.keuanganBulanIni = { bulan: month, pemasukan: report.income, pengeluaran: report.expense, sisaBulan: report.balance };
    // One pass over the items for all the accounts' balances.
    context.rekening = accountsWithBalances(records).map(({ account, balance }) => ({ nama: account.name ?? '', saldo: balance }));
  }

  if (GOAL_WORDS.test(text)) {
    context.targetBulanIni = goalSummary(records, monthKey(wall)).goals.slice(0, LISTED).map(goalEntry);
  }

  if (ALARM_WORDS.test(text)) {
    context.alarm = records
      .filter((item) => item?.kind === 'alarm' && item.enabled === true)
      .slice(0, LISTED)
      .map(alarmEntry);
  }

  return JSON.stringify(context);
}
