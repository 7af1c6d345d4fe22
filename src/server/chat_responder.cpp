/*
 * Answers chat questions without a language model. builtInReply normalizes the question and tests
 * keyword regexes in a fixed order: greeting, thanks and capabilities return at once, while
 * schedule, money, goal and alarm topics each add a paragraph read from the context JSON. A
 * general summary is used only when no topic matched, and a note about connecting a model
 * otherwise. The number helpers print values the Indonesian way, with dots between thousands and a
 * comma before decimals.
 */
#include "server/chat_responder.hpp"

#include "core/ascii.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <regex>
#include <vector>

namespace pilvo {
namespace {

using nlohmann::json;

constexpr std::size_t kListed = 5;  // entries named per list; the rest are counted

bool matches(const std::string& text, const std::regex& expression) { return std::regex_search(text, expression); }

// The question as the page's own question test reads it: trimmed, lower
// case, without a leading "halo pilvo," or "tolong".
// The standard library's regular expressions recurse once per character a
// repetition matches, so a long run ("halo!!!!…") would overflow the stack.
// The page sends at most 4000 characters; the question is read no further.
constexpr std::size_t kMaxQuestionBytes = 4000;

// Trims spaces, then strips an address and then a polite word, once each and in that order: "Halo
// Pilvo, tolong ringkas" becomes "ringkas".
std::string normalizedQuestion(std::string_view message) {
  static const std::regex address(R"(^(?:(?:hai|halo|hei|oke)[,\s]+)?pilvo[,\s]+)");
  static const std::regex politeness(R"(^(?:tolong|coba)\s+)");
  auto text = lowerAscii(message.substr(0, kMaxQuestionBytes));
  const auto first = text.find_first_not_of(" \t\r\n");
  const auto last = text.find_last_not_of(" \t\r\n");
  // An all-whitespace question becomes empty; otherwise the length last - first + 1 keeps both
  // ends.
  text = first == std::string::npos ? "" : text.substr(first, last - first + 1);
  text = std::regex_replace(text, address, "", std::regex_constants::format_first_only);
  return std::regex_replace(text, politeness, "", std::regex_constants::format_first_only);
}

// The digits of a value's whole part, exact for every double: the page may
// send any number, and converting one beyond the range of an integer type is
// undefined. "0" for a value that is not finite.
std::string wholeDigits(double value) {
  if (!std::isfinite(value)) return "0";
  char digits[320];  // the largest double has 309 digits
  // Truncating and dropping the sign first makes %.0f print exact integer digits with no rounding:
  // -1234.7 gives "1234". Callers add the minus sign themselves.
  std::snprintf(digits, sizeof digits, "%.0f", std::fabs(std::trunc(value)));
  return digits;
}

std::string groupThousands(std::string digits) {
  // Dots are inserted from the right so earlier positions stay valid: "1234567" gets a dot at 4,
  // then at 1, giving "1.234.567". A signed index makes strings of three digits or fewer skip the
  // loop.
  for (auto i = static_cast<long long>(digits.size()) - 3; i > 0; i -= 3) {
    digits.insert(static_cast<std::size_t>(i), ".");
  }
  return digits;
}

// A percentage rounded to a whole number: "85", "-3".
std::string wholePercent(double share) {
  // Rounding happens before the sign test, so -0.4 becomes -0.0, which is not below zero, and
  // prints "0" rather than "-0".
  const double rounded = std::round(share);
  return std::string(rounded < 0 ? "-" : "") + wholeDigits(rounded);
}

// Indonesian decimals: "1.500", "2,5".
std::string formatNumber(double value) {
  if (!std::isfinite(value)) return "0";
  // From 2^53 on every double is a whole number; rounding it to cents would
  // only add the multiplication's error.
  constexpr double kWholeFrom = 9007199254740992.0;
  // Below 2^53 the value is rounded to cents: 1234.567 becomes 1234.57, printed as "1.234" plus
  // ",57".
  const double rounded = std::fabs(value) < kWholeFrom ? std::round(value * 100) / 100 : value;
  const double whole = std::trunc(rounded);
  auto text = std::string(rounded < 0 ? "-" : "") + groupThousands(wholeDigits(whole));
  // The cents are read back as a whole number from the rounded value's fraction: 2.5 gives 50.
  const auto hundredths = static_cast<int>(std::lround(std::fabs(rounded - whole) * 100));
  if (hundredths != 0) {
    char fraction[4];
    std::snprintf(fraction, sizeof fraction, "%02d", hundredths);
    std::string decimals = fraction;
    // Only one trailing zero is dropped: 50 prints ",5", but 05 stays ",05".
    if (decimals.back() == '0') decimals.pop_back();
    text += "," + decimals;
  }
  return text;
}

// Gives 0 for a non-object, a missing key, a value of another type, or text with no leading number
// or a non-finite one. strtod reads a numeric prefix, so "25000abc" gives 25000.
double numberAt(const json& object, const char* key) {
  if (!object.is_object()) return 0;
  const auto value = object.find(key);
  if (value == object.end()) return 0;
  if (value->is_number()) return value->get<double>();
  if (value->is_string()) {
    // Amounts typed into forms may arrive as text.
    const auto& text = value->get_ref<const std::string&>();
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    return end != text.c_str() && std::isfinite(parsed) ? parsed : 0;
  }
  return 0;
}

// Numbers come back formatted as formatNumber prints them; booleans, null, arrays and objects give
// an empty string.
std::string textAt(const json& object, const char* key) {
  if (!object.is_object()) return "";
  const auto value = object.find(key);
  if (value == object.end()) return "";
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number()) return formatNumber(value->get<double>());
  return "";
}

// Null unless the key holds an array; the sections use it to tell "not sent" (null) from "sent but
// empty".
const json* listAt(const json& context, const char* key) {
  const auto value = context.find(key);
  return value != context.end() && value->is_array() ? &*value : nullptr;
}

// "a; b; c; dan 2 lainnya"
std::string joinListed(const json& list, const std::function<std::string(const json&)>& describe) {
  std::string joined;
  std::size_t shown = 0;
  for (const auto& entry : list) {
    if (shown == kListed) break;
    if (shown++ > 0) joined += "; ";
    joined += describe(entry);
  }
  if (list.size() > kListed) joined += "; dan " + std::to_string(list.size() - kListed) + " lainnya";
  return joined;
}

// The one-line card of a menu ("Jadwal: 2 belum selesai · 3 kegiatan hari
// ini."), which the page always sends, for questions whose detailed data it
// did not attach.
std::string menuCard(const json& context, const char* title) {
  // The first card whose menu equals title wins; it returns empty when the page sent no cards or
  // none match.
  const auto* cards = listAt(context, "ringkasanMenu");
  if (!cards) return "";
  for (const auto& card : *cards) {
    if (textAt(card, "menu") != title) continue;
    const auto value = textAt(card, "ringkasan");
    const auto detail = textAt(card, "detail");
    return std::string(title) + ": " + value + (detail.empty() ? "" : " · " + detail) + ".";
  }
  return "";
}

// There are three outcomes. A missing list falls back to the menu card or a hint, an empty list
// reports no agenda, and otherwise the count is followed by up to five entries.
std::string scheduleSection(const json& context, bool tomorrow) {
  const char* day = tomorrow ? "besok" : "hari ini";
  const auto* list = listAt(context, tomorrow ? "jadwalBesok" : "jadwalHariIni");
  if (!list) {
    const auto card = menuCard(context, "Jadwal");
    return card.empty() ? "Data jadwal belum ikut terkirim. Coba tanya \"apa jadwal " + std::string(day) + "?\"" : card;
  }
  if (list->empty()) return "Belum ada agenda " + std::string(day) + ".";
  return "Jadwal " + std::string(day) + " (" + std::to_string(list->size()) + " kegiatan): " +
         joinListed(*list,
                    [](const json& entry) {
                      auto title = textAt(entry, "judul");
                      if (title.empty()) title = "Tanpa judul";
                      const auto part = textAt(entry, "subKegiatan");
                      // A sub-activity equal to the title is not repeated, so "Rapat — Rapat"
                      // never appears.
                      if (!part.empty() && part != title) title += " — " + part;
                      const auto time = textAt(entry, "waktu");
                      return time.empty() ? title : title + " (" + time + ")";
                    }) +
         ".";
}

// If the month object is missing, the Keuangan card stands in for the income and expense figures,
// and the accounts total is appended either way.
std::string moneySection(const json& context) {
  const auto month = context.find("keuanganBulanIni");
  std::string text;
  if (month != context.end() && month->is_object()) {
    const double income = numberAt(*month, "pemasukan");
    const double expense = numberAt(*month, "pengeluaran");
    // sisaBulan wins whenever the key exists, even when it is not a number and reads as 0;
    // otherwise the balance is income minus expense.
    const double balance = month->contains("sisaBulan") ? numberAt(*month, "sisaBulan") : income - expense;
    if (income == 0 && expense == 0) {
      text = "Belum ada pemasukan atau pengeluaran yang dicatat bulan ini.";
    } else {
      text = "Bulan ini pemasukan " + formatRupiah(income) + ", pengeluaran " + formatRupiah(expense) +
             ", dan selisih " + formatRupiah(balance) + ".";
      if (balance < 0) {
        text += " Pengeluaran sudah melebihi pemasukan; tahan dulu belanja yang tidak mendesak.";
      } else if (income > 0) {
        // The share is rounded before the 80 test, so 79.6% already counts as 80. For example,
        // income 5.000.000 and expense 4.200.000 give 84, which triggers the warning.
        const double share = std::round(expense / income * 100);
        text += share >= 80 ? " Pengeluaran sudah " + wholePercent(share) + "% dari pemasukan; masih cukup, tapi hati-hati."
                            : " Pengeluaran baru " + wholePercent(share) + "% dari pemasukan.";
      }
    }
  } else {
    text = menuCard(context, "Keuangan");
  }
  if (const auto* accounts = listAt(context, "rekening"); accounts && !accounts->empty()) {
    double total = 0;
    for (const auto& account : *accounts) total += numberAt(account, "saldo");
    text += (text.empty() ? "" : " ") + std::string("Total saldo di ") + std::to_string(accounts->size()) +
            " rekening dan dompet: " + formatRupiah(total) + ".";
  }
  // The hint appears only when neither the month nor the accounts produced any text.
  return text.empty() ? "Data keuangan belum ikut terkirim. Coba tanya \"bagaimana keuangan bulan ini?\"" : text;
}

std::string goalSection(const json& context) {
  const auto* goals = listAt(context, "targetBulanIni");
  if (!goals) {
    const auto card = menuCard(context, "Target Bulanan");
    return card.empty() ? "Data target belum ikut terkirim. Coba tanya \"bagaimana progres target bulan ini?\"" : card;
  }
  if (goals->empty()) return "Belum ada target bulanan yang dicatat.";
  std::size_t reached = 0;
  for (const auto& goal : *goals) {
    const double target = numberAt(goal, "target");
    // A goal with no positive target never counts as reached, even with progress.
    if (target > 0 && numberAt(goal, "progres") >= target) ++reached;
  }
  return "Target bulan ini (" + std::to_string(reached) + " dari " + std::to_string(goals->size()) +
         " tercapai): " +
         joinListed(*goals,
                    [](const json& goal) {
                      const double target = numberAt(goal, "target");
                      const double progress = numberAt(goal, "progres");
                      auto line = textAt(goal, "judul") + " " + formatNumber(progress) + " dari " +
                                  formatNumber(target);
                      if (const auto unit = textAt(goal, "satuan"); !unit.empty()) line += " " + unit;
                      // Dividing by a zero target gives inf or NaN; the check below keeps that out
                      // of the line. For example, progress 12 of 20 km gives "lari 12 dari 20 km
                      // (60%)".
                      const double percent = progress / target * 100;
                      if (target > 0 && std::isfinite(percent)) line += " (" + wholePercent(percent) + "%)";
                      return line;
                    }) +
         ".";
}

std::string alarmSection(const json& context) {
  const auto* alarms = listAt(context, "alarm");
  if (!alarms) {
    const auto card = menuCard(context, "Alarm");
    return card.empty() ? "Data alarm belum ikut terkirim. Coba tanya \"alarm apa yang aktif?\"" : card;
  }
  if (alarms->empty()) return "Belum ada alarm aktif.";
  return "Alarm aktif: " +
         joinListed(*alarms,
                    [](const json& alarm) {
                      std::string details = textAt(alarm, "waktu");
                      const auto repeat = textAt(alarm, "pengulangan");
                      // Time and repetition are joined by ", " only when both exist; with neither,
                      // only the title is shown.
                      if (!repeat.empty()) details += (details.empty() ? "" : ", ") + repeat;
                      const auto title = textAt(alarm, "judul");
                      return details.empty() ? title : title + " (" + details + ")";
                    }) +
         ".";
}

// The menus the sections above do not cover (shopping, health, notes, …).
std::string otherMenus(const json& context) {
  const auto* cards = listAt(context, "ringkasanMenu");
  if (!cards) return "";
  std::vector<std::string> lines;
  for (const auto& card : *cards) {
    const auto title = textAt(card, "menu");
    // These four menus are covered by their own sections in the summary, so they are skipped here
    // along with untitled cards.
    if (title.empty() || title == "Jadwal" || title == "Target Bulanan" || title == "Keuangan" || title == "Alarm") {
      continue;
    }
    lines.push_back(title + " " + textAt(card, "ringkasan"));
  }
  if (lines.empty()) return "";
  std::string joined = "Lainnya: ";
  // Each line is the menu title followed by its summary, joined by "; ".
  for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "; " : "") + lines[i];
  return joined + ".";
}

// `waktuLokal` is the page's Date string ("Tue Mar 04 2025 09:30:00 GMT+0700
// (…)"); it shows the wall-clock date of the user's chosen zone.
std::string longDate(const json& context) {
  static const std::regex form(R"(^(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) (\d{2}) (\d{4}))");
  static const char* const kDays[] = {"Minggu", "Senin", "Selasa", "Rabu", "Kamis", "Jumat", "Sabtu"};
  static const char* const kDayKeys[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Januari", "Februari", "Maret",     "April",   "Mei",      "Juni",
                                        "Juli",    "Agustus",  "September", "Oktober", "November", "Desember"};
  static const char* const kMonthKeys[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto now = textAt(context, "waktuLokal");
  std::smatch parts;
  // The pattern is anchored at the start and names only the listed keys, so both lookups below
  // always find an index inside their table. Any other text gives no date.
  if (!std::regex_search(now, parts, form)) return "";
  const auto index = [](const char* const* keys, std::size_t count, const std::string& key) {
    return static_cast<std::size_t>(std::find(keys, keys + count, key) - keys);
  };
  // stoi drops the leading zero: "Tue Mar 04 2025" becomes "Selasa, 4 Maret 2025".
  return std::string(kDays[index(kDayKeys, 7, parts[1])]) + ", " + std::to_string(std::stoi(parts[3])) + " " +
         kMonths[index(kMonthKeys, 12, parts[2])] + " " + parts[4].str();
}

constexpr const char* kCapabilities =
    "Aku Pilvo, asisten harianmu. Tulis kalimat singkat di kolom perintah dan aku menyiapkan catatannya untuk kamu "
    "periksa: \"rapat tim besok jam 10\" atau \"ingatkan minum obat jam 8 malam\" (jadwal), \"beli kopi 25 ribu\" "
    "(pengeluaran), \"gaji 5 juta\" (pemasukan), \"target lari 20 km bulan ini\" (target), \"bangunkan jam 5 pagi\" "
    "atau \"alarm 5 menit lagi\" (alarm).\n"
    "Aku juga bisa merangkum catatanmu: tanya \"ringkasan hari ini\", \"apa jadwal besok?\", \"bagaimana keuangan "
    "bulan ini?\", \"progres target bulan ini?\", atau \"alarm apa yang aktif?\".";

constexpr const char* kNeedsModel =
    "Pertanyaan umum seperti ini perlu model bahasa, dan Pilvo di komputer ini belum tersambung ke model. Jalankan "
    "model lokal (misalnya Ollama atau server llama.cpp), lalu mulai ulang Pilvo (pilvo atau pilvo serve) dengan "
    "--model-url http://127.0.0.1:11434/v1 --model llama3.2.\n"
    "Sementara itu aku bisa merangkum jadwal, keuangan, target, dan alarm dari catatanmu: coba tanya \"ringkasan hari "
    "ini\".";

}  // namespace

std::string formatRupiah(double amount) {
  // The amount is rounded to whole rupiah and a non-finite one shows as zero: -1499.6 becomes "-Rp
  // 1.500".
  const double whole = std::isfinite(amount) ? std::round(amount) : 0;
  return std::string(whole < 0 ? "-" : "") + "Rp\u00a0" + groupThousands(wholeDigits(whole));
}

std::string builtInReply(std::string_view message, const nlohmann::json& given) {
  // The greeting must be the whole question, so "halo, apa jadwal besok" is not a greeting and
  // goes on to the schedule test.
  static const std::regex greeting(R"(^(?:hai|halo|hei|hi|pagi|siang|sore|malam|selamat (?:pagi|siang|sore|malam))[.!?\s]*$)");
  static const std::regex thanks(R"(^(?:terima ?kasih|makasih|thanks?)\b)");
  static const std::regex capabilities(
      R"(bisa apa|bisa ngapain|bisa bantu apa|apa (?:saja |aja )?yang (?:bisa|dapat) (?:kamu|kau|pilvo)|kemampuan|fitur|cara (?:pakai|memakai|menggunakan)|bantuan|\bhelp\b|panduan|contoh perintah)");
  static const std::regex schedule(
      R"(jadwal|agenda|kegiatan|acara|rapat|jatuh tempo|tenggat|deadline|(?:harus|perlu) (?:dikerjakan|diselesaikan|selesai)|yang (?:harus|perlu)|\bbesok\b)");
  static const std::regex money(R"(uang|keuangan|pengeluaran|pemasukan|saldo|rekening|dompet|belanja|budget|anggaran|tabungan|duit)");
  static const std::regex goals(R"(target|progres|capaian|pencapaian)");
  static const std::regex alarms(R"(alarm|bangun|panggilan)");
  static const std::regex summary(
      R"(ringkas|rangkum|rekap|ikhtisar|^(?:(?:ada apa|apa saja|apa aja|apa|gimana|bagaimana)\s+)?(?:untuk |buat )?hari(?:ku| ini)\b[\s?.!]*$)");
  static const std::regex tomorrow(R"(\bbesok\b)");

  static const json kNoContext = json::object();
  // A context that is not an object is swapped for an empty one, so every lookup finds nothing and
  // each section gives its hint.
  const json& context = given.is_object() ? given : kNoContext;
  const auto question = normalizedQuestion(message);

  if (matches(question, greeting)) {
    return "Halo! Aku Pilvo. Aku bisa merangkum jadwal, keuangan, target, dan alarm dari catatanmu; coba tanya "
           "\"ringkasan hari ini\".";
  }
  if (matches(question, thanks)) return "Sama-sama! Kabari aku kalau ada yang perlu dicatat.";
  if (matches(question, capabilities)) return kCapabilities;

  std::vector<std::string> sections;
  if (matches(question, schedule)) {
    const bool asksTomorrow = matches(question, tomorrow);
    // A question that mentions besok gets tomorrow's list, and today's too only when it also says
    // "hari ini". Without besok, only today's list is given.
    if (!asksTomorrow || question.find("hari ini") != std::string::npos) sections.push_back(scheduleSection(context, false));
    if (asksTomorrow) sections.push_back(scheduleSection(context, true));
  }
  if (matches(question, money)) sections.push_back(moneySection(context));
  if (matches(question, goals)) sections.push_back(goalSection(context));
  if (matches(question, alarms)) sections.push_back(alarmSection(context));

  // The full summary is used only when no topic matched: "ringkasan keuangan" gets the money
  // paragraph alone.
  if (sections.empty() && matches(question, summary)) {
    const auto date = longDate(context);
    sections.push_back(date.empty() ? "Ringkasan hari ini:" : "Ringkasan hari ini, " + date + ":");
    sections.push_back(scheduleSection(context, false));
    sections.push_back(moneySection(context));
    sections.push_back(goalSection(context));
    sections.push_back(alarmSection(context));
    if (auto others = otherMenus(context); !others.empty()) sections.push_back(std::move(others));
  }
  if (sections.empty()) return kNeedsModel;

  std::string reply;
  // Paragraphs are joined by single newlines with none at either end.
  for (const auto& section : sections) reply += (reply.empty() ? "" : "\n") + section;
  return reply;
}

}  // namespace pilvo
