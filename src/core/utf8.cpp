/*
 * UTF-8 helpers that work on raw bytes without decoding. One counts characters by their lead
 * bytes; the other strips ASCII and multi-byte white space from both ends of a text.
 */
#include "core/utf8.hpp"

#include <array>

namespace pilvo {
namespace {

// Continuation bytes have the form 10xxxxxx; every other byte starts a character.
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The multi-byte white space of a page's trim, as UTF-8.
constexpr std::array<std::string_view, 19> kWideSpaces = {
    "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007",
    "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000", "\uFEFF",
};

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The length of the white space the text starts (or ends) with, 0 for none.
std::size_t spaceAt(std::string_view text, bool atEnd) {
  if (text.empty()) return 0;
  // Covers space, plus tab through carriage return: tab, line feed, vertical tab, form feed and
  // carriage return.
  if (isAsciiSpace(atEnd ? text.back() : text.front())) return 1;
  const auto matches = [&](std::string_view space) {
    return text.size() >= space.size() &&
           (atEnd ? text.substr(text.size() - space.size()) : text.substr(0, space.size())) == space;
  };
  for (const auto space : kWideSpaces) {
    // Compares bytes, so a wide space counts only when its whole encoding sits at that end.
    if (matches(space)) return space.size();
  }
  return 0;
}

}  // namespace

std::string firstCharacters(std::string_view text, std::size_t characters) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isContinuation(static_cast<unsigned char>(text[i]))) continue;
    // Cuts at the lead byte of character number `characters`. For 2 characters of "aéb", the bytes
    // are a, two bytes for é, then b, so the cut falls before 'b' at byte 3.
    if (seen++ == characters) return std::string(text.substr(0, i));
  }
  // A text with no more than `characters` characters comes back whole.
  return std::string(text);
}

std::string_view trimWhiteSpace(std::string_view text) {
  while (const auto length = spaceAt(text, false)) text.remove_prefix(length);
  while (const auto length = spaceAt(text, true)) text.remove_suffix(length);
  return text;
}

}  // namespace pilvo
