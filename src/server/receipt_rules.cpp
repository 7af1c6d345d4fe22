/*
 * Reads a total, shop name, date and items out of recognised text, using regular expressions over
 * trimmed, non-empty lines. readReceiptText splits the text with linesOf, picks the total line by
 * totalRank, takes the shop name from the head with merchantOf, reads items between the second
 * line and the total line with itemsOf, and searches the whole text with firstDateIn. Items and
 * total both read their figures through amountsOnLine. Without a total the result becomes a note
 * titled by its first wordy line.
 */
#include "server/receipt_rules.hpp"

#include "core/ascii.hpp"
#include "core/utf8.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <regex>
#include <vector>

namespace pilvo {

namespace {

using nlohmann::json;

// The page's review field holds this many characters of the text read.
constexpr std::size_t kMaxTextCharacters = 10000;
constexpr std::size_t kMaxTitleCharacters = 120;
constexpr std::size_t kMaxItems = 100;
// Twelve digits of rupiah: more than any receipt, less than a safe integer.
constexpr std::int64_t kMaxAmount = 999'999'999'999;

std::string trimmed(std::string_view text) {
  constexpr const char* kSpace = " \t\r\v\f";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The "<=" lets the piece after the last newline through, so "a\n\n b" gives "a" and "b", with
  // the blank line dropped.
  while (start <= text.size()) {
    const auto end = text.find('\n', start);
    const auto line = trimmed(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::size_t letterCount(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](unsigned char c) { return std::isalpha(c); }));
}

// Lines whose amount is never the total: money handed over or given back,
// parts of the total, counts.
bool isNotTotal(const std::string& lower) {
  static const std::regex kRefused(
      R"(\b(tunai|cash|kembali|kembalian|change|sub\s*-?\s*total|subtotal|diskon|disc|discount|hemat|potongan|ppn|pajak|tax|dpp|poin|point|item|qty|kuantitas|debit|kartu|card|voucher|donasi)\b)");
  return std::regex_search(lower, kRefused);
}

// How surely a line names the total: 3 "grand total", 2 "total belanja" and
// its kin, 1 a plain "total"; 0 none.
int totalRank(const std::string& lower) {
  // Refused words are tested first so that "Sub Total 50.000" ranks 0 instead of matching the
  // plain "total".
  if (isNotTotal(lower)) return 0;
  static const std::regex kGrand(R"(\bgrand\s*total\b)");
  static const std::regex kSpecific(
      R"(\b(total\s*(belanja|bayar|pembayaran|harga|tagihan|transaksi|akhir)|jumlah\s*(bayar|tagihan|pembayaran)|amount\s*due)\b)");
  static const std::regex kPlain(R"(\b(total|ttl)\b)");
  if (std::regex_search(lower, kGrand)) return 3;
  if (std::regex_search(lower, kSpecific)) return 2;
  if (std::regex_search(lower, kPlain)) return 1;
  return 0;
}

// Lines of a receipt's head and foot that are no shop name and no item.
bool isMetaLine(const std::string& lower) {
  static const std::regex kMeta(
      R"(\b(jl|jln|jalan|telp|tlp|phone|hp|wa|npwp|no|nomor|kasir|cashier|struk|receipt|nota|invoice|faktur|tanggal|tgl|date|jam|waktu|time|member|terima\s*kasih|thank|www|http|email|kode|ref|trx|id|pt|cv)\b)");
  return std::regex_search(lower, kMeta);
}

bool hasDateOrTime(const std::string& line) {
  static const std::regex kDateOrTime(R"(\d{1,4}[/.-]\d{1,2}[/.-]\d{2,4}|\b\d{1,2}:\d{2}\b)");
  return std::regex_search(line, kDateOrTime);
}

bool validDate(int year, int month, int day) {
  if (year < 2000 || year > 2099 || month < 1 || month > 12 || day < 1) return false;
  static constexpr std::array<int, 12> kDays{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Within 2000 to 2099 every fourth year is leap, 2000 included through the 400 rule; February's
  // entry in kDays is never read.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2) return day <= (leap ? 29 : 28);
  return day <= kDays[month - 1];
}

std::string dateKey(int year, int month, int day) {
  char key[32];
  std::snprintf(key, sizeof key, "%04d-%02d-%02d", year, month, day);
  return key;
}

int fullYear(const std::string& digits) {
  const int year = std::stoi(digits);
  // A two-digit year is placed within 2000 to 2099: "26" gives 2026.
  return digits.size() == 2 ? 2000 + year : year;
}

int monthByName(const std::string& name) {
  static const std::array<const char*, 12> kMonths{"jan", "feb", "mar", "apr", "me", "jun",
                                                   "jul", "ag", "sep", "o", "nov", "de"};
  // The table matches by prefix, and "may" and "aug" share no prefix with "me" and "ag", so the
  // English spellings are checked first; "desember" and "dec" both start with "de" and give 12.
  if (name.rfind("may", 0) == 0) return 5;
  if (name.rfind("aug", 0) == 0) return 8;
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (name.rfind(kMonths[i], 0) == 0) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::string merchantOf(const std::vector<std::string>& lines) {
  // Only the first six lines are looked at; a line is skipped when it has fewer than three letters
  // or matches the meta, total or date patterns.
  const auto head = std::min<std::size_t>(lines.size(), 6);
  for (std::size_t i = 0; i < head; ++i) {
    const auto lower = lowerAscii(lines[i]);
    if (letterCount(lines[i]) < 3 || isMetaLine(lower) || totalRank(lower) > 0 || hasDateOrTime(lines[i])) continue;
    // A name, not a line of figures.
    const auto digits = std::count_if(lines[i].begin(), lines[i].end(), [](unsigned char c) { return std::isdigit(c); });
    if (static_cast<std::size_t>(digits) > letterCount(lines[i])) continue;
    // Strips leading marks and trailing marks other than '.' and ')', so "** TOKO MAJU **" gives
    // "TOKO MAJU".
    static const std::regex kEdges(R"(^[^A-Za-z0-9]+|[^A-Za-z0-9.)]+$)");
    return firstCharacters(std::regex_replace(lines[i], kEdges, ""), kMaxTitleCharacters);
  }
  return {};
}

// The item's name: the line up to its first figure (a quantity or a price).
std::string itemName(const std::string& line) {
  // "200g" and "2L" belong to the name.
  static const std::regex kFigures(R"(\s+(\d+\s*[xX@*]|[xX@]\s*\d|(rp\.?\s*)?\d[\d.,]*(?!\w)).*$)", std::regex::icase);
  static const std::regex kEdges(R"(^[^A-Za-z0-9]+|[^A-Za-z0-9.)%]+$)");
  // Example: "Indomie Goreng 2 x 3.500 7.000" loses everything from " 2 x", giving "Indomie
  // Goreng"; a trailing "%" survives the edge trim.
  return std::regex_replace(std::regex_replace(line, kFigures, ""), kEdges, "");
}

std::optional<int> quantityOn(const std::string& line) {
  // Up to three digits before x, @ or *, then a price digit, optionally after "Rp": "2 x 3.500"
  // gives 2, while a quantity of 0 counts as none.
  static const std::regex kQuantity(R"((?:^|\s)(\d{1,3})\s*[xX@*]\s*(?:rp\.?\s*)?\d)", std::regex::icase);
  std::smatch match;
  if (!std::regex_search(line, match, kQuantity)) return std::nullopt;
  const int quantity = std::stoi(match[1].str());
  return quantity > 0 ? std::optional<int>(quantity) : std::nullopt;
}

bool isItemCandidate(const std::string& line) {
  const auto lower = lowerAscii(line);
  // isNotTotal is tested on its own because totalRank also returns 0 for lines such as "Tunai
  // 100.000", which must not become items.
  return letterCount(line) >= 2 && totalRank(lower) == 0 && !isNotTotal(lower) && !isMetaLine(lower) &&
         !hasDateOrTime(line);
}

json itemsOf(const std::vector<std::string>& lines, std::size_t first, std::size_t end,
             std::optional<std::int64_t> total) {
  json items = json::array();
  for (std::size_t i = first; i < end && items.size() < kMaxItems; ++i) {
    if (!isItemCandidate(lines[i])) continue;
    const auto& line = lines[i];
    auto amounts = amountsOnLine(line);
    auto quantity = quantityOn(line);
    // The line's sum printed on a line of figures below it (after the name,
    // or after the quantity and price).
    if (i + 1 < end && letterCount(lines[i + 1]) <= 2) {
      const auto below = amountsOnLine(lines[i + 1]);
      if (!below.empty()) {
        if (!quantity) quantity = quantityOn(lines[i + 1]);
        amounts = below;
        ++i;
      }
    }
    if (amounts.empty()) continue;
    // The last figure on the line is taken as the item's sum, after any quantity and unit price;
    // zero or an amount above the total drops the line.
    const auto amount = amounts.back();
    if (amount <= 0 || (total && amount > *total)) continue;
    const auto name = itemName(line);
    if (letterCount(name) < 2) continue;
    json item{{"title", firstCharacters(name, kMaxTitleCharacters)}, {"amountIdr", amount}};
    if (quantity) item["quantity"] = *quantity;
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

std::vector<std::int64_t> amountsOnLine(std::string_view line) {
  // Thousands grouped by dots (or commas, as some tills print), or a run of
  // digits; then two digits of cents, and the ",-" of a whole amount. A
  // figure glued to letters or other figures is no amount.
  static const std::regex kAmount(
      R"((^|[^\w.,:/])(?:rp\.?\s*)?(\d{1,3}(?:\.\d{3})+|\d{1,3}(?:,\d{3})+|\d+)(?:[.,](\d{2}))?(?:,-)?(?=$|[^\w.,:/]|[.,](?!\d)))",
      std::regex::icase);
  std::vector<std::int64_t> amounts;
  const std::string text(line);
  // The leading group consumes one separating character and the lookahead consumes none, so "3.500
  // 7.000" yields 3500 and 7000, while "16/12/2026" and "14:05" yield nothing because '/' and ':'
  // may neither precede nor follow an amount.
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kAmount); it != std::sregex_iterator(); ++it) {
    std::string digits;
    for (const char c : (*it)[2].str()) {
      if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    }
    // More than twelve digits would exceed kMaxAmount anyway and could overflow stoll, so such
    // figures are skipped before conversion.
    if (digits.size() > 12) continue;
    std::int64_t amount = std::stoll(digits);
    // Cents of 50 or more round up: "1.250,50" is 1251 and "1.250,49" is 1250.
    if ((*it)[3].matched && std::stoi((*it)[3].str()) >= 50) ++amount;
    if (amount <= kMaxAmount) amounts.push_back(amount);
  }
  return amounts;
}

std::optional<std::string> firstDateIn(std::string_view view) {
  const auto text = lowerAscii(view);
  static const std::regex kNumeric(R"((^|[^\d])(\d{1,4})[/.-](\d{1,2})[/.-](\d{2,4})(?!\d))");
  static const std::regex kNamed(
      R"((^|[^\d])(\d{1,2})[\s.-]*(jan|feb|mar|apr|mei|may|jun|jul|ag|aug|sep|okt|oct|nov|des|dec)[a-z]*\.?[\s.,-]*(\d{4}|\d{2})(?!\d))");
  struct Found {
    std::ptrdiff_t at;
    std::string key;
  };
  std::optional<Found> earliest;
  // Both patterns feed one candidate, and the match starting earliest in the text wins whichever
  // pattern found it; impossible dates such as "31/02/2026" are passed over.
  const auto consider = [&](std::ptrdiff_t at, int year, int month, int day) {
    if (!validDate(year, month, day)) return;
    if (!earliest || at < earliest->at) earliest = Found{at, dateKey(year, month, day)};
  };
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kNumeric); it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    // A four-digit first group is read as year-month-day ("2026-12-16"); one or two digits mean
    // day-month-year with a two- or four-digit year, and a three-digit year is ignored.
    if (m[2].length() == 4) {
      consider(m.position(2), std::stoi(m[2].str()), std::stoi(m[3].str()), std::stoi(m[4].str()));
    } else if (m[2].length() <= 2 && m[4].length() != 3) {
      consider(m.position(2), fullYear(m[4].str()), std::stoi(m[3].str()), std::stoi(m[2].str()));
    }
  }
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kNamed); it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    // The "[a-z]*" after the month stem swallows the rest of a full name, so "16 Desember 2026"
    // gives "2026-12-16".
    consider(m.position(2), fullYear(m[4].str()), monthByName(m[3].str()), std::stoi(m[2].str()));
  }
  if (!earliest) return std::nullopt;
  return earliest->key;
}

std::string readableText(std::string_view text) {
  std::string joined;
  for (const auto& line : linesOf(text)) {
    if (!joined.empty()) joined += '\n';
    joined += line;
  }
  return firstCharacters(joined, kMaxTextCharacters);
}

json readReceiptText(std::string_view text) {
  const auto lines = linesOf(text);
  std::optional<std::int64_t> total;
  std::size_t totalLine = lines.size();
  int bestRank = 0;
  // Equal rank replaces, so the last line of the highest rank wins: "Total 50.000" then "Grand
  // Total 55.000" gives 55000, and of two plain "Total" lines the later one counts.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int rank = totalRank(lowerAscii(lines[i]));
    if (rank == 0 || rank < bestRank) continue;
    auto amounts = amountsOnLine(lines[i]);
    // A total printed in its own column can land on the next line.
    if (amounts.empty() && i + 1 < lines.size() && letterCount(lines[i + 1]) <= 2) amounts = amountsOnLine(lines[i + 1]);
    // The line's last figure is the total; a line with no figure, or a figure of 0, leaves the
    // search going.
    if (amounts.empty() || amounts.back() <= 0) continue;
    bestRank = rank;
    total = amounts.back();
    totalLine = i;
  }

  const auto merchant = merchantOf(lines);
  json result{{"text", readableText(text)}, {"merchant", merchant}};
  if (const auto date = firstDateIn(text)) result["date"] = *date;
  if (total) {
    result["documentType"] = "receipt";
    result["destination"] = "expense";
    result["title"] = merchant;
    result["amountIdr"] = *total;
    result["category"] = "Belanja";
    // Items are sought from the second line up to, but not including, the total line, and none may
    // exceed the total.
    result["items"] = itemsOf(lines, 1, totalLine, total);
  } else {
    result["documentType"] = "document";
    result["destination"] = "note";
    std::string title;
    for (const auto& line : lines) {
      // The note's title is the first line with at least three letters, or empty when no line has
      // that many.
      if (letterCount(line) >= 3) {
        title = firstCharacters(line, kMaxTitleCharacters);
        break;
      }
    }
    result["title"] = title;
    result["category"] = "Lainnya";
    result["items"] = json::array();
  }
  return result;
}

}  // namespace pilvo
