// Accounts and installments in the finance tab, in Chromium: an account added
// through its form, transactions into it from the editor and the draft card and
// the balance that follows; a plan paid from it (one payment and one expense
// however often Simpan is pressed); the form refusals that keep the input; an
// account archived with its transactions kept; and the category and store
// choices edited beside the transaction editor's lists.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

import { REPOSITORY } from '../helpers/browser.mjs';
import { at, draft, lastReply, reread, send, storedItems, toast, usePilvo } from '../helpers/pilvo-page.mjs';

const pilvo = usePilvo();

// Motion off keeps Playwright from waiting on entry animations.
const QUIET = { 'pilvo-ui-motion': 'off' };
// Wednesday 18 March 2026, 09:00 WIB.
const NOW = at('2026-03-18 09:00');
const RP = 'Rp\u00a0';
const iso = (text) => new Date(at(text)).toISOString();

const openFinance = async (options = {}) => {
  const opened = await pilvo.open({ now: NOW, storage: QUIET, ...options });
  await opened.page.click('#tab-finance');
  return opened;
};

// Stores items with the ids they carry and re-reads them.
async function seed(page, drafts) {
  await page.evaluate(async (list) => {
    const db = await import('/db.js');
    await db.transactItems(() => ({ put: list.map((entry) => ({ ...db.createItem(entry), ...(entry.id ? { id: entry.id } : {}) })) }));
  }, drafts);
  await reread(page);
}

const bank = (id, name, openingBalanceIdr, extra = {}) => ({
  id, type: 'account', accountKind: 'bank', name, number: '1234 5678', openingBalanceIdr, logoPreset: 'initial', logoDataUrl: '', ...extra,
});
const spend = (description, amountIdr, when, extra = {}) => ({
  type: 'expense', amountIdr, description, occurredAt: iso(when), category: 'Belanja', account: 'Tunai', accountId: '', sourceText: description, ...extra,
});

// The two sections as a person meets them.
const sections = (page) => page.evaluate(() => {
  const text = (element) => element?.textContent ?? null;
  const accounts = document.getElementById('financeAccountsOverview');
  const plans = document.getElementById('financeInstallmentsOverview');
  return {
    shown: [!accounts.hidden, !plans.hidden],
    accountsTotal: text(accounts.querySelector('.overview-total')),
    accounts: [...accounts.querySelectorAll('.account-row')].map((row) => [
      row.getAttribute('aria-label'), text(row.querySelector('.account-detail')), text(row.querySelector('.account-balance')),
      row.querySelector('.account-logo img')?.getAttribute('src') ?? text(row.querySelector('.account-logo')),
    ]),
    accountsEmpty: text(accounts.querySelector('.overview-empty')),
    plansTotal: text(plans.querySelector('.overview-total')),
    plans: [...plans.querySelectorAll('.installment-row')].map((row) => [
      text(row.querySelector('.installment-title')), text(row.querySelector('.installment-meta')), text(row.querySelector('.installment-remaining')),
      `${row.querySelector('progress').value} ${row.querySelector('progress').getAttribute('aria-label')}`,
      [...row.querySelectorAll('.installment-actions button')].map((button) => button.textContent).join('+'),
    ]),
    plansEmpty: text(plans.querySelector('.overview-empty')),
    stat: [text(document.getElementById('totalAccountsBalance')), text(document.getElementById('totalAccountsCaption'))],
  };
});

// The open form: its title, description, the labels shown and the values.
const form = (page) => page.evaluate(() => {
  const fields = document.getElementById('dialogFields');
  const description = document.getElementById('dialogDescription');
  return {
    title: document.getElementById('dialogTitle').textContent,
    description: description.hidden ? null : description.textContent,
    labels: [...fields.querySelectorAll('.field')].filter((field) => !field.hidden)
      .map((field) => field.querySelector('.field-label').textContent),
    values: Object.fromEntries(new FormData(document.getElementById('dialogForm'))),
    logos: [...fields.querySelectorAll('.logo-option')].filter((option) => !option.hidden)
      .map((option) => `${option.querySelector('input').checked ? '*' : ''}${option.textContent}`),
    error: document.getElementById('dialogError').hidden ? null : document.getElementById('dialogError').textContent,
  };
});

const formClosed = (page) => page.waitForSelector('#appDialog', { state: 'hidden' });
// Presses Simpan and waits for the form to be done with it: closed, refused by the browser's
// own checks (nothing starts), or answered with an error (the form is no longer busy).
async function save(page) {
  await page.click('#dialogSave');
  await page.waitForFunction(() => !document.getElementById('appDialog').open || !document.getElementById('dialogSave').disabled);
}
// Opens the manager beside a list and waits until it has read the list.
async function openChoices(page, field) {
  await page.click(`[aria-label="Kelola ${field}"]`);
  await page.waitForSelector('.choice-dialog .choice-add:not([hidden])');
}
const historyRows = (page) => page.$$eval('#financeList .transaction-row', (rows) => rows.map((row) => [
  row.querySelector('.transaction-title').textContent, row.querySelector('.transaction-meta').textContent, row.querySelector('.transaction-amount').textContent,
]));

test('an account added through its form, transactions into it from the editor and the draft card, and its balance in every month', async () => {
  const { context, page, errors } = await openFinance();
  try {
    assert.deepEqual(await sections(page), {
      shown: [true, true], accountsTotal: null, accounts: [], accountsEmpty: 'Belum ada rekening atau dompet.',
      plansTotal: null, plans: [], plansEmpty: 'Belum ada cicilan.', stat: [`${RP}0`, 'Tambahkan rekening'],
    });

    await page.click('#addFinanceAccount');
    assert.deepEqual(await form(page), {
      title: 'Tambah rekening',
      description: null,
      labels: ['Jenis', 'Nama bank', 'Nomor rekening', 'Saldo awal (Rp)', 'Logo rekening'],
      values: { accountKind: 'bank', name: '', number: '', openingBalance: '0', logoPreset: 'initial' },
      logos: ['*?Inisial', 'BCA', 'BRI', 'BNI', 'Mandiri', 'BTN'],
      error: null,
    });
    // A wallet offers the wallet marks; choosing one names the account after it.
    await page.selectOption('#field-accountKind', 'ewallet');
    let shown = await form(page);
    assert.deepEqual([shown.labels, shown.logos], [['Jenis', 'Nama dompet digital', 'Nomor akun dompet', 'Saldo awal (Rp)', 'Logo rekening'],
      ['*?Inisial', 'GoPay', 'DANADANA', 'OVOOVO', 'SPShopeePay']]);
    await page.click('.logo-option:has(input[value="ovo"])');
    assert.equal(await page.inputValue('#field-name'), 'OVO');
    // Back to a bank: the wallet mark is hidden, so the initials are chosen; another preset
    // replaces a preset's name, never one the user typed.
    await page.selectOption('#field-accountKind', 'bank');
    assert.equal((await form(page)).values.logoPreset, 'initial');
    await page.click('.logo-option:has(input[value="bca"])');
    assert.equal(await page.inputValue('#field-name'), 'BCA');
    await page.fill('#field-number', '0123 4567 890');
    await page.fill('#field-openingBalance', '1000000');
    await save(page);
    await formClosed(page);
    assert.equal(await toast(page), 'Rekening ditambahkan.');
    const account = (await storedItems(page)).find((item) => item.kind === 'account');
    assert.deepEqual(
      [account.type, account.accountKind, account.name, account.number, account.openingBalanceIdr, account.logoPreset, account.logoDataUrl],
      ['account', 'bank', 'BCA', '0123 4567 890', 1_000_000, 'bca', ''],
    );

    // A transaction into it from the finance form.
    await page.click('#addFinance');
    assert.deepEqual(await page.$$eval('#field-accountId option', (options) => options.map((option) => option.textContent)), ['Tanpa rekening', 'BCA']);
    await page.fill('#field-amount', '250000');
    await page.fill('#field-description', 'Belanja bulanan');
    await page.selectOption('#field-accountId', account.id);
    await save(page);
    await formClosed(page);

    // And one from the command line, the account chosen on the draft card.
    await send(page, 'beli kopi 25 ribu');
    await lastReply(page, /^Aku siapkan pengeluaran/);
    assert.equal((await draft(page)).rows.Rekening, 'Tanpa rekening');
    await page.selectOption('#draftAccount', account.id);
    assert.equal((await draft(page)).rows.Rekening, 'BCA');
    await page.click('#saveDraft');
    await lastReply(page, /^Sudah kusimpan/);
    const coffee = (await storedItems(page)).find((item) => item.description === 'beli kopi');
    assert.deepEqual([coffee.accountId, coffee.account], [account.id, 'BCA']);

    await page.click('#tab-finance');
    assert.deepEqual((await historyRows(page)).map(([title, meta]) => `${title}: ${meta}`),
      ['Belanja bulanan: Belanja · 18 Mar · BCA', 'beli kopi: Belanja · 18 Mar · BCA']);
    let view = await sections(page);
    assert.deepEqual([view.accountsTotal, view.accounts, view.stat], [
      `Total saldo rekening, dompet & tunai${RP}725.000`,
      [['Ubah BCA', 'Bank · •••• 7890', `${RP}725.000`, '/assets/account-logos/bca.svg']],
      [`${RP}725.000`, 'Bank, dompet & tunai'],
    ]);

    // Cash: no number, no presets; the number stored empty whatever was typed before.
    await page.click('#addFinanceAccount');
    await page.fill('#field-number', '999 999');
    await page.selectOption('#field-accountKind', 'cash');
    shown = await form(page);
    assert.deepEqual([shown.labels, shown.logos], [['Jenis', 'Nama tempat menyimpan uang', 'Saldo awal (Rp)', 'Logo rekening'], ['*?Inisial']]);
    assert.equal(await page.getAttribute('#field-name', 'placeholder'), 'Misalnya Dompet atau Kas rumah');
    await page.fill('#field-name', 'dompet harian');
    await page.fill('#field-openingBalance', '50000');
    await save(page);
    await formClosed(page);
    const cash = (await storedItems(page)).find((item) => item.name === 'dompet harian');
    assert.deepEqual([cash.accountKind, cash.number, cash.logoPreset], ['cash', '', 'initial']);

    // Sorted by name; an earlier month shows the same balances (all dates count).
    await page.click('#panel-finance [aria-label="Bulan sebelumnya"]');
    view = await sections(page);
    assert.deepEqual(view.accounts, [
      ['Ubah BCA', 'Bank · •••• 7890', `${RP}725.000`, '/assets/account-logos/bca.svg'],
      ['Ubah dompet harian', 'Tunai', `${RP}50.000`, 'DO'],
    ]);
    assert.deepEqual(view.stat, [`${RP}775.000`, 'Bank, dompet & tunai']);

    // Editing: the stored values come back, and a changed opening balance moves the balance.
    await page.click('[aria-label="Ubah BCA"]');
    shown = await form(page);
    assert.deepEqual([shown.title, shown.values.name, shown.values.number, shown.values.openingBalance, shown.values.logoPreset],
      ['Ubah rekening', 'BCA', '0123 4567 890', '1000000', 'bca']);
    await page.click('.logo-option:has(input[value="initial"])');
    await page.fill('#field-openingBalance', '2000000');
    await save(page);
    await formClosed(page);
    assert.equal(await toast(page), 'Rekening diperbarui.');
    assert.deepEqual((await sections(page)).accounts[0], ['Ubah BCA', 'Bank · •••• 7890', `${RP}1.725.000`, 'BC']);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a plan paid from an account: one payment and one expense for a double press, the due date a month on, then paid off', async () => {
  const { context, page, errors } = await openFinance();
  try {
    await seed(page, [bank('acc-bca', 'BCA', 5_000_000)]);
    await page.click('#addInstallment');
    let shown = await form(page);
    assert.deepEqual([shown.title, shown.description, shown.labels, shown.values], [
      'Tambah cicilan', 'Catat kewajiban dan angsuran tanpa memenuhi layar utama.',
      ['Nama cicilan', 'Penyedia', 'Total kewajiban (Rp)', 'Angsuran per bulan (Rp)', 'Jatuh tempo pertama', 'Bayar dari'],
      { title: '', provider: '', total: '', monthly: '', firstDueDate: '2026-03-18', accountId: '' },
    ]);
    await page.fill('#field-title', 'Laptop');
    await page.fill('#field-total', '2500000');
    await page.fill('#field-monthly', '1000000');
    await page.fill('#field-firstDueDate', '2026-01-31');
    await page.selectOption('#field-accountId', 'acc-bca');
    await save(page);
    await formClosed(page);
    assert.equal(await toast(page), 'Cicilan ditambahkan.');
    let view = await sections(page);
    assert.deepEqual([view.plansTotal, view.plans], [`Sisa seluruh cicilan${RP}2.500.000`, [
      ['Laptop', 'Cicilan · Jatuh tempo 2026-01-31', `${RP}2.500.000`, '0 Laptop terbayar 0%', 'Rincian+Bayar'],
    ]]);

    await page.click('[data-installment-pay]');
    shown = await form(page);
    assert.deepEqual([shown.title, shown.description, shown.labels, shown.values], [
      'Bayar cicilan', `Laptop · sisa ${RP}2.500.000`, ['Jumlah dibayar (Rp)', 'Tanggal pembayaran'], { amount: '1000000', date: '2026-03-18' },
    ]);
    // Two presses in a row: the second finds the form busy, and the payment's own id would
    // stop it in the store anyway.
    await page.evaluate(() => {
      const dialogForm = document.getElementById('dialogForm');
      dialogForm.requestSubmit();
      dialogForm.requestSubmit();
    });
    await formClosed(page);
    assert.equal(await toast(page), 'Pembayaran cicilan dan pengeluaran tercatat.');
    let items = await storedItems(page);
    const payments = items.filter((item) => item.installmentId);
    assert.equal(payments.length, 1);
    const [payment] = payments;
    assert.deepEqual(
      [payment.kind, payment.type, payment.amountIdr, payment.description, payment.category, payment.occurredAt, payment.accountId, payment.account, payment.sourceText],
      ['finance', 'expense', 1_000_000, 'Cicilan Laptop', 'Tagihan', iso('2026-03-18 12:00'), 'acc-bca', 'BCA', 'Pembayaran cicilan'],
    );
    const plan = items.find((item) => item.kind === 'installment');
    assert.deepEqual([plan.paidIdr, plan.paymentsCount], [1_000_000, 1]);
    view = await sections(page);
    assert.deepEqual(view.plans[0], ['Laptop', 'Cicilan · Jatuh tempo 2026-02-28', `${RP}1.500.000`, '40 Laptop terbayar 40%', 'Rincian+Bayar']);
    assert.deepEqual(view.accounts[0].slice(0, 3), ['Ubah BCA', 'Bank · •••• 5678', `${RP}4.000.000`]);
    assert.deepEqual((await historyRows(page))[0], ['Cicilan Laptop', 'Tagihan · 18 Mar · BCA', `\u2212${RP}1.000.000`]);

    // A second payment in the same month moves the due date on again, to the 31st.
    await page.click('[data-installment-pay]');
    await save(page);
    await formClosed(page);
    assert.equal((await sections(page)).plans[0][1], 'Cicilan · Jatuh tempo 2026-03-31');

    // The last payment offers what is left; the plan is then paid off and stops asking.
    await page.click('[data-installment-pay]');
    assert.deepEqual([(await form(page)).values.amount, await page.getAttribute('#field-amount', 'max')], ['500000', '500000']);
    await save(page);
    await formClosed(page);
    view = await sections(page);
    assert.deepEqual([view.plansTotal, view.plans], [`Sisa seluruh cicilan${RP}0`, [['Laptop', 'Cicilan · Lunas', `${RP}0`, '100 Laptop terbayar 100%', 'Rincian']]]);
    assert.equal(view.accounts[0][2], `${RP}2.500.000`);
    items = await storedItems(page);
    assert.equal(items.filter((item) => item.installmentId).length, 3);

    // The plan's details: the total cannot fall below what was paid.
    await page.click('[data-installment-edit]');
    shown = await form(page);
    assert.deepEqual([shown.title, shown.values.total, shown.values.accountId], ['Rincian cicilan', '2500000', 'acc-bca']);
    await page.fill('#field-total', '2000000');
    await save(page);
    assert.equal((await form(page)).error, 'Total cicilan tidak boleh lebih kecil dari jumlah yang sudah dibayar.');
    await page.fill('#field-provider', 'Kredit Elektronik');
    await page.fill('#field-total', '3000000');
    await save(page);
    await formClosed(page);
    assert.equal(await toast(page), 'Cicilan diperbarui.');
    assert.deepEqual((await sections(page)).plans[0].slice(0, 3), ['Laptop', 'Kredit Elektronik · Jatuh tempo 2026-04-30', `${RP}500.000`]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// A PNG of `size` bytes drawn by the page: a 3 × 2 picture, padded after its end when asked.
async function png(page, size = 0) {
  const picture = Buffer.from(await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 3;
    canvas.height = 2;
    canvas.getContext('2d').fillRect(0, 0, 3, 2);
    return canvas.toDataURL('image/png').split(',')[1];
  }), 'base64');
  return size > picture.length ? Buffer.concat([picture, Buffer.alloc(size - picture.length)]) : picture;
}

test('refusals name the field and keep what was typed; a logo of exactly 1 MB is taken, one byte more is not', async () => {
  const { context, page, errors } = await openFinance();
  // What the browser would say about a field, and whether the form is still open.
  const refusal = (id) => page.evaluate((field) => ({
    message: document.getElementById(field).validationMessage,
    value: document.getElementById(field).value,
    open: document.getElementById('appDialog').open,
  }), id);
  try {
    await page.click('#addFinanceAccount');
    await page.fill('#field-name', 'Bank Kita');
    await page.fill('#field-number', '1234-5678');
    const saldo = 'Saldo awal harus berupa Rupiah bulat nol atau lebih.';
    for (const typed of ['-5', '1.5']) {
      await page.fill('#field-openingBalance', typed);
      await save(page);
      assert.deepEqual(await refusal('field-openingBalance'), { message: saldo, value: typed, open: true });
    }
    // Beyond a safe integer passes the browser's checks and is refused by the form.
    await page.fill('#field-openingBalance', '9007199254740993');
    await save(page);
    assert.equal((await form(page)).error, saldo);
    assert.equal(await page.inputValue('#field-openingBalance'), '9007199254740993');
    await page.fill('#field-openingBalance', '0');
    await page.fill('#field-number', '12ab');
    await save(page);
    assert.deepEqual([(await form(page)).error, await page.inputValue('#field-number')], ['Isi nama dan nomor rekening/dompet yang benar.', '12ab']);
    await page.fill('#field-number', '1234-5678');

    // Own logos: one byte over 1 MB, a picture that does not open, then exactly 1 MB.
    const choose = (name, buffer, mimeType = 'image/png') => page.setInputFiles('.logo-file', { name, mimeType, buffer });
    await choose('besar.png', await png(page, 1_048_577));
    assert.deepEqual((await form(page)).logos.at(-1), '*Logo sendiri');
    assert.equal(await page.textContent('.logo-upload'), '+ Logo sendiri ✓');
    await save(page);
    assert.equal((await form(page)).error, 'Logo harus PNG, JPEG, atau WebP maksimal 1 MB.');
    await choose('rusak.png', Buffer.from('bukan gambar'));
    await save(page);
    assert.equal((await form(page)).error, 'Logo belum dapat dibuka. Pilih gambar lain.');
    await choose('logo.gif', await png(page), 'image/gif');
    await save(page);
    assert.equal((await form(page)).error, 'Logo harus PNG, JPEG, atau WebP maksimal 1 MB.');
    assert.equal(await page.inputValue('#field-name'), 'Bank Kita');
    assert.equal((await storedItems(page)).length, 0, 'nothing refused is stored');
    await choose('pas.png', await png(page, 1_048_576));
    await save(page);
    await formClosed(page);
    const [account] = await storedItems(page);
    assert.equal(account.logoPreset, '');
    assert.match(account.logoDataUrl, /^data:image\/png;base64,/);
    assert.deepEqual(await page.evaluate(async (url) => {
      const image = new Image();
      image.src = url;
      await image.decode();
      return [image.naturalWidth, image.naturalHeight];
    }, account.logoDataUrl), [64, 64]);
    assert.equal(await page.getAttribute('#financeAccountsOverview .account-logo img', 'src'), account.logoDataUrl);

    // Cash without a name.
    await page.click('#addFinanceAccount');
    await page.selectOption('#field-accountKind', 'cash');
    await save(page);
    assert.deepEqual(await refusal('field-name'), { message: 'Isi nama tempat menyimpan uang.', value: '', open: true });
    await page.keyboard.press('Escape');
    await formClosed(page);

    // A plan: amounts above zero and whole, the instalment within the total.
    await page.click('#addInstallment');
    await page.fill('#field-title', 'Motor');
    await page.fill('#field-monthly', '500000');
    for (const [typed, message] of [['0', 'Total cicilan harus berupa Rupiah bulat di atas nol.'], ['1500000.5', 'Total cicilan harus berupa Rupiah bulat di atas nol.']]) {
      await page.fill('#field-total', typed);
      await save(page);
      assert.deepEqual(await refusal('field-total'), { message, value: typed, open: true });
    }
    await page.fill('#field-total', '400000');
    await save(page);
    assert.equal((await form(page)).error, 'Periksa nama dan nilai angsuran cicilan.');
    await page.fill('#field-total', '1500000');
    await save(page);
    await formClosed(page);

    // A payment: above zero, whole, and not beyond what is left.
    await page.click('[data-installment-pay]');
    for (const [typed, message] of [
      ['0', 'Pembayaran harus berupa Rupiah bulat di atas nol.'],
      ['2500.5', 'Pembayaran harus berupa Rupiah bulat di atas nol.'],
      ['1500001', 'Pembayaran tidak boleh melebihi sisa cicilan.'],
    ]) {
      await page.fill('#field-amount', typed);
      await save(page);
      assert.deepEqual(await refusal('field-amount'), { message, value: typed, open: true });
    }
    await page.keyboard.press('Escape');
    await formClosed(page);
    const items = await storedItems(page);
    assert.deepEqual([items.filter((item) => item.kind === 'finance').length, items.find((item) => item.kind === 'installment').paidIdr], [0, 0]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('an archived account leaves the list and the total; its transactions stay with the name they were saved with', async () => {
  const { context, page, errors } = await openFinance();
  try {
    await seed(page, [
      bank('acc-old', 'Tabungan lama', 300_000),
      bank('acc-new', 'BNI', 100_000, { logoPreset: 'bni' }),
      spend('Listrik', 120_000, '2026-03-09 10:00', { category: 'Tagihan', accountId: 'acc-old', account: 'Tabungan lama' }),
    ]);
    assert.deepEqual((await sections(page)).stat, [`${RP}280.000`, 'Bank, dompet & tunai']);
    await page.click('[aria-label="Ubah Tabungan lama"]');
    await page.click('.account-archive');
    assert.deepEqual(await page.evaluate(() => [document.getElementById('detailTitle').textContent, document.getElementById('detailBody').textContent]), [
      'Arsipkan rekening?',
      'Tabungan lama tidak lagi ditampilkan, ditawarkan, atau dihitung dalam total saldo. 1 transaksi yang memakainya tetap tersimpan dengan nama rekeningnya.',
    ]);
    await page.click('#detailActions button:text-is("Arsipkan")');
    await page.waitForSelector('[aria-label="Ubah Tabungan lama"]', { state: 'detached' });
    assert.equal(await toast(page), 'Rekening diarsipkan.');
    assert.equal(await page.evaluate(() => document.getElementById('appDialog').open), false);
    const view = await sections(page);
    assert.deepEqual([view.accounts.map(([label]) => label), view.stat], [['Ubah BNI'], [`${RP}100.000`, 'Bank, dompet & tunai']]);
    assert.deepEqual(await historyRows(page), [['Listrik', 'Tagihan · 9 Mar · Tabungan lama', `\u2212${RP}120.000`]]);

    // The transaction's editor keeps its account as a choice; saving leaves it named.
    await page.click('[aria-label="Ubah Listrik"]');
    assert.deepEqual(await page.$$eval('#field-accountId option', (options) => options.map((option) => `${option.selected ? '*' : ''}${option.textContent}`)),
      ['Tanpa rekening', 'BNI', '*Tabungan lama']);
    await page.fill('#field-amount', '125000');
    await save(page);
    await formClosed(page);
    const items = await storedItems(page);
    const bill = items.find((item) => item.description === 'Listrik');
    assert.deepEqual([bill.amountIdr, bill.accountId, bill.account], [125_000, 'acc-old', 'Tabungan lama']);
    assert.equal(items.find((item) => item.id === 'acc-old').archived, true);
    // A new transaction is not offered the archived account.
    await page.click('#addFinance');
    assert.deepEqual(await page.$$eval('#field-accountId option', (options) => options.map((option) => option.textContent)), ['Tanpa rekening', 'BNI']);
    await page.keyboard.press('Escape');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('categories and stores are added, renamed, ordered and hidden beside the transaction editor\'s lists', async () => {
  const { context, page, errors } = await openFinance();
  try {
    await seed(page, [
      spend('Belanja harian', 80_000, '2026-03-02 10:00', { merchant: 'indomart' }),
      spend('Sabun', 20_000, '2026-03-03 10:00', { merchant: 'indomart' }),
    ]);
    const changes = await page.evaluateHandle(() => {
      const seen = { count: 0 };
      document.addEventListener('pilvo:finance-choices-changed', () => { seen.count += 1; });
      return seen;
    });
    const options = (name) => page.$$eval(`#field-${name} option`, (list) => list.map((option) => `${option.selected ? '*' : ''}${option.value}`));
    const managed = () => page.$$eval('.choice-dialog .choice-name', (names) => names.map((name) => name.textContent));

    await page.click('#addFinance');
    // A new category: saved, chosen in the form, announced.
    await openChoices(page, 'Kategori');
    assert.equal(await page.textContent('.choice-dialog .dialog-title'), 'Kategori');
    assert.deepEqual(await managed(), ['Belanja', 'Makanan & minuman', 'Transportasi', 'Tagihan', 'Lainnya']);
    await page.click('.choice-dialog .choice-add');
    await page.fill('.choice-editor input', '  belanja ');
    await page.click('.choice-editor [type="submit"]');
    assert.equal(await page.locator('.choice-editor .choice-error:not([hidden])').textContent(), 'Nama ini sudah ada.');
    // Escape closes the editor first, then the dialog.
    await page.keyboard.press('Escape');
    assert.deepEqual([await page.isHidden('.choice-editor'), await page.isVisible('.choice-dialog')], [true, true]);
    await page.click('.choice-dialog .choice-add');
    await page.fill('.choice-editor input', 'Hobi   dan  main');
    await page.click('.choice-editor [type="submit"]');
    await page.waitForSelector('.choice-dialog', { state: 'detached' });
    assert.deepEqual(await options('category'), ['Belanja', 'Makanan & minuman', 'Transportasi', 'Tagihan', 'Lainnya', '*Hobi dan main']);
    assert.equal(await page.evaluate((seen) => seen.count, changes), 1);

    // Ordering: up moves it among its neighbours and keeps the form's choice.
    await openChoices(page, 'Kategori');
    await page.click('[aria-label="Naikkan Hobi dan main"]');
    await page.waitForFunction(() => document.querySelectorAll('.choice-dialog .choice-name')[4]?.textContent === 'Hobi dan main');
    assert.deepEqual(await managed(), ['Belanja', 'Makanan & minuman', 'Transportasi', 'Tagihan', 'Hobi dan main', 'Lainnya']);
    // Focus stays on the same action of the redrawn list.
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Naikkan Hobi dan main');
    assert.equal(await page.getAttribute('[aria-label="Naikkan Belanja"]', 'disabled'), '');
    // Hiding asks first; the form's choice stays when it was not the hidden one.
    await page.click('[aria-label="Hapus Lainnya"]');
    assert.equal(await page.textContent('.choice-confirm-text'), 'Hapus Lainnya dari pilihan? Transaksi lama tetap tersimpan.');
    await page.click('[data-choice-hide]');
    await page.waitForFunction(() => !document.querySelector('.choice-dialog [aria-label="Hapus Lainnya"]'));
    await page.keyboard.press('Escape');
    await page.waitForSelector('.choice-dialog', { state: 'detached' });
    assert.deepEqual(await options('category'), ['Belanja', 'Makanan & minuman', 'Transportasi', 'Tagihan', '*Hobi dan main']);

    // A store renamed: chosen in the form, renamed in earlier transactions, shown at once behind the form.
    assert.deepEqual(await options('merchant'), ['*', 'indomart']);
    await openChoices(page, 'Toko');
    await page.click('[aria-label="Ubah indomart"]');
    assert.equal(await page.inputValue('.choice-editor input'), 'indomart');
    await page.fill('.choice-editor input', 'Indomaret');
    await page.click('.choice-editor [type="submit"]');
    await page.waitForSelector('.choice-dialog', { state: 'detached' });
    assert.deepEqual(await options('merchant'), ['', '*Indomaret']);
    await page.waitForFunction(() => [...document.querySelectorAll('#financeList .transaction-meta')].every((meta) => meta.textContent.startsWith('Indomaret')));
    assert.deepEqual((await storedItems(page)).filter((item) => item.kind === 'finance').map((item) => item.merchant), ['Indomaret', 'Indomaret']);

    // Income has lists of its own.
    await page.selectOption('#field-type', 'income');
    await openChoices(page, 'Kategori');
    assert.deepEqual(await managed(), ['Gaji', 'Pemasukan lain', 'Lainnya']);
    await page.keyboard.press('Escape');
    await page.waitForSelector('.choice-dialog', { state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Kelola Kategori');

    await page.fill('#field-amount', '300000');
    await page.fill('#field-description', 'Jual sepeda');
    await page.selectOption('#field-category', 'Pemasukan lain');
    await save(page);
    await formClosed(page);
    assert.deepEqual((await historyRows(page))[0], ['Jual sepeda', 'Pemasukan lain · 18 Mar · Tunai', `+${RP}300.000`]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('review screenshots of accounts, installments and their forms on a phone and a desktop', async () => {
  for (const [name, viewport] of [['phone', { width: 390, height: 844 }], ['desktop', { width: 1280, height: 820 }]]) {
    const { context, page } = await openFinance({ viewport });
    try {
      await seed(page, [
        bank('acc-bca', 'BCA', 4_250_000, { logoPreset: 'bca', number: '0123 4567 8901' }),
        bank('acc-gopay', 'GoPay', 350_000, { accountKind: 'ewallet', logoPreset: 'gopay', number: '+62 812 3456 7890' }),
        bank('acc-ovo', 'OVO', 120_000, { accountKind: 'ewallet', logoPreset: 'ovo', number: '0812 1111 2222' }),
        bank('acc-cash', 'Dompet harian', 275_000, { accountKind: 'cash', number: '' }),
        bank('acc-tabungan', 'Tabungan pendidikan anak', 12_500_000, { number: '7788 9900' }),
        { type: 'installment', title: 'Laptop kerja', provider: 'Kredit Elektronik', totalIdr: 12_000_000, monthlyIdr: 1_000_000,
          firstDueDate: '2026-01-31', accountId: 'acc-bca', paidIdr: 2_000_000, paymentsCount: 2 },
        { type: 'installment', title: 'Motor', provider: '', totalIdr: 18_000_000, monthlyIdr: 750_000,
          firstDueDate: '2025-06-05', accountId: '', paidIdr: 7_500_000, paymentsCount: 10 },
        { type: 'installment', title: 'Ponsel', provider: 'Paylater', totalIdr: 3_000_000, monthlyIdr: 500_000,
          firstDueDate: '2025-09-10', accountId: 'acc-gopay', paidIdr: 3_000_000, paymentsCount: 6 },
        spend('Belanja bulanan', 1_275_000, '2026-03-17 10:00', { merchant: 'Indomaret', accountId: 'acc-bca', account: 'BCA' }),
        spend('Bensin', 120_000, '2026-03-06 17:00', { category: 'Transportasi', accountId: 'acc-gopay', account: 'GoPay' }),
      ]);
      await page.mouse.move(0, 0);
      const out = (file) => path.join(REPOSITORY, 'tests/output', `finance-accounts-${name}-${file}.png`);
      await page.locator('#financeAccountsOverview').screenshot({ path: out('accounts') });
      await page.locator('#financeInstallmentsOverview').screenshot({ path: out('installments') });
      await page.click('[aria-label="Ubah GoPay"]');
      await page.screenshot({ path: out('account-form') });
      await page.keyboard.press('Escape');
      await formClosed(page);
      await page.click('[data-installment-pay]');
      await page.screenshot({ path: out('payment-form') });
      await page.keyboard.press('Escape');
      await formClosed(page);
      await page.click('#addFinance');
      await page.screenshot({ path: out('transaction-form') });
      await openChoices(page, 'Kategori');
      await page.screenshot({ path: out('choices') });
      await page.keyboard.press('Escape');
      await page.keyboard.press('Escape');
      await formClosed(page);
      await send(page, 'beli kopi 25 ribu');
      await lastReply(page, /^Aku siapkan pengeluaran/);
      await page.selectOption('#draftAccount', 'acc-gopay');
      await page.locator('#draftSection').screenshot({ path: out('draft') });
    } finally {
      await context.close();
    }
  }
});
