#pragma once

#include <string_view>
#include <vector>

namespace pilvo::cloud {

// The pieces of text between separators, empty ones included ("a,,b" → a, "", b).
inline std::vector<std::string_view> splitText(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace pilvo::cloud
