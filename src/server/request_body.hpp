#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pilvo {

// A request body the local API refuses, with the HTTP status and the
// Indonesian text the page shows.
class ApiInputError : public std::runtime_error {
 public:
  ApiInputError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// Deeper documents are refused before parsing: writing them out again (into
// the model's prompt) recurses once per level.
constexpr std::size_t kMaxJsonDepth = 64;

// The JSON object in `text`; ApiInputError(400, message) for anything else,
// including documents nested deeper than kMaxJsonDepth.
nlohmann::json parseJsonObject(std::string_view text, const char* message);

// What a request's base64 field is refused with: missing or empty, over the
// limit (checked on the text before decoding, then on the bytes), not base64.
struct Base64FieldTexts {
  const char* missing;
  const char* tooLarge;
  const char* notBase64;
};

// The bytes of the string field `name` of `json`, at most `maxBytes` of them;
// ApiInputError 400 or 413 with `texts` otherwise.
std::string readBase64Field(const nlohmann::json& json, const char* name, std::size_t maxBytes,
                            const Base64FieldTexts& texts);

// Empty or only white space.
bool isBlank(std::string_view text);

// The deepest nesting of arrays and objects in a JSON text (strings skipped).
std::size_t jsonNestingDepth(std::string_view text);

}  // namespace pilvo
