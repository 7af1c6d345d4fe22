#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pilvo {

// The reading result the page turns into a record: `documentType` ("receipt"
// or "document"), `destination` ("expense" or "note"), `merchant`, `title`,
// `amountIdr`, `date` (YYYY-MM-DD), `category`, `text` and `items` (`title`,
// `amountIdr`, optional `quantity`), from the text recognised on a receipt
// or document, by rules written for Indonesian receipts: the total is taken
// from "Grand Total", "Total Belanja"/"Total Bayar" or "Total" lines (never
// from "Tunai", "Kembali", "Subtotal" or the like), amounts are read with
// dotted (or comma) thousands and optional cents, with or without "Rp".
nlohmann::json readReceiptText(std::string_view text);

// The rupiah amounts written on one line, in order ("Rp 1.250.000,00" is
// 1250000; cents are rounded to whole rupiah).
std::vector<std::int64_t> amountsOnLine(std::string_view line);

// The first calendar date written in the text, as YYYY-MM-DD: 16/12/2026,
// 16-12-26, 2026-12-16, 16 Des 2026 or 16 Desember 2026.
std::optional<std::string> firstDateIn(std::string_view text);

// The text as the page keeps it: lines trimmed, blank lines dropped, cut to
// whole characters within the page's 10 000.
std::string readableText(std::string_view text);

}  // namespace pilvo
