// The icon set as inline drawings, placeholders turned into icons, and the
// icon bank a user picks a schedule's icon from.
import { ICON_DRAWINGS } from './icons.js';
import { shortcutIconPaths } from './shortcut-icons.js';

const SVG_OPEN = '<svg class="icon" viewBox="0 0 24 24" aria-hidden="true" focusable="false" fill="none"'
  + ' stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">';

export function icon(name) {
  const path = Object.hasOwn(shortcutIconPaths, name) ? shortcutIconPaths[name] : null;
  if (path) return `${SVG_OPEN}<path d="${path}"/></svg>`;
  const drawing = Object.hasOwn(ICON_DRAWINGS, name) ? ICON_DRAWINGS[name] : ICON_DRAWINGS.target;
  return `${SVG_OPEN}${drawing}</svg>`;
}

export function hydrateIcons(root = document) {
  for (const element of root.querySelectorAll('[data-icon]')) {
    const template = document.createElement('template');
    template.innerHTML = icon(element.dataset.icon);
    const svg = template.content.firstElementChild;
    // Extra classes on the placeholder (sizes, colours) stay on the icon.
    for (const name of element.classList) svg.classList.add(name);
    element.replaceWith(svg);
  }
}

const bankEntry = (name, label, keywords) => Object.freeze({ name, label, keywords });

// Icons a user can pick for a schedule, with the words the search matches.
export const iconBank = Object.freeze([
  bankEntry('calendar', 'Kalender', 'jadwal agenda tanggal'),
  bankEntry('sun', 'Matahari', 'pagi siang cerah'),
  bankEntry('target', 'Target', 'tujuan sasaran'),
  bankEntry('dumbbell', 'Olahraga', 'gym latihan kebugaran'),
  bankEntry('wallet', 'Keuangan', 'uang dompet'),
  bankEntry('alarm', 'Alarm', 'pengingat waktu'),
  bankEntry('sparkle', 'Ide', 'ide penting kreatif'),
  bankEntry('home', 'Rumah', 'rumah keluarga'),
  bankEntry('briefcase', 'Kerja', 'kantor pekerjaan'),
  bankEntry('book', 'Buku', 'baca belajar'),
  bankEntry('coffee', 'Kopi', 'minum kafe'),
  bankEntry('utensils', 'Makan', 'kuliner masak'),
  bankEntry('cart', 'Belanja', 'toko kebutuhan'),
  bankEntry('car', 'Mobil', 'kendaraan berkendara'),
  bankEntry('bus', 'Bus', 'transportasi perjalanan'),
  bankEntry('train', 'Kereta', 'transportasi perjalanan'),
  bankEntry('plane', 'Pesawat', 'liburan perjalanan'),
  bankEntry('phone', 'Telepon', 'panggilan komunikasi'),
  bankEntry('mail', 'Pesan', 'email komunikasi'),
  bankEntry('heart', 'Kesehatan', 'kesehatan hati'),
  bankEntry('medical', 'Medis', 'dokter kesehatan'),
  bankEntry('pill', 'Obat', 'kesehatan vitamin'),
  bankEntry('gift', 'Hadiah', 'ulang tahun perayaan'),
  bankEntry('music', 'Musik', 'lagu hiburan'),
  bankEntry('camera', 'Foto', 'kamera kenangan'),
  bankEntry('lock', 'Keamanan', 'kunci privasi'),
  bankEntry('key', 'Kunci', 'akses keamanan'),
  bankEntry('wifi', 'Internet', 'wifi koneksi'),
  bankEntry('cloud', 'Awan', 'cuaca penyimpanan'),
  bankEntry('moon', 'Malam', 'tidur malam'),
  bankEntry('star', 'Favorit', 'bintang penting'),
  bankEntry('fire', 'Semangat', 'energi motivasi'),
  bankEntry('leaf', 'Alam', 'tanaman lingkungan'),
  bankEntry('dog', 'Anjing', 'hewan peliharaan'),
  bankEntry('cat', 'Kucing', 'hewan peliharaan'),
  bankEntry('people', 'Orang', 'keluarga teman'),
  bankEntry('school', 'Sekolah', 'kelas belajar'),
  bankEntry('map', 'Peta', 'lokasi perjalanan'),
  bankEntry('pin', 'Lokasi', 'tempat alamat'),
  bankEntry('bank', 'Bank', 'rekening transfer keuangan'),
  bankEntry('receipt', 'Struk', 'tagihan transaksi'),
  bankEntry('clock', 'Jam', 'waktu jadwal'),
  bankEntry('flag', 'Tanda', 'prioritas penting'),
]);
