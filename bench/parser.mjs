// Parser throughput over realistic sentences and long hostile lines, and the
// slowest single sentence. Prints figures only: run with `node bench/parser.mjs`.
import { parseCommand } from '../interface/parser.js';

const NOW = new Date(2026, 11, 14, 17, 30);
const LINE_LIMIT = 4000;

const REALISTIC = [
  'beli kopi 25 ribu', 'makan siang 35rb kemarin', 'gaji 5 juta', 'terima transfer 1,5 juta', 'bayar listrik Rp250.000',
  'bayar listrik Rp250.000.', 'beli kopi 25 ribu.', 'isi bensin 50rb tadi pagi', 'bayar gojek 18.500', 'belanja di supermarket Rp 432.100,-',
  'dapat bonus 750 ribu dari kantor', 'dibayar klien 2,25 juta', 'ongkir 12rb', 'bayar internet 350.000 hari ini',
  'ingatkan bayar listrik besok jam 7 malam 250 ribu', 'rapat besok jam 10', 'rapat tim besok jam 10',
  'meeting pagi besok jam 9', 'ingatkan saya besok minum obat', 'jadwal gym setiap tanggal 5 jam 7 pagi',
  'jadwal bayar kos setiap tanggal 31 jam 8', 'agenda seminar tanggal 20 mei 2027 jam 9.15', 'jam 12 malam tidur',
  'saya akan jogging lusa pukul 05.30', 'jangan lupa jemput adik jam 3 sore', 'reminder kirim laporan hari ini jam 16:00',
  'ingatkan aku mau nge gym besok jam 6 pagi', 'jadwal arisan setiap tanggal 12 jam 19.30',
  'target baca 5 buku', 'target menabung 2 juta bulan depan', 'rencana bulan depan lari 50 km', 'target olahraga',
  'target belajar 20 jam bulan ini', 'rencana bulan ini tabungan rp 1.500.000',
  'alarm besok jam 5 pagi', 'bangunkan saya 1 jam 30 menit lagi', 'alarm 10 menit lagi', 'alarm setiap hari jam 6 pagi',
  'tolong pasang alarm pukul 04:45 buat sahur!', 'alarm jam 5 eh maaf maaf jam 6.30', 'alarm tanggal 20 desember 2026 jam 7 untuk ujian',
  'alarm 2027-01-02 jam 6', 'alarm hari ini jam 7', 'alarm jam 12 malam', 'setel alarm lusa jam 9 siang',
  'halo', 'apa kabar pilvo?', 'kopi 25 ribu', 'berapa pengeluaranku bulan ini', 'tolong ringkas catatan rapat kemarin',
  'aku capek banget hari ini', 'cuaca besok gimana', '', '   ',
];

function repeatTo(unit, length, lead = '', tail = '') {
  return (lead + unit.repeat(Math.ceil(length / unit.length))).slice(0, length - tail.length) + tail;
}

const HOSTILE = [
  repeatTo('1', LINE_LIMIT, 'target ', 'x'),
  repeatTo('1.', LINE_LIMIT, 'beli '),
  repeatTo('1,', LINE_LIMIT, 'bayar ', '.'),
  repeatTo('.000', LINE_LIMIT, 'gaji 1'),
  repeatTo('maaf ', LINE_LIMIT, 'alarm ', 'x'),
  repeatTo('maaf maaf ', LINE_LIMIT, 'alarm jam 5 ', 'jam 6'),
  repeatTo('jam ', LINE_LIMIT, 'ingatkan '),
  repeatTo('jam 1', LINE_LIMIT, 'alarm '),
  repeatTo('1 jam ', LINE_LIMIT, 'alarm ', 'x'),
  repeatTo('1 jam 1 menit ', LINE_LIMIT, 'bangunkan ', ' lagi'),
  repeatTo('rp1', LINE_LIMIT, 'beli '),
  repeatTo('rp ', LINE_LIMIT, 'beli ', '5'),
  repeatTo('tanggal 1 ', LINE_LIMIT, 'jadwal '),
  repeatTo('setiap ', LINE_LIMIT, 'jadwal ', 'tanggal 5'),
  repeatTo('1 ribu ', LINE_LIMIT, 'beli '),
  repeatTo(' ', LINE_LIMIT, 'beli 5', 'x'),
  repeatTo(', ', LINE_LIMIT, 'alarm jam 7'),
  repeatTo('. ', LINE_LIMIT, 'beli 25 ribu'),
  repeatTo('nge gym ', LINE_LIMIT, 'target '),
  repeatTo('2026-12-20 ', LINE_LIMIT, 'alarm '),
  repeatTo('a1', LINE_LIMIT, 'beli '),
  repeatTo('1a ', LINE_LIMIT, 'beli '),
  repeatTo('😀é\u0301', LINE_LIMIT, 'alarm '),
  repeatTo('eh lusa ', LINE_LIMIT, 'beli ', ' maaf 6'),
  repeatTo('ingatkan bayar listrik besok jam 7 malam 250 ribu ', LINE_LIMIT),
  repeatTo('beli kopi 25 ribu. ', LINE_LIMIT),
];

const CORPUS = [...REALISTIC, ...HOSTILE];

function throughput(sentences, milliseconds) {
  let parsed = 0;
  const start = performance.now();
  let elapsed = 0;
  while (elapsed < milliseconds) {
    for (const sentence of sentences) parseCommand(sentence, NOW);
    parsed += sentences.length;
    elapsed = performance.now() - start;
  }
  return (parsed / elapsed) * 1000;
}

function slowest(sentences, runs) {
  let worst = { sentence: '', ms: 0 };
  for (const sentence of sentences) {
    const times = [];
    for (let run = 0; run < runs; run += 1) {
      const start = performance.now();
      parseCommand(sentence, NOW);
      times.push(performance.now() - start);
    }
    times.sort((a, b) => a - b);
    const median = times[Math.floor(times.length / 2)];
    if (median > worst.ms) worst = { sentence, ms: median };
  }
  return worst;
}

for (let round = 0; round < 20; round += 1) for (const sentence of CORPUS) parseCommand(sentence, NOW);

const format = (value) => Math.round(value).toLocaleString('en-US');
const preview = (sentence) => JSON.stringify(sentence.length > 60 ? `${sentence.slice(0, 60)}…` : sentence);

console.log(`corpus: ${REALISTIC.length} realistic sentences, ${HOSTILE.length} lines of ${LINE_LIMIT} characters`);
console.log(`realistic: ${format(throughput(REALISTIC, 1500))} sentences/s`);
console.log(`long/hostile: ${format(throughput(HOSTILE, 1500))} sentences/s`);
console.log(`whole corpus: ${format(throughput(CORPUS, 1500))} sentences/s`);
const worst = slowest(CORPUS, 21);
console.log(`slowest (median of 21): ${worst.ms.toFixed(3)} ms, ${worst.sentence.length} chars, ${preview(worst.sentence)}`);
