// What speech input tells the user: its messages, the wake setting's texts,
// and which failures come with the offer of keyboard dictation.

export const SPEECH_TEXT = Object.freeze({
  hold: 'Tahan untuk bicara',
  held: 'Sedang ditahan untuk bicara',
  heldLabel: 'Mendengarkan · lepas untuk mengirim',
  keepHolding: 'Tetap tahan · lepas untuk mengirim',
  stopRecording: 'Hentikan rekaman',
  dictation: 'Gunakan dikte keyboard',
  checkingLabel: 'Memeriksa mikrofon…',
  checking: 'Memeriksa akses mikrofon. Jika browser meminta izin, pilih Izinkan.',
  preparingLabel: 'Menyiapkan suara…',
  listeningLabel: 'Pilvo mendengarkan…',
  processingLabel: 'Memproses ucapan…',
  listening: 'Mikrofon aktif. Silakan bicara, lalu tunggu hasilnya.',
  insecure: 'Akses mikrofon memerlukan halaman HTTPS atau alamat lokal seperti 127.0.0.1.',
  noEngine: 'Browser ini belum menyediakan pengenalan suara. Kamu tetap bisa memakai dikte keyboard atau mengetik.',
  dictationWindows: 'Tekan Windows + H untuk dikte, lalu tekan Proses perintah setelah teks muncul. Dikte Windows memerlukan internet.',
  dictationOther: 'Gunakan fitur dikte atau tombol mikrofon pada keyboard perangkat, lalu tekan Proses perintah setelah teks muncul.',
  summaryOffer: 'Mikrofon perlu diperiksa.',
  heardInHold: 'Ucapan tertangkap. Tetap tahan untuk melanjutkan, lalu lepas untuk mengirim.',
  stillListening: 'Pilvo masih mendengarkan…',
  transcribing: 'Mengubah ucapan menjadi teks…',
  switching: 'Mikrofon beralih ke mode bicara…',
  heardRelease: 'Ucapan tertangkap. Lepas mikrofon untuk mengirim.',
  keepTalking: 'Tetap tahan dan mulai bicara.',
  sent: 'Ucapan sudah dikirim ke Pilvo.',
  ended: 'Sesi suara selesai. Kamu bisa mencoba lagi atau mengetik perintah.',
  tooShort: 'Tahan mikrofon sambil bicara, lalu lepas untuk mengirim.',
  nothingHeard: 'Belum ada ucapan yang terdengar. Tahan mikrofon dan coba lagi.',
  holdCancelled: 'Sentuhan mikrofon terhenti. Tahan lagi sambil bicara.',
});

export const WAKE_BADGES = Object.freeze({
  on: 'Aktif',
  off: 'Mati',
  ready: 'Siap diaktifkan',
  preparing: 'Menyiapkan',
  listening: 'Mendengarkan',
  answering: 'Menjawab',
  paused: 'Dijeda',
  check: 'Perlu diperiksa',
  unavailable: 'Tidak tersedia',
});

export const WAKE_TEXT = Object.freeze({
  label: (phrase) => `Panggil “${phrase}”`,
  waiting: (phrase) => `Mikrofon aktif. Ucapkan “${phrase}” untuk memanggil.`,
  active: (phrase) => `Panggilan aktif. Ucapkan “${phrase}”, lalu tunggu sapaannya.`,
  unavailable: (phrase) => `Browser ini tidak menyediakan pengenalan suara untuk “${phrase}”. Buka Pilvo di browser yang mendukung layanan suara, atau gunakan dikte keyboard. Data tetap tersimpan di browser asal.`,
  phraseChangedOff: (phrase) => `Frasa diubah menjadi “${phrase}”. Aktifkan kembali panggilan.`,
  phraseSaved: (phrase) => `Frasa panggilan disimpan: “${phrase}”.`,
  probeFailed: 'Panggilan belum aktif. Periksa mikrofon lalu coba lagi.',
  failed: 'Panggilan berhenti. Periksa pesan mikrofon, lalu aktifkan kembali.',
  listening: 'Aku mendengarkan pertanyaanmu.',
  heard: 'Panggilan diterima. Pilvo menyapa…',
  checking: 'Memeriksa mikrofon untuk panggilan…',
  waitingForVoice: 'Panggilan menunggu Pilvo selesai berbicara.',
  off: 'Panggilan dimatikan. Mikrofon tidak menunggu panggilan.',
  restored: 'Pengaturan tersimpan. Ketuk sakelar untuk mengaktifkan panggilan kembali.',
  answering: 'Mikrofon dijeda selama Pilvo menjawab.',
  hidden: 'Panggilan dijeda. Kembali ke halaman Pilvo untuk melanjutkan.',
});

const PROBE_FAILURES = Object.freeze({
  NotAllowedError: 'Akses mikrofon diblokir oleh browser atau pengaturan privasi perangkat. Periksa izin untuk halaman ini dan aplikasi browser.',
  SecurityError: 'Pengaturan keamanan browser atau perangkat memblokir akses mikrofon.',
  NotFoundError: 'Mikrofon tidak ditemukan. Pastikan mikrofon tersedia di pengaturan suara perangkat. Jika memakai Remote Desktop, aktifkan penerusan mikrofon, lalu coba lagi.',
  NotReadableError: 'Mikrofon tidak dapat digunakan. Periksa perangkat mikrofon dan tutup aplikasi lain yang mungkin sedang memakainya.',
  AbortError: 'Pemeriksaan mikrofon terhenti. Tekan mikrofon untuk mencoba lagi.',
});
const PROBE_FAILED = 'Mikrofon belum dapat diakses. Periksa perangkat dan pengaturan mikrofon, lalu coba lagi.';

// The message for a microphone that could not be opened, by the platform's error name.
export function probeFailureText(name) {
  return Object.hasOwn(PROBE_FAILURES, name) ? PROBE_FAILURES[name] : PROBE_FAILED;
}

const REFUSALS = new Set(['not-allowed', 'service-not-allowed', 'NotAllowedError', 'SecurityError']);
const RECOGNITION_FAILURES = Object.freeze({
  'audio-capture': 'Suara dari mikrofon tidak dapat dibaca. Periksa perangkat mikrofon dan aplikasi lain yang sedang memakainya.',
  network: 'Layanan pengenalan suara tidak dapat terhubung. Periksa koneksi internet atau gunakan dikte keyboard.',
  'no-speech': 'Belum ada ucapan yang terdengar. Dekatkan mikrofon, lalu coba lagi.',
  'language-not-supported': 'Pengenalan suara Bahasa Indonesia belum tersedia di browser ini. Gunakan dikte keyboard.',
  aborted: 'Sesi suara dihentikan. Tekan mikrofon untuk mencoba lagi.',
});
const RECOGNITION_FAILED = 'Pengenalan suara belum dapat dimulai. Coba lagi atau gunakan dikte keyboard.';

// { text, offer } for a failed recognition: `code` as the recogniser reports
// it, `message` its own detail, `probed` whether the microphone opened.
export function recognitionFailure(code, { message = '', probed = false } = {}) {
  const offer = code !== 'aborted' && code !== 'no-speech';
  if (REFUSALS.has(code)) {
    return {
      offer,
      text: probed
        ? 'Mikrofon berhasil diakses, tetapi browser menolak layanan pengenalan suara. Coba browser utama atau gunakan dikte keyboard.'
        : 'Browser menolak pengenalan suara. Periksa izin mikrofon untuk halaman ini dan pengaturan privasi perangkat, atau gunakan dikte keyboard.',
    };
  }
  if (code === 'network' && message) return { offer, text: message };
  return { offer, text: Object.hasOwn(RECOGNITION_FAILURES, code) ? RECOGNITION_FAILURES[code] : RECOGNITION_FAILED };
}

// How to dictate with the keyboard on this platform.
export function dictationHelp(platform) {
  return String(platform ?? '').includes('Win') ? SPEECH_TEXT.dictationWindows : SPEECH_TEXT.dictationOther;
}
