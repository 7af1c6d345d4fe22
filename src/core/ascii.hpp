#pragma once

#include <string>
#include <string_view>

namespace pilvo {

// ASCII letters in lower case, every other byte unchanged whatever the
// process's locale: header and host names, schemes, file extensions,
// e-mail addresses, keywords in questions.
inline std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  for (auto& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace pilvo
