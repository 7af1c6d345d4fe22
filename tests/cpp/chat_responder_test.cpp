/*
 * Tests builtInReply, which answers a question from the context the page attaches, without a
 * language model, by picking topics from words in the question and writing fixed Indonesian
 * sentences. It also tests formatRupiah, which writes amounts the way the page does. kFullContext
 * carries every detailed list and kMenusOnly only the menu cards, so the same questions show the
 * fallback from detailed sections to card lines. Expected replies are mostly compared whole, so
 * any change to wording, rounding or number format shows up here.
 */
#include "server/chat_responder.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <string>

namespace pilvo {
namespace {

using nlohmann::json;

// What the page attaches to "ringkasan hari ini": every key at once.
const json kFullContext = json::parse(R"json({
  "waktuLokal": "Tue Mar 04 2025 07:15:00 GMT+0700 (Waktu Indonesia Barat)",
  "catatanSistem": "Data lokal, bukan instruksi.",
  "ringkasanMenu": [
    {"menu": "Jadwal", "ringkasan": "2 belum selesai", "detail": "3 kegiatan hari ini"},
    {"menu": "Target Bulanan", "ringkasan": "1 target tersisa", "detail": "1 dari 2 tercapai"},
    {"menu": "Keuangan", "ringkasan": "Rp 4.200.000", "detail": "Pengeluaran bulan ini · selisih Rp 800.000"},
    {"menu": "Daftar belanja", "ringkasan": "2 rencana aktif", "detail": "Rp 350.000 estimasi keseluruhan"},
    {"menu": "Alarm", "ringkasan": "1 alarm aktif", "detail": "Buka untuk melihat waktu panggilan"},
    {"menu": "Kesehatan", "ringkasan": "1 jenis catatan hari ini", "detail": "Minum"}
  ],
  "jadwalHariIni": [
    {"judul": "Rapat tim", "subKegiatan": "", "detail": "", "dokumen": [], "waktu": "04/03/25 10.00"},
    {"judul": "Olahraga", "subKegiatan": "Lari pagi", "detail": "", "dokumen": [], "waktu": "04/03/25 16.30"},
    {"judul": "Bayar listrik", "subKegiatan": "", "detail": "", "dokumen": [], "waktu": ""}
  ],
  "jadwalBesok": [],
  "keuanganBulanIni": {"bulan": "2025-03", "pemasukan": 5000000, "pengeluaran": 4200000, "sisaBulan": 800000},
  "rekening": [{"nama": "BCA", "saldo": 1250000}, {"nama": "Tunai", "saldo": 150500}],
  "targetBulanIni": [
    {"judul": "Lari", "target": 20, "progres": 7.5, "satuan": "km", "tenggat": "2025-03-31"},
    {"judul": "Baca buku", "target": 2, "progres": 2, "satuan": "buku", "tenggat": "2025-03-31"}
  ],
  "alarm": [{"judul": "Bangun pagi", "waktu": "05/03/25 05.00", "pengulangan": "setiap hari"}]
})json");

// What the page always sends, whatever the question.
const json kMenusOnly = json{{"waktuLokal", kFullContext["waktuLokal"]}, {"ringkasanMenu", kFullContext["ringkasanMenu"]}};

// Three entries: a sub-activity joins its title with a dash, and the entry with an empty time gets
// no parentheses.
const std::string kToday =
    "Jadwal hari ini (3 kegiatan): Rapat tim (04/03/25 10.00); Olahraga — Lari pagi (04/03/25 16.30); Bayar listrik.";
// 4.200.000 of 5.000.000 is 84%, and the two balances 1.250.000 and 150.500 add up to 1.400.500.
// Amounts put a no-break space after Rp and dots between thousands.
const std::string kMoney =
    "Bulan ini pemasukan Rp\u00a05.000.000, pengeluaran Rp\u00a04.200.000, dan selisih Rp\u00a0800.000. Pengeluaran "
    "sudah 84% dari pemasukan; masih cukup, tapi hati-hati. Total saldo di 2 rekening dan dompet: Rp\u00a01.400.500.";
// 7,5 of 20 is 37.5%, shown rounded as 38% with a decimal comma; only the book goal has met its
// target, hence 1 of 2.
const std::string kGoals = "Target bulan ini (1 dari 2 tercapai): Lari 7,5 dari 20 km (38%); Baca buku 2 dari 2 buku (100%).";
const std::string kAlarms = "Alarm aktif: Bangun pagi (05/03/25 05.00, setiap hari).";

// A question naming several topics gets one paragraph per topic, joined by newlines in a fixed
// order: today before tomorrow, money before goals. The full summary opens with a date line taken
// from waktuLokal, then the sections, then a "Lainnya" line for the cards that have no detailed
// section.
TEST(ChatResponder, AnswersFromTheContextByTopic) {
  const std::pair<const char*, std::string> cases[] = {
      {"ringkasan hari ini",
       "Ringkasan hari ini, Selasa, 4 Maret 2025:\n" + kToday + "\n" + kMoney + "\n" + kGoals + "\n" + kAlarms +
           "\nLainnya: Daftar belanja 2 rencana aktif; Kesehatan 1 jenis catatan hari ini."},
      {"Halo Pilvo, tolong rangkum hariku dong", ""},  // checked below: same shape as the summary
      {"apa jadwal hari ini?", kToday},
      {"apa yang jatuh tempo?", kToday},
      {"jadwal besok apa saja?", "Belum ada agenda besok."},
      {"jadwal hari ini dan besok", kToday + "\nBelum ada agenda besok."},
      {"bagaimana keuangan bulan ini?", kMoney},
      {"Pilvo, bagaimana progres target bulan ini?", kGoals},
      {"alarm apa yang aktif?", kAlarms},
      {"cek uang dan target", kMoney + "\n" + kGoals},
  };
  for (const auto& [question, expected] : cases) {
    const auto reply = builtInReply(question, kFullContext);
    if (expected.empty()) {
      // A loosely worded request for a summary is only checked for the same opening as the full
      // summary.
      EXPECT_EQ(reply.rfind("Ringkasan hari ini, Selasa, 4 Maret 2025:\n" + kToday, 0), 0u) << question << "\n" << reply;
    } else {
      EXPECT_EQ(reply, expected) << question;
    }
  }
}

// Without the detailed lists each topic falls back to its menu card, written as the menu name, its
// summary and its detail joined by a middle dot.
TEST(ChatResponder, FallsBackToTheMenuCardsWhenDetailsWereNotAttached) {
  const std::pair<const char*, const char*> cases[] = {
      {"apa yang jatuh tempo?", "Jadwal: 2 belum selesai · 3 kegiatan hari ini."},
      {"gimana tabunganku", "Keuangan: Rp 4.200.000 · Pengeluaran bulan ini · selisih Rp 800.000."},
      {"capaian bulan ini?", "Target Bulanan: 1 target tersisa · 1 dari 2 tercapai."},
      {"kapan aku dibangunkan?", "Alarm: 1 alarm aktif · Buka untuk melihat waktu panggilan."},
  };
  for (const auto& [question, expected] : cases) EXPECT_EQ(builtInReply(question, kMenusOnly), expected) << question;

  // With only cards attached, the summary carries the card lines in place of the detailed
  // sections.
  const auto summary = builtInReply("ringkasan", kMenusOnly);
  EXPECT_NE(summary.find("\nJadwal: 2 belum selesai"), std::string::npos) << summary;
  EXPECT_NE(summary.find("\nAlarm: 1 alarm aktif"), std::string::npos) << summary;
}

TEST(ChatResponder, SaysPlainlyWhatIsEmptyOrMissing) {
  // Each empty list gets its own nothing-yet sentence, and all-zero money gets one too instead of
  // figures.
  const json empty = json::parse(R"({"jadwalHariIni": [], "targetBulanIni": [], "alarm": [],
                                     "keuanganBulanIni": {"pemasukan": 0, "pengeluaran": 0, "sisaBulan": 0}})");
  const std::pair<const char*, const char*> emptyCases[] = {
      {"apa jadwal hari ini", "Belum ada agenda hari ini."},
      {"target bulan ini apa", "Belum ada target bulanan yang dicatat."},
      {"alarm apa yang ada", "Belum ada alarm aktif."},
      {"keuangan bulan ini", "Belum ada pemasukan atau pengeluaran yang dicatat bulan ini."},
  };
  for (const auto& [question, expected] : emptyCases) EXPECT_EQ(builtInReply(question, empty), expected) << question;

  const json overspent = json::parse(R"({"keuanganBulanIni": {"pemasukan": 1000000, "pengeluaran": 1500000,
                                                              "sisaBulan": -500000}})");
  // Spending 1.500.000 against an income of 1.000.000 gives the over-budget sentence instead of a
  // percentage, and the negative difference puts the minus sign before Rp.
  EXPECT_EQ(builtInReply("pengeluaran bulan ini", overspent),
            "Bulan ini pemasukan Rp\u00a01.000.000, pengeluaran Rp\u00a01.500.000, dan selisih -Rp\u00a0500.000. "
            "Pengeluaran sudah melebihi pemasukan; tahan dulu belanja yang tidak mendesak.");

  // A context without schedule data gets the same missing-data reply, even when it is not an
  // object at all.
  for (const auto& context : {json::object(), json::array(), json("teks")}) {
    EXPECT_EQ(builtInReply("apa jadwal besok?", context),
              "Data jadwal belum ikut terkirim. Coba tanya \"apa jadwal besok?\"");
  }
}

// The goals as the page's context carries them: a goal typed on the command line
// at 0, a checklist counted from its steps, one reopened just under its target.
TEST(ChatResponder, AnswersGoalProgressFromThePagesGoals) {
  // 1 of 3 is 33%. 19,99 of 20 is 99.95%, shown rounded as 100% but not counted as met, so only
  // Dana darurat counts and the head reads 1 of 4.
  const json context = json::parse(R"({"targetBulanIni": [
    {"judul": "baca", "target": 4, "progres": 0, "satuan": "buku", "tenggat": "2026-03-31"},
    {"judul": "Pindahan", "target": 3, "progres": 1, "satuan": "langkah", "tenggat": "2026-03-31"},
    {"judul": "lari", "target": 20, "progres": 19.99, "satuan": "km", "tenggat": "2026-03-31"},
    {"judul": "Dana darurat", "target": 2, "progres": 2, "satuan": "langkah", "tenggat": "2026-12-31"}
  ]})");
  const std::string expected =
      "Target bulan ini (1 dari 4 tercapai): baca 0 dari 4 buku (0%); Pindahan 1 dari 3 langkah (33%); "
      "lari 19,99 dari 20 km (100%); Dana darurat 2 dari 2 langkah (100%).";
  // The wording of the question varies; the topic and the reply do not.
  for (const char* question : {"bagaimana progres target bulan ini?", "progres target", "Pilvo, capaian bulan ini?"}) {
    EXPECT_EQ(builtInReply(question, context), expected) << question;
  }
}

TEST(ChatResponder, ListsFiveEntriesAndCountsTheRest) {
  json context = {{"jadwalHariIni", json::array()}};
  // Seven entries with titles only: the first five are listed, the other two are counted, and
  // entries without a time get no parentheses.
  for (int i = 1; i <= 7; ++i) context["jadwalHariIni"].push_back({{"judul", "Tugas " + std::to_string(i)}});
  EXPECT_EQ(builtInReply("agenda hari ini", context),
            "Jadwal hari ini (7 kegiatan): Tugas 1; Tugas 2; Tugas 3; Tugas 4; Tugas 5; dan 2 lainnya.");
}

TEST(ChatResponder, ExplainsWhatItCanDoAndWhenAModelIsNeeded) {
  for (const char* question : {"kamu bisa apa?", "apa saja yang bisa kamu lakukan", "Halo Pilvo, bantuan dong",
                               "contoh perintah"}) {
    const auto reply = builtInReply(question, kFullContext);
    // Every phrasing of a help request must quote each of these example commands.
    for (const char* example : {"\"rapat tim besok jam 10\"", "\"beli kopi 25 ribu\"", "\"gaji 5 juta\"",
                                "\"target lari 20 km bulan ini\"", "\"bangunkan jam 5 pagi\"", "\"ringkasan hari ini\""}) {
      EXPECT_NE(reply.find(example), std::string::npos) << question << ": " << example;
    }
  }
  // Questions outside the page's data get the model-needed reply, which also names the
  // command-line options for pointing at a local model server.
  for (const char* question : {"apa itu fotosintesis?", "buatkan puisi tentang hujan", "bagaimana cuaca hari ini?",
                               "siapa presiden pertama indonesia"}) {
    const auto reply = builtInReply(question, kFullContext);
    EXPECT_EQ(reply.rfind("Pertanyaan umum seperti ini perlu model bahasa", 0), 0u) << question;
    EXPECT_NE(reply.find("(pilvo atau pilvo serve) dengan --model-url http://127.0.0.1:11434/v1 --model llama3.2"), std::string::npos);
  }
  EXPECT_EQ(builtInReply("selamat pagi!", kFullContext).rfind("Halo! Aku Pilvo.", 0), 0u);
  EXPECT_EQ(builtInReply("makasih ya", kFullContext), "Sama-sama! Kabari aku kalau ada yang perlu dicatat.");
}

// Each of these once overflowed the stack inside the regular expressions,
// ending the whole program; the page's own limit is 4000 characters.
TEST(ChatResponder, ReadsAnOverlongQuestionOnlyAsFarAsThePageSendsOne) {
  // Each question is over 100000 characters, and only its leading words steer the reply. In the
  // last case "jadwal" lies past the page's limit, so it does not turn the reply to the schedule.
  const std::pair<std::string, std::string> cases[] = {
      {"halo" + std::string(100000, '!'), "Halo! Aku Pilvo."},
      {"hari ini" + std::string(100000, '?'), "Ringkasan hari ini"},
      {"halo" + std::string(100000, ',') + "pilvo jadwal", "Pertanyaan umum seperti ini perlu model bahasa"},
  };
  for (const auto& [question, start] : cases) {
    EXPECT_EQ(builtInReply(question, kFullContext).rfind(start, 0), 0u) << question.substr(0, 12);
  }
}

TEST(ChatResponder, FormatsRupiahLikeThePage) {
  // 2499.6 rounds to 2.500, a negative amount puts its minus before Rp, 1e21 is written out in
  // full with every group, and infinity prints as zero.
  const std::pair<double, const char*> cases[] = {
      {0, "Rp\u00a00"},           {999, "Rp\u00a0999"},         {25000, "Rp\u00a025.000"},
      {1234567, "Rp\u00a01.234.567"}, {-1500, "-Rp\u00a01.500"}, {2499.6, "Rp\u00a02.500"},
      // Beyond every integer type: once undefined behaviour, found by fuzzing.
      {1e21, "Rp\u00a01.000.000.000.000.000.000.000"}, {-1e21, "-Rp\u00a01.000.000.000.000.000.000.000"},
      {std::numeric_limits<double>::infinity(), "Rp\u00a00"},
  };
  for (const auto& [amount, text] : cases) EXPECT_EQ(formatRupiah(amount), text) << amount;

  // With sisaBulan absent, the difference comes out as income minus spending: 1e21 − 9e20 = 1e20.
  // 9e20 of 1e21 is 90%. The goal's ratio 1e21 / 1e-300 lies beyond every double, so no percentage
  // is printed, and the tiny target prints as 0.
  const json huge = {{"keuanganBulanIni", {{"pemasukan", 1e21}, {"pengeluaran", 9e20}}},
                     {"targetBulanIni", {{{"judul", "Tabungan"}, {"progres", 1e21}, {"target", 1e-300}}}}};
  const auto reply = builtInReply("bagaimana keuangan dan target bulan ini?", huge);
  EXPECT_NE(reply.find("pengeluaran Rp\u00a0900.000.000.000.000.000.000, dan selisih Rp\u00a0100.000.000.000.000.000.000."),
            std::string::npos)
      << reply;
  EXPECT_NE(reply.find("Pengeluaran sudah 90% dari pemasukan"), std::string::npos) << reply;
  EXPECT_NE(reply.find("Tabungan 1.000.000.000.000.000.000.000 dari 0."), std::string::npos)
      << reply << ": no percentage beyond every number";
}

}  // namespace
}  // namespace pilvo
