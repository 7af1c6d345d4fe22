/*
 * Reads and checks the JSON of API request bodies, refusing bad input with an ApiInputError that
 * carries the HTTP status and the page's text.
 */
#include "server/request_body.hpp"

#include "core/strict_base64.hpp"

#include <algorithm>
#include <cctype>

namespace pilvo {

nlohmann::json parseJsonObject(std::string_view text, const char* message) {
  if (jsonNestingDepth(text) > kMaxJsonDepth) throw ApiInputError(400, message);
  // With exceptions off, malformed text parses to a discarded value, which is not an object and so
  // ends in the same 400.
  auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) throw ApiInputError(400, message);
  return value;
}

std::string readBase64Field(const nlohmann::json& json, const char* name, std::size_t maxBytes,
                            const Base64FieldTexts& texts) {
  const auto field = json.find(name);
  if (field == json.end() || !field->is_string() || field->get_ref<const std::string&>().empty()) {
    throw ApiInputError(400, texts.missing);
  }
  const auto& text = field->get_ref<const std::string&>();
  // Refused before decoding: the base64 of more than `maxBytes` is longer.
  if (text.size() > (maxBytes + 2) / 3 * 4) throw ApiInputError(413, texts.tooLarge);
  auto bytes = decodeStrictBase64(text);
  if (!bytes) throw ApiInputError(400, texts.notBase64);
  // Sixteen characters can decode to twelve bytes, above a limit of 10, so the decoded size is
  // checked again.
  if (bytes->size() > maxBytes) throw ApiInputError(413, texts.tooLarge);
  return std::move(*bytes);
}

bool isBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

std::size_t jsonNestingDepth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool inString = false;
  bool escaped = false;
  // Brackets inside strings do not count, and a backslash skips the next character so "\"" does
  // not end a string: {"a":[1,{"b":"]"}]} gives 3. Closers at depth 0 are ignored.
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace pilvo
