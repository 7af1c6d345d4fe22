#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pilvo {

// Decodes standard base64 (A–Z a–z 0–9 + /) and accepts only the canonical
// form: padded to a multiple of four with at most two "=", nothing after the
// padding, no white space, and zero bits in the unused tail of the last
// symbol. Every byte string has exactly one accepted text.
std::optional<std::string> decodeStrictBase64(std::string_view text);

}  // namespace pilvo
