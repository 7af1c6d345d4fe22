// The shopping tab's forms in the shared form dialog: a plan (new, changed, or
// a finished trip made monthly), an item, and the price actually paid for one.
// Each checks what the user typed before the store checks the rest.
import { formatIdr, number } from './formats.js';
import { textOf } from './plain-text.js';
import { ZERO_OR_MORE, checkedRupiah, readRupiah } from './rupiah-input.js';
import { ITEM_STATUSES, nextShoppingDate, planWallTime, unitEstimate } from './shopping-records.js';
import { reactivateShopping, saveShoppingEntry, saveShoppingPlan } from './shopping-store.js';
import { SHOPPING_UNITS, unitLabel } from './shopping-view.js';
import { dateKey } from './summary.js';
import { escapeHtml, inputField, selectField } from './ui.js';
import { refusal } from './user-error.js';

const FORM_TEXT = Object.freeze({
  newPlan: 'Rencana belanja baru',
  editPlan: 'Ubah rencana',
  monthlyPlan: 'Jadikan belanja bulanan',
  planSaved: 'Rencana tersimpan di Jadwal.',
  monthlySaved: 'Belanja bulanan aktif.',
  noPlanTitle: 'Isi nama rencana belanja terlebih dahulu.',
  noDate: 'Pilih tanggal belanja.',
  badDateTime: 'Pilih tanggal dan waktu yang valid.',
  badTime: 'Pilih waktu belanja yang valid.',
  addItem: 'Tambah barang',
  editItem: 'Ubah barang',
  itemSaved: 'Barang tersimpan.',
  noItemTitle: 'Isi nama barang terlebih dahulu.',
  badQuantity: 'Masukkan jumlah barang yang valid.',
  badActual: 'Harga aktual tidak valid.',
  priceTitle: 'Harga aktual',
  priceSaved: 'Harga aktual tersimpan.',
  badPrice: 'Isi harga aktual yang valid.',
});

const SHOPPING_CATEGORIES = Object.freeze(['Makanan', 'Rumah', 'Kesehatan', 'Perawatan', 'Lainnya']);
const RECURRENCES = [['once', 'Satu kali'], ['monthly', 'Ulangi tiap bulan']];
const DEFAULT_TIME = '09:00';
const MAX_QUANTITY = 100_000;
const DAY_PATTERN = /^\d{4}-\d{2}-\d{2}$/;
const TIME_PATTERN = /^(?:[01]\d|2[0-3]):[0-5]\d$/;

const field = (data, name) => String(data.get(name) ?? '').trim();

// The whole rupiah of zero or more typed in an optional field, null when it is empty; any
// other text is refused as `label`'s amount.
function optionalRupiah(data, name, label) {
  const text = field(data, name);
  return text === '' ? null : checkedRupiah(text, { label, bound: ZERO_OR_MORE });
}

// A price paid: whole rupiah of zero or more, else the refusal `text`.
function paidPrice(value, text) {
  const price = readRupiah(value);
  if (!(price >= 0)) throw refusal(text);
  return price;
}

// --- plans ------------------------------------------------------------------------

function planFields(values, { repetition = true } = {}) {
  return inputField('shoppingPlanName', 'Nama rencana', {
    attributes: `type="text" required maxlength="80" placeholder="Misalnya, Belanja A" value="${escapeHtml(values.title)}"`,
    full: true,
  })
    + inputField('date', 'Tanggal belanja', { attributes: `type="date" required value="${escapeHtml(values.date)}"`, phoneFull: true })
    + inputField('time', 'Waktu belanja', { attributes: `type="time" required data-time-control value="${escapeHtml(values.time)}"`, phoneFull: true })
    + inputField('durationMinutes', 'Durasi (menit, opsional)', {
      attributes: `type="number" min="1" max="1440" step="1" inputmode="numeric" placeholder="Fleksibel" value="${escapeHtml(values.durationMinutes)}"`,
      help: 'Kosong: sampai kegiatan berikutnya atau 23.59.',
    })
    + inputField('budget', 'Budget (Rp)', {
      attributes: `type="number" min="0" max="9007199254740991" step="1" inputmode="numeric" placeholder="Opsional" value="${escapeHtml(values.budget)}"`,
    })
    + (repetition ? selectField('recurrence', 'Pengulangan', RECURRENCES, { selected: values.recurrence }) : '');
}

// The plan the form describes, checked in the order the user reads the fields.
function readPlan(data) {
  const title = field(data, 'shoppingPlanName');
  if (!title) throw refusal(FORM_TEXT.noPlanTitle);
  const date = field(data, 'date');
  if (!DAY_PATTERN.test(date)) throw refusal(FORM_TEXT.noDate);
  const time = field(data, 'time').slice(0, 5);
  if (!planWallTime(date, time)) throw refusal(FORM_TEXT.badDateTime);
  if (!TIME_PATTERN.test(time)) throw refusal(FORM_TEXT.badTime);
  const budget = optionalRupiah(data, 'budget', 'Budget');
  const minutes = Number(field(data, 'durationMinutes'));
  return {
    title,
    date,
    time,
    durationMinutes: field(data, 'durationMinutes') && minutes > 0 ? minutes : null,
    budget: budget ?? 0,
    recurrence: data.get('recurrence') === 'monthly' ? 'monthly' : 'once',
    conflictConsent: data.get('conflictConsent') ?? undefined,
  };
}

const planValues = (plan) => ({
  title: plan?.title ?? '',
  date: plan?.date ?? dateKey(),
  time: plan?.time ?? DEFAULT_TIME,
  durationMinutes: plan?.durationMinutes > 0 ? String(plan.durationMinutes) : '',
  budget: plan?.budget > 0 ? String(plan.budget) : '',
  recurrence: plan?.recurrence === 'monthly' ? 'monthly' : 'once',
});

// --- items ------------------------------------------------------------------------

function itemFields(values, { editing }) {
  return inputField('title', 'Nama barang', {
    attributes: `type="text" required maxlength="120" placeholder="Misalnya, beras" value="${escapeHtml(values.title)}"`,
    full: true,
  })
    + inputField('quantity', 'Jumlah', {
      attributes: `type="number" required min="0.01" max="${MAX_QUANTITY}" step="0.01" inputmode="decimal" value="${escapeHtml(values.quantity)}"`,
      phoneFull: true,
    })
    + selectField('unit', 'Satuan', SHOPPING_UNITS, { selected: values.unit, phoneFull: true })
    + inputField('estimate', 'Estimasi per unit (Rp)', {
      attributes: `type="number" min="0" max="9007199254740991" step="1" inputmode="numeric" value="${escapeHtml(values.estimate)}"`,
      help: 'Boleh dikosongkan jika belum tahu.',
    })
    + (editing
      ? inputField('actual', 'Harga aktual per unit (Rp)', {
        attributes: `type="number" min="0" max="9007199254740991" step="1" inputmode="numeric" placeholder="Belum dibeli" value="${escapeHtml(values.actual)}"`,
        help: 'Diisi saat belanja; estimasi tetap tersimpan.',
      })
        + selectField('status', 'Status barang', Object.entries(ITEM_STATUSES), { selected: values.status })
      : '')
    + selectField('shoppingCategory', 'Kategori', SHOPPING_CATEGORIES.map((name) => [name, name]), { selected: values.category })
    + inputField('notes', 'Catatan', {
      attributes: `type="text" maxlength="160" placeholder="Ukuran, merek, atau catatan lain" value="${escapeHtml(values.notes)}"`,
      full: true,
    });
}

const itemValues = (item) => ({
  title: item?.title ?? '',
  quantity: typeof item?.quantity === 'number' ? String(item.quantity) : '1',
  unit: item?.unit ?? 'pcs',
  estimate: item ? String(unitEstimate(item)) : '',
  actual: typeof item?.actualPriceIdr === 'number' ? String(item.actualPriceIdr) : '',
  status: item?.status ?? 'pending',
  category: item?.category || SHOPPING_CATEGORIES[0],
  notes: item?.notes ?? '',
});

function readItem(data, { editing }) {
  const title = field(data, 'title');
  if (!title) throw refusal(FORM_TEXT.noItemTitle);
  const quantity = Number(field(data, 'quantity'));
  if (!field(data, 'quantity') || !Number.isFinite(quantity) || quantity <= 0 || quantity > MAX_QUANTITY) {
    throw refusal(FORM_TEXT.badQuantity);
  }
  const estimate = optionalRupiah(data, 'estimate', 'Harga');
  const values = {
    title,
    quantity,
    unit: field(data, 'unit') || 'pcs',
    estimatedPriceIdr: estimate ?? 0,
    priceIdr: estimate ?? 0,
    category: field(data, 'shoppingCategory') || SHOPPING_CATEGORIES[0],
    notes: field(data, 'notes'),
  };
  if (!editing) return values;
  const actual = field(data, 'actual') === '' ? null : paidPrice(field(data, 'actual'), FORM_TEXT.badActual);
  // An emptied actual price is cleared.
  return { ...values, actualPriceIdr: actual, status: field(data, 'status') };
}

// `showPlan(id)` shows a saved plan in the tab; `ready()` resolves once the shopping store
// has started, and every write waits for it.
export function createShoppingForms({ openForm, refresh, notify, showPlan, ready }) {
  // After a write: a list that cannot be re-read now is read at the next refresh, so the
  // form closes on what was stored and a second Simpan never stores a new plan twice.
  async function after(planId, message) {
    showPlan(planId);
    await refresh().catch(() => {});
    notify(message);
  }

  function editPlan(plan = null) {
    openForm({
      title: plan ? FORM_TEXT.editPlan : FORM_TEXT.newPlan,
      fields: planFields(planValues(plan)),
      submit: async (data) => {
        const values = readPlan(data);
        await ready();
        const saved = await saveShoppingPlan(values, plan?.id ?? null);
        await after(saved.id, FORM_TEXT.planSaved);
      },
    });
  }

  // A finished trip as a monthly plan, dated at its next trip.
  function makeMonthly(entry) {
    const previous = entry.plan ?? {};
    openForm({
      title: FORM_TEXT.monthlyPlan,
      fields: planFields({
        ...planValues({ title: entry.title, budget: entry.budget, time: planWallTime(previous.date, previous.time) ? previous.time : DEFAULT_TIME }),
        date: nextShoppingDate(previous.date ?? dateKey()),
      }, { repetition: false }),
      submit: async (data) => {
        const values = readPlan(data);
        await ready();
        const saved = await reactivateShopping(entry.id, values);
        await after(saved.id, FORM_TEXT.monthlySaved);
      },
    });
  }

  function editItem(plan, item = null) {
    const editing = Boolean(item);
    openForm({
      title: editing ? FORM_TEXT.editItem : FORM_TEXT.addItem,
      description: textOf(plan.title),
      fields: itemFields(itemValues(item), { editing }),
      submit: async (data) => {
        const values = readItem(data, { editing });
        await ready();
        await saveShoppingEntry(plan.id, values, item?.id ?? null);
        await after(plan.id, FORM_TEXT.itemSaved);
      },
    });
  }

  // Buying always records what was paid: the price marks the item bought.
  function setPrice(plan, item) {
    openForm({
      title: FORM_TEXT.priceTitle,
      description: `${textOf(item.title)} · ${number(item.quantity ?? 0)} ${unitLabel(item.unit)}`,
      fields: inputField('price', 'Harga aktual per unit (Rp)', {
        attributes: `type="number" required min="0" max="9007199254740991" step="1" inputmode="numeric" value="${escapeHtml(typeof item.actualPriceIdr === 'number' ? item.actualPriceIdr : '')}"`,
        help: `Estimasi per unit ${formatIdr(unitEstimate(item))}`,
        full: true,
      }),
      submit: async (data) => {
        const price = paidPrice(data.get('price'), FORM_TEXT.badPrice);
        await ready();
        await saveShoppingEntry(plan.id, { status: 'bought', actualPriceIdr: price }, item.id);
        await after(plan.id, FORM_TEXT.priceSaved);
      },
    });
  }

  return { editPlan, makeMonthly, editItem, setPrice };
}

