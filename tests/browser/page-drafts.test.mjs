// The command line and the draft card in Chromium, against `pilvo serve`.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { at, bubbles, draft, lastReply, send, storedItems, toast, usePilvo } from '../helpers/pilvo-page.mjs';

const TUESDAY_MORNING = at('2026-12-15 09:00');
const SAVED_REPLY = 'Sudah kusimpan di perangkatmu. Ada lagi yang ingin kamu catat?';
const RP = 'Rp\u00a0';

const pilvo = usePilvo();

// One fresh profile per test; a script error anywhere fails the test.
async function withPilvo(options, run) {
  const { context, page, errors } = await pilvo.open({ now: TUESDAY_MORNING, ...options });
  try {
    await run(page, context);
    assert.deepEqual(errors.map(String), []);
  } finally {
    await context.close();
  }
}

async function save(page, reply = SAVED_REPLY) {
  await page.click('#saveDraft');
  await lastReply(page, reply);
}

describe('a schedule from the command line', () => {
  test('is checked, saved once on a double press, and still there after a reload', () => withPilvo({}, async (page) => {
    assert.equal(await page.textContent('#heroTitle'), 'Selamat pagi');
    assert.equal(await page.textContent('#connectionText'), 'Data lokal');
    assert.equal(await page.textContent('#footerStorage'), 'Data tersimpan di perangkat ini');
    assert.equal(await page.isVisible('#chatEmpty'), true);

    await page.press('#commandInput', 'Enter');
    assert.equal(await toast(page), 'Ketik atau ucapkan perintah dulu');
    await send(page, '   ');
    assert.deepEqual(await bubbles(page), []);
    assert.equal((await draft(page)).shown, false);

    await send(page, 'rapat tim besok jam 10');
    assert.equal(await lastReply(page, /^Aku siapkan/), 'Aku siapkan jadwal rapat tim. Tekan Simpan jika sudah sesuai.');
    assert.equal(await page.inputValue('#commandInput'), '');
    assert.deepEqual(await draft(page), {
      shown: true,
      badge: 'Jadwal',
      title: 'rapat tim',
      rows: { Durasi: 'Sampai kegiatan berikutnya / 23.59', Pengingat: '30 menit sebelumnya' },
      date: '2026-12-16',
      time: '10:00',
      suggestion: null,
      warning: null,
      save: 'Simpan',
      saveEnabled: true,
    });
    assert.deepEqual((await bubbles(page)).map(({ role, text }) => [role, text]), [
      ['user', 'rapat tim besok jam 10'],
      ['assistant', 'Aku siapkan jadwal rapat tim. Tekan Simpan jika sudah sesuai.'],
    ]);

    await page.dblclick('#saveDraft');
    await lastReply(page, SAVED_REPLY);
    assert.equal(await toast(page), 'Sudah disimpan di perangkat ini');
    assert.equal((await draft(page)).shown, false);
    const items = await storedItems(page);
    assert.equal(items.length, 1);
    assert.deepEqual(
      (({ kind, type, title, eventAt, remindAt, durationMinutes, recurrence, sourceText, clarification, issues, syncStatus }) => (
        { kind, type, title, eventAt, remindAt, durationMinutes, recurrence, sourceText, clarification, issues, syncStatus }))(items[0]),
      {
        kind: 'reminder',
        type: 'reminder',
        title: 'rapat tim',
        eventAt: '2026-12-16T03:00:00.000Z',
        remindAt: '2026-12-16T02:30:00.000Z',
        durationMinutes: null,
        recurrence: null,
        sourceText: 'rapat tim besok jam 10',
        clarification: '',
        issues: [],
        syncStatus: 'local',
      },
    );
    assert.equal('conflictConsent' in items[0], false);
    assert.equal((await bubbles(page)).filter((bubble) => bubble.text === SAVED_REPLY).length, 1);

    await page.clock.runFor(2_800);
    assert.equal(await toast(page), null);

    await page.reload();
    await page.waitForFunction(() => window.__PILVO_APP_READY === true);
    await send(page, 'apa jadwal besok?');
    assert.equal(await lastReply(page, /^Jadwal besok/), 'Jadwal besok: rapat tim (Rab, 16 Des, 10.00).');
    assert.equal((await storedItems(page)).length, 1);
  }));

  test('three clicks in one task still store one item', () => withPilvo({}, async (page) => {
    await send(page, 'beli kopi 25 ribu');
    await lastReply(page, /^Aku siapkan/);
    await page.evaluate(() => {
      const button = document.getElementById('saveDraft');
      button.click();
      button.click();
      button.click();
    });
    await lastReply(page, SAVED_REPLY);
    assert.equal((await storedItems(page)).length, 1);
  }));

  test('a meeting without a topic waits for the answer, and "batal" drops it', () => withPilvo({}, async (page) => {
    const question = 'Meeting-nya tentang apa? Sebutkan topik, orang, atau timnya supaya jadwalnya jelas.';
    await send(page, 'rapat besok jam 10');
    await lastReply(page, question);
    assert.equal((await draft(page)).shown, false);

    await send(page, 'Tentang   anggaran Q1');
    await lastReply(page, 'Oke, detail meeting sudah ditambahkan. Periksa jadwalnya lalu tekan Simpan.');
    const shown = await draft(page);
    assert.equal(shown.title, 'rapat');
    assert.equal(shown.rows['Sub kegiatan'], 'anggaran Q1');
    assert.equal(shown.saveEnabled, true);
    await save(page);
    const [item] = await storedItems(page);
    assert.equal(item.subtitle, 'anggaran Q1');
    assert.equal(item.sourceText, 'rapat besok jam 10; Tentang   anggaran Q1');
    assert.equal(item.clarification, '');
    assert.deepEqual(item.issues, []);

    await send(page, 'meeting sore besok jam 4');
    await lastReply(page, question);
    await send(page, 'batal');
    await lastReply(page, 'Baik, jadwal itu belum disimpan.');
    assert.equal((await draft(page)).shown, false);
    assert.equal((await storedItems(page)).length, 1);
  }));

  test('"Chat baru" forgets a question that is still open', () => withPilvo({}, async (page) => {
    await page.route('**/api/chat', (route) => route.fulfill({ json: { text: 'Tidak ada yang perlu dibatalkan.' } }));
    await send(page, 'rapat besok jam 10');
    await lastReply(page, /^Meeting-nya tentang apa/);
    await page.click('#clearConversation');
    assert.deepEqual(await bubbles(page), []);
    await send(page, 'batal');
    await lastReply(page, 'Tidak ada yang perlu dibatalkan.');
  }));

  test('without a clock time the draft suggests 09.00 until the user confirms a time', () => withPilvo({}, async (page) => {
    await send(page, 'ingatkan olahraga besok');
    await lastReply(page, /^Aku siapkan/);
    let shown = await draft(page);
    assert.equal(shown.time, '09:00');
    assert.equal(shown.warning, 'Jam tidak disebutkan; sementara diatur pukul 09.00.');
    assert.equal(shown.saveEnabled, false);
    assert.equal(shown.suggestion, 'Gunakan 09.00');

    await page.click('#draftUseSuggestedTime');
    shown = await draft(page);
    assert.deepEqual([shown.warning, shown.saveEnabled, shown.suggestion], [null, true, null]);

    await send(page, 'ingatkan minum obat besok');
    await lastReply(page, /^Aku siapkan/);
    await page.fill('#draftEventTime', '07:30');
    shown = await draft(page);
    assert.deepEqual([shown.warning, shown.saveEnabled, shown.suggestion], [null, true, null]);
    await save(page);
    const [item] = await storedItems(page);
    assert.deepEqual([item.eventAt, item.remindAt, item.issues], ['2026-12-16T00:30:00.000Z', '2026-12-16T00:00:00.000Z', []]);
  }));

  test('the date and time editor refuses what is not a date', () => withPilvo({}, async (page) => {
    await send(page, 'rapat tim besok jam 10');
    await lastReply(page, /^Aku siapkan/);
    // Chromium's date field takes month, day and year as typed segments.
    await page.focus('#draftEventDate');
    await page.keyboard.type('02312026');
    let shown = await draft(page);
    assert.deepEqual([shown.warning, shown.saveEnabled], ['Tanggal atau jam belum valid.', false]);

    await page.fill('#draftEventDate', '2026-12-20');
    await page.fill('#draftEventTime', '');
    shown = await draft(page);
    assert.deepEqual([shown.warning, shown.saveEnabled], ['Pilih tanggal dan jam jadwal.', false]);

    await page.fill('#draftEventTime', '14:15');
    shown = await draft(page);
    assert.deepEqual([shown.warning, shown.saveEnabled], [null, true]);
    await save(page);
    assert.equal((await storedItems(page))[0].eventAt, '2026-12-20T07:15:00.000Z');
  }));

  test('a length in the sentence is read and kept within a day', () => withPilvo({}, async (page) => {
    const cases = [
      ['rapat tim besok jam 10 selama 0 menit', '1 menit'],
      ['rapat tim besok jam 10 selama 30 jam', '1440 menit'],
      ['rapat tim besok jam 10 SELAMA 45 Menit', '45 menit'],
      ['rapat tim besok jam 10 selama 99999999999999999999 menit', '1440 menit'],
      ['rapat tim besok jam 10 selama dua jam', 'Sampai kegiatan berikutnya / 23.59'],
      ['rapat tim besok jam 10 selama 2 jam', '120 menit'],
    ];
    for (const [index, [command, duration]] of cases.entries()) {
      await send(page, command);
      await page.waitForFunction((count) => document.querySelectorAll('#chatMessages .chat-message').length === count, 2 * (index + 1));
      await lastReply(page, /^Aku siapkan/);
      assert.equal((await draft(page)).rows.Durasi, duration, command);
    }
    await save(page);
    assert.equal((await storedItems(page))[0].durationMinutes, 120);
  }));

  test('a schedule that clashes asks once more, and a new time asks again', () => withPilvo({}, async (page) => {
    await send(page, 'rapat tim besok jam 10 selama 60 menit');
    await lastReply(page, /^Aku siapkan/);
    await save(page);

    const clash = 'Jadwal akan bertabrakan dengan rapat tim selama 60 menit (10.00). Yakin tetap di waktu yang sama?';
    await send(page, 'review desain besok jam 10');
    await lastReply(page, /^Aku siapkan/);
    await page.click('#saveDraft');
    await page.waitForFunction((text) => document.getElementById('draftWarning').textContent === text, clash);
    let shown = await draft(page);
    assert.deepEqual([shown.save, shown.saveEnabled], ['Tetap simpan', true]);

    await page.fill('#draftEventTime', '10:30');
    shown = await draft(page);
    assert.deepEqual([shown.save, shown.warning], ['Simpan', null]);
    await page.click('#saveDraft');
    await page.waitForFunction(() => document.getElementById('draftWarning').textContent.startsWith('Jadwal akan bertabrakan'));
    assert.equal((await draft(page)).save, 'Tetap simpan');
    assert.equal((await storedItems(page)).length, 1);

    await save(page);
    assert.deepEqual((await storedItems(page)).map((item) => item.title).sort(), ['rapat tim selama 60 menit', 'review desain']);
  }));

  test('a failed save keeps the draft and can be pressed again', () => withPilvo({}, async (page) => {
    await send(page, 'beli kopi 25 ribu');
    await lastReply(page, /^Aku siapkan/);
    await page.evaluate(() => {
      const put = IDBObjectStore.prototype.put;
      window.restorePut = () => { IDBObjectStore.prototype.put = put; };
      IDBObjectStore.prototype.put = () => { throw new DOMException('Penuh', 'QuotaExceededError'); };
    });
    await page.click('#saveDraft');
    await page.waitForFunction(() => !document.getElementById('draftWarning').hidden);
    const shown = await draft(page);
    assert.deepEqual([shown.shown, shown.warning, shown.saveEnabled], [true, 'Belum berhasil menyimpan, coba lagi', true]);
    assert.equal((await storedItems(page)).length, 0);

    await page.evaluate(() => window.restorePut());
    await save(page);
    assert.equal((await storedItems(page)).length, 1);
  }));
});

describe('other drafts', () => {
  test('money in and out, and a monthly goal', () => withPilvo({}, async (page) => {
    await send(page, 'beli kopi 25 ribu');
    assert.equal(await lastReply(page, /^Aku siapkan/), `Aku siapkan pengeluaran ${RP}25.000. Tekan Simpan jika sudah sesuai.`);
    let shown = await draft(page);
    assert.deepEqual([shown.badge, shown.title, shown.rows], ['Pengeluaran', 'beli kopi', {
      Nominal: `${RP}25.000`, Kategori: 'Belanja', Rekening: 'Tunai', Tanggal: 'Sel, 15 Des, 09.00',
    }]);
    await save(page);

    await send(page, 'gaji 5 juta');
    assert.equal(await lastReply(page, /^Aku siapkan/), `Aku siapkan pemasukan ${RP}5.000.000. Tekan Simpan jika sudah sesuai.`);
    assert.equal((await draft(page)).badge, 'Pemasukan');
    await save(page);

    await send(page, 'target baca 4 buku bulan ini');
    await lastReply(page, /^Aku siapkan target/);
    shown = await draft(page);
    assert.deepEqual([shown.badge, shown.rows], ['Target bulanan', { Target: '4 buku', Bulan: '2026-12', Tenggat: '2026-12-31', Bidang: 'Belajar' }]);
    await save(page);

    const items = await storedItems(page);
    const byType = Object.fromEntries(items.map((item) => [item.type, item]));
    assert.deepEqual([byType.expense.kind, byType.expense.amountIdr, byType.expense.occurredAt], ['finance', 25000, '2026-12-15T02:00:00.000Z']);
    assert.deepEqual([byType.income.kind, byType.income.amountIdr], ['finance', 5000000]);
    assert.deepEqual([byType.goal.kind, byType.goal.targetValue, byType.goal.unit], ['goal', 4, 'buku']);
  }));

  test('"pengeluaran" alone asks for the amount', () => withPilvo({}, async (page) => {
    const cases = [
      ['pengeluaran', 'Sebutkan nominal dan keterangannya, misalnya “pengeluaran kopi 25 ribu”.'],
      ['Pemasukan!', 'Sebutkan nominal dan keterangannya, misalnya “Pemasukan! kopi 25 ribu”.'],
    ];
    for (const [command, reply] of cases) {
      await send(page, command);
      await lastReply(page, reply);
      assert.equal((await draft(page)).shown, false);
    }
  }));

  test('alarms: a correction moves the time, a passed time is refused, and a good one is set', () => withPilvo({}, async (page) => {
    await send(page, 'ralat jam 9');
    await lastReply(page, 'Koreksi belum mengubah apa pun. Sebutkan alarm dan jamnya secara lengkap, atau periksa draf sebelum menyimpan.');

    await send(page, 'alarm');
    await lastReply(page, 'Aku belum bisa memasang alarmnya. Sebutkan waktu alarm. Contoh: alarm 5 menit lagi atau alarm besok jam 7 pagi.');
    let shown = await draft(page);
    assert.deepEqual([shown.badge, shown.rows['Waktu panggilan'], shown.saveEnabled], ['Alarm', 'Belum ditentukan', false]);

    await send(page, 'alarm 1 menit lagi');
    await lastReply(page, /^Aku siapkan alarm/);
    assert.deepEqual((await draft(page)).rows, { 'Waktu panggilan': 'Sel, 15 Des, 09.01', Pengulangan: 'Sekali' });
    await page.clock.fastForward(120_000);
    await page.click('#saveDraft');
    shown = await draft(page);
    assert.deepEqual([shown.warning, shown.saveEnabled], ['Waktu alarm sudah lewat. Tulis waktu baru di chat.', false]);
    assert.equal((await storedItems(page)).length, 0);

    await send(page, 'alarm bangun besok jam 7');
    await lastReply(page, /^Aku siapkan alarm/);
    await send(page, 'eh maaf jam 8');
    await lastReply(page, 'Jam alarm sudah diperbarui. Periksa lalu tekan Simpan.');
    assert.equal((await draft(page)).rows['Waktu panggilan'], 'Rab, 16 Des, 08.00');
    await save(page, 'Alarm sudah kupasang. Aku akan memanggilmu saat waktunya tiba.');
    assert.equal(await toast(page), 'Alarm tersimpan. Biarkan Pilvo tetap terbuka.');
    const [alarm] = await storedItems(page);
    assert.deepEqual([alarm.kind, alarm.ringAt, alarm.enabled], ['alarm', '2026-12-16T01:00:00.000Z', true]);
  }));
});

describe('typed text stays text', () => {
  test('markup in a title is shown literally in the draft, the chat, the answers and the history', () => withPilvo({}, async (page) => {
    const command = 'rapat <img src=x onerror="window.pwned=1"> & \'tim\' besok jam 10';
    await send(page, command);
    await lastReply(page, /^Aku siapkan/);
    const { title } = await draft(page);
    assert.match(title, /<img src=x onerror="window\.pwned=1"> & 'tim'/);
    await save(page);
    assert.equal((await storedItems(page))[0].title, title);
    await send(page, 'apa jadwal besok?');
    assert.equal(await lastReply(page, /^Jadwal besok/), `Jadwal besok: ${title} (Rab, 16 Des, 10.00).`);
    assert.equal((await bubbles(page))[0].text, command);
    await page.click('#openChatHistory');
    assert.equal(await page.textContent('#chatHistory .chat-history-title'), command);
    assert.deepEqual(await page.evaluate(() => [document.querySelectorAll('img').length, window.pwned]), [0, undefined]);
  }));
});

describe('the chosen time zone, not the browser\'s', () => {
  test('drafts, dates and the greeting follow the Pilvo setting', () => withPilvo({
    timezoneId: 'America/New_York',
    storage: { 'pilvo-time-zone': 'Asia/Jayapura' },
    now: at('2026-12-15 09:30', '+09:00'),
  }, async (page) => {
    // New York is at 19:30 on the 14th here.
    assert.equal(await page.textContent('#heroTitle'), 'Selamat pagi');
    await send(page, 'rapat tim besok jam 10');
    await lastReply(page, /^Aku siapkan/);
    const shown = await draft(page);
    assert.deepEqual([shown.date, shown.time], ['2026-12-16', '10:00']);
    await save(page);
    assert.equal((await storedItems(page))[0].eventAt, '2026-12-16T01:00:00.000Z');

    await send(page, 'beli kopi 25 ribu kemarin');
    await lastReply(page, /^Aku siapkan/);
    assert.equal((await draft(page)).rows.Tanggal, 'Sen, 14 Des, 09.30');

    await send(page, 'jam berapa sekarang?');
    await lastReply(page, 'Sekarang Selasa, 15 Desember 2026 pukul 09.30.');
  }));

  test('the greeting changes with the wall-clock hour', () => withPilvo({ now: at('2026-12-15 04:59') }, async (page) => {
    const steps = [['Selamat malam', 0], ['Selamat pagi', 60_000], ['Selamat siang', 6 * 3_600_000], ['Selamat sore', 4 * 3_600_000], ['Selamat malam', 4 * 3_600_000]];
    for (const [greeting, wait] of steps) {
      // Jumping fires each due timer once; the minute timer then reads the new hour.
      if (wait) await page.clock.fastForward(wait);
      assert.equal(await page.textContent('#heroTitle'), greeting);
    }
  }));
});
