#include "core/strict_base64.hpp"

#include <cstdint>

namespace pilvo {
namespace {

int symbolValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> decodeStrictBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < text.size() && padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
  const auto symbols = text.substr(0, text.size() - padding);

  std::string bytes;
  bytes.reserve(symbols.size() * 3 / 4);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : symbols) {
    const int value = symbolValue(c);
    if (value < 0) return std::nullopt;  // also a third "=" or one in the middle
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  // Bits left over must be zero, or two texts would decode to the same bytes.
  if ((buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
  return bytes;
}

}  // namespace pilvo
