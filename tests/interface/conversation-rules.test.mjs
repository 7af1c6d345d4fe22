import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { isConversation } from '../../interface/conversation-rules.js';
import { isConversation as fromAssistant } from '../../interface/assistant.js';

describe('isConversation', () => {
  const questions = [
    'halo pilvo, kapan rapat berikutnya',
    'hai pilvo kapan libur',
    'oke, pilvo, apa jadwal hari ini',
    'Pilvo berapa pengeluaran bulan ini',
    'tolong cek saldo',
    'coba jelaskan anggaran',
    'beli kopi 25 ribu?',
    'apa jadwal hari ini?',
    'APAKAH besok hujan',
    'bagaimana progres target',
    'gimana kabarmu',
    'kenapa saldo berkurang',
    'mengapa begitu',
    'siapa yang rapat',
    'di mana rapat besok',
    'dimana kuncinya',
    'bolehkah aku istirahat',
    'bisakah jadwalku dirapikan',
    'bisa kamu bantu',
    'bisakah kamu bantu',
    'tampilkan agenda besok',
    'lihat pengeluaran',
    'lihatkan target',
    'cek alarm',
    'ceritakan soal pilvo',
    'rekomendasi makan siang',
    'sarankan rencana minggu ini',
    '  apa  ',
    'apa,kah',
  ];
  for (const text of questions) {
    test(`question: ${JSON.stringify(text)}`, () => assert.equal(isConversation(text), true));
  }

  const commands = [
    'rapat tim besok jam 10',
    'beli kopi 25 ribu',
    'apartemen bayar sewa 2 juta',
    'cekatan belajar tiap hari',
    'bisa rapat besok jam 9',
    'lihatlah nanti',
    'alarm 5 menit lagi',
    'tolong',
    'pilvo',
    'halo',
    'target baca 4 buku bulan ini',
    'catat pengeluaran makan 30 ribu kapan-kapan',
    '',
  ];
  for (const text of commands) {
    test(`command: ${JSON.stringify(text)}`, () => assert.equal(isConversation(text), false));
  }

  test('the assistant module answers with the same rule', () => {
    assert.equal(fromAssistant, isConversation);
  });

  test('a missing text is a command', () => {
    for (const value of [undefined, null, 42]) assert.equal(isConversation(value), false);
  });
});
