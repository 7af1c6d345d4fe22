// The rules that turn the text read from an Indonesian receipt into a
// reading result: which line is the total, the shop, the date, the lines.
#include "server/receipt_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pilvo {
namespace {

// The expected amounts per line, in order: dots or commas as thousands separators, a trailing ,00
// or ,- dropped, and a fraction rounded, so 99.999,50 gives 100000.
TEST(ReceiptRules, ReadsRupiahAmountsAsTillsPrintThem) {
  const struct {
    const char* line;
    // A weight such as 200g is no amount, but the quantity in "2 x" is; dates, times and a long
    // product code give none.
    std::vector<std::int64_t> amounts;
  } cases[] = {
      {"TOTAL Rp 1.250.000", {1250000}},
      {"Total Belanja Rp1.250.000,00", {1250000}},
      {"Grand Total 25.000,-", {25000}},
      {"TOTAL 25,000", {25000}},
      {"Jumlah 99.999,50", {100000}},
      {"Kopi Bubuk 200g  2 x 25.000", {2, 25000}},
      {"Tagihan 16/12/2026 10:42", {}},
      {"PLU 8992761001234567 12.000", {12000}},
  };
  for (const auto& example : cases) EXPECT_EQ(amountsOnLine(example.line), example.amounts) << example.line;
}

// Expects the first valid date as year-month-day: slashes, dashes, dots and Indonesian month names
// are read, 16-12-26 gives 2026-12-16, the impossible 31/02/2026 is skipped for 01.03.2026, and a
// phone number gives none.
TEST(ReceiptRules, ReadsTheFirstRealDate) {
  const struct {
    const char* text;
    const char* date;  // nullptr: none
  } cases[] = {
      {"Tgl 16/12/2026 10:42", "2026-12-16"},
      {"16-12-26 Kasir 2", "2026-12-16"},
      {"2026-12-16T10:42", "2026-12-16"},
      {"Tanggal: 16 Des 2026", "2026-12-16"},
      {"Jakarta, 5 Agustus 2026", "2026-08-05"},
      {"31/02/2026 lalu 01.03.2026", "2026-03-01"},
      {"Telp 022-1234567", nullptr},
  };
  for (const auto& example : cases) {
    const auto date = firstDateIn(example.text);
    if (example.date) {
      EXPECT_EQ(date.value_or("none"), example.date) << example.text;
    } else {
      EXPECT_FALSE(date) << example.text;
    }
  }
}

// The total line wins over subtotal, cash and change; Grand Total beats an earlier Total, Total
// Belanja beats a Total Item count, and a TOTAL BAYAR label takes its amount from the next line.
TEST(ReceiptRules, TakesTheTotalNeverTheCashOrChange) {
  const struct {
    const char* name;
    std::string text;
    std::int64_t total;
  } cases[] = {
      {"plain total between subtotal and cash",
       "INDOMARET\nSub Total 106.500\nTOTAL 100.000\nTunai 150.000\nKembali 50.000", 100000},
      {"grand total over total", "WARUNG BU SRI\nTotal 45.000\nPPN 4.500\nGrand Total 49.500\nCash 50.000", 49500},
      {"total belanja over the items' count", "ALFAMART\nTotal Item 3\nTotal Belanja Rp 27.300\nTUNAI Rp 30.000",
       27300},
      {"the amount in the next column line", "APOTEK SEHAT\nTOTAL BAYAR\nRp 73.000\nKEMBALIAN 27.000", 73000},
  };
  for (const auto& example : cases) {
    const auto result = readReceiptText(example.text);
    // A text with a total is classed as a receipt bound for expenses.
    EXPECT_EQ(result["documentType"], "receipt") << example.name;
    EXPECT_EQ(result["destination"], "expense") << example.name;
    EXPECT_EQ(result["amountIdr"], example.total) << example.name;
  }
}

TEST(ReceiptRules, AReceiptGivesShopDateAndLines) {
  // A full receipt: the first line names the shop and the title, the first date is taken, and the
  // total is 100000 rather than the subtotal, discount, cash or change.
  const auto result = readReceiptText(
      "TOKO MAKMUR JAYA\nJl. Merdeka No. 12, Bandung\nTelp 022-1234567\n16/12/2026 10:42  Kasir: Rina\n"
      "--------------------------------\nKopi Bubuk 200g  2 x 25.000\n                         50.000\n"
      "Gula Pasir 1kg           18.500\nMinyak Goreng 2L         38.000\n--------------------------------\n"
      "Sub Total               106.500\nDiskon                    6.500\nTOTAL                   100.000\n"
      "Tunai                   150.000\nKembali                  50.000\nTerima kasih\n");
  EXPECT_EQ(result["merchant"], "TOKO MAKMUR JAYA");
  EXPECT_EQ(result["title"], "TOKO MAKMUR JAYA");
  EXPECT_EQ(result["date"], "2026-12-16");
  EXPECT_EQ(result["amountIdr"], 100000);
  // Items keep their titles without prices; the "2 x 25.000" line takes its amount, 50000, from
  // the line below and records quantity 2, while single items carry no quantity.
  const nlohmann::json items = nlohmann::json::array({
      {{"title", "Kopi Bubuk 200g"}, {"amountIdr", 50000}, {"quantity", 2}},
      {{"title", "Gula Pasir 1kg"}, {"amountIdr", 18500}},
      {{"title", "Minyak Goreng 2L"}, {"amountIdr", 38000}},
  });
  EXPECT_EQ(result["items"], items);
  // The full text is kept, lines after the total included.
  EXPECT_NE(result["text"].get<std::string>().find("Terima kasih"), std::string::npos);
}

// Without a total the text becomes a note: the first non-blank line is its title, the date is
// still read, no amount is set and items is empty, even though "Bayar tunai 50.000" holds an
// amount.
TEST(ReceiptRules, TextWithoutATotalIsADocumentNote) {
  const auto result = readReceiptText(
      "  \nSURAT KETERANGAN DOMISILI\nNomor: 470/123/2026\nYang bertanda tangan di bawah ini menerangkan bahwa\n"
      "Bayar tunai 50.000\nJakarta, 5 Agustus 2026\n");
  EXPECT_EQ(result["documentType"], "document");
  EXPECT_EQ(result["destination"], "note");
  EXPECT_EQ(result["title"], "SURAT KETERANGAN DOMISILI");
  EXPECT_EQ(result["date"], "2026-08-05");
  EXPECT_FALSE(result.contains("amountIdr"));
  EXPECT_EQ(result["items"], nlohmann::json::array());
}

// Three thousand lines of five characters are cut to 10 000 characters; with the two-byte é the
// size stays within 20 000 bytes.
TEST(ReceiptRules, KeepsTheTextWithinThePagesLimitInWholeCharacters) {
  std::string longText;
  for (int i = 0; i < 3000; ++i) longText += "Rp é\n";
  const auto text = readableText(longText);
  EXPECT_LE(text.size(), 10000u * 2);
  // 10 000 characters, the last one whole.
  std::size_t characters = 0;
  // Counts characters by counting each byte that is not a UTF-8 continuation byte (10xxxxxx).
  for (const unsigned char byte : text) characters += (byte & 0xC0) != 0x80;
  EXPECT_EQ(characters, 10000u);
  // Each line is trimmed, blank lines are dropped and CRLF counts as a line end.
  EXPECT_EQ(readableText("  a  \n\n\n  b\r\n"), "a\nb");
}

}  // namespace
}  // namespace pilvo
