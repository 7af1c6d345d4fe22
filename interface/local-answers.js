// Answers to simple questions about the user's own data, computed on the
// device from the context built for the cloud assistant. null means: ask the cloud.
import { formatIdr } from './formats.js';

const GREETING = /^(?:hai|halo|selamat (?:pagi|siang|sore|malam))[.!?\s]*$/;
const CLOCK_QUESTION = /(?:jam berapa|sekarang jam berapa|hari apa sekarang|tanggal berapa)/;
const MONEY_TOTAL = /(?:total uang|saldo (?:total|semua|rekening)|uang saya (?:berapa|sekarang))/;
const MONTH_FLOW = /(?:berapa|total|ringkasan|lihat|cek).*(?:pengeluaran|pemasukan|selisih)|(?:pengeluaran|pemasukan|selisih).*(?:berapa|bulan ini)/;
const AGENDA = /(?:apa|lihat|cek|tampilkan|ringkas).*(?:jadwal|agenda|kegiatan)|(?:jadwal|agenda|kegiatan).*(?:hari ini|besok)/;
const GOALS = /(?:target|progres).*(?:bulan ini|berapa|apa)/;
const ALARMS = /(?:alarm|panggilan).*(?:apa|kapan|aktif|ada)/;
const LISTED = 5;

const TEXT = {
  greeting: 'Halo! Aku siap membantu jadwal, catatan, keuangan, dan pertanyaanmu.',
  noAccounts: 'Belum ada rekening yang ditambahkan. Tambahkan rekening atau dompet di Keuangan untuk melihat total uangmu.',
  noGoals: 'Belum ada target bulanan yang dicatat.',
  noAlarms: 'Belum ada alarm aktif.',
};

// The context's `waktuLokal` is a wall-clock date in the browser's date-string
// form: its local fields already show the chosen zone, so it is formatted
// without a zone of its own.
const longTime = new Intl.DateTimeFormat('id-ID', {
  weekday: 'long', day: 'numeric', month: 'long', year: 'numeric', hour: '2-digit', minute: '2-digit',
});

function readContext(context) {
  if (context && typeof context === 'object') return context;
  try {
    const parsed = JSON.parse(context);
    return parsed && typeof parsed === 'object' ? parsed : {};
  } catch {
    return null;
  }
}

const list = (value) => (Array.isArray(value) ? value : null);
const text = (value) => (value === undefined || value === null ? '' : String(value));

function firstFive(entries, describe) {
  return entries.slice(0, LISTED).map(describe).join('; ');
}

function agendaAnswer(question, context) {
  const day = question.includes('besok') ? 'besok' : 'hari ini';
  const entries = list(day === 'besok' ? context.jadwalBesok : context.jadwalHariIni);
  if (!entries) return null;
  if (entries.length === 0) return `Belum ada agenda ${day}.`;
  const shown = firstFive(entries, (entry) => text(entry?.judul) + (entry?.waktu ? ` (${entry.waktu})` : ''));
  const more = entries.length > LISTED ? `; dan ${entries.length - LISTED} lainnya` : '';
  return `Jadwal ${day}: ${shown}${more}.`;
}

function moneyAnswer(context) {
  const accounts = list(context.rekening);
  if (!accounts || accounts.length === 0) return TEXT.noAccounts;
  const total = accounts.reduce((sum, account) => sum + (Number(account?.saldo) || 0), 0);
  return `Total uang di ${accounts.length} rekening dan dompet yang kamu catat adalah ${formatIdr(total)}. `
    + 'Transaksi lama yang belum ditautkan ke rekening tidak mengubah angka ini.';
}

function monthAnswer(question, month) {
  if (question.includes('pengeluaran')) return `Pengeluaran bulan ini ${formatIdr(month.pengeluaran)}.`;
  if (question.includes('pemasukan')) return `Pemasukan bulan ini ${formatIdr(month.pemasukan)}.`;
  return `Bulan ini pemasukan ${formatIdr(month.pemasukan)}, pengeluaran ${formatIdr(month.pengeluaran)}, `
    + `dan selisih ${formatIdr(month.sisaBulan)}.`;
}

export function localAnswer(message, context) {
  const question = typeof message === 'string' ? message.toLocaleLowerCase('id-ID').trim() : '';
  if (!question) return null;
  const data = readContext(context);
  if (!data) return null;

  if (GREETING.test(question)) return TEXT.greeting;

  const now = data.waktuLokal === undefined ? new Date() : new Date(data.waktuLokal);
  if (CLOCK_QUESTION.test(question) && !Number.isNaN(now.getTime())) {
    return `Sekarang ${longTime.format(now)}.`;
  }

  if (MONEY_TOTAL.test(question)) return moneyAnswer(data);

  if (data.keuanganBulanIni && MONTH_FLOW.test(question)) return monthAnswer(question, data.keuanganBulanIni);

  if (AGENDA.test(question)) {
    const answer = agendaAnswer(question, data);
    if (answer) return answer;
  }

  const goals = list(data.targetBulanIni);
  if (goals && GOALS.test(question)) {
    if (goals.length === 0) return TEXT.noGoals;
    const shown = firstFive(goals, (goal) => `${text(goal?.judul)} ${goal?.progres ?? 0} dari ${text(goal?.target)} ${text(goal?.satuan)}`);
    return `Target bulan ini: ${shown}.`;
  }

  const alarms = list(data.alarm);
  if (alarms && ALARMS.test(question)) {
    if (alarms.length === 0) return TEXT.noAlarms;
    return `Alarm aktif: ${firstFive(alarms, (alarm) => `${text(alarm?.judul)} (${text(alarm?.waktu)})`)}.`;
  }

  return null;
}
