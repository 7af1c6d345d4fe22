#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace pilvo {

// The assistant's answer when no language model is connected: summaries of
// the day, the schedule, the month's money, goals and alarms read from the
// context the page sends (its Indonesian keys: waktuLokal, jadwalHariIni,
// jadwalBesok, keuanganBulanIni, rekening, targetBulanIni, alarm,
// ringkasanMenu), what Pilvo can do with example commands, and otherwise a
// plain note that general questions need a model and how to connect one.
// Paragraphs are separated by "\n".
std::string builtInReply(std::string_view message, const nlohmann::json& context);

// Whole rupiah the way the page shows them: "Rp 25.000" (with a no-break
// space), "-Rp 1.500".
std::string formatRupiah(double amount);

}  // namespace pilvo
