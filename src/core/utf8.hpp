#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pilvo {

// At most `characters` whole UTF-8 characters (code points) of the text; a
// character is never cut in two.
std::string firstCharacters(std::string_view text, std::size_t characters);

// The text without the white space at either end that a page's
// String.prototype.trim removes: ASCII spaces and line ends, the no-break
// spaces, the Unicode space separators and the byte-order mark.
std::string_view trimWhiteSpace(std::string_view text);

}  // namespace pilvo
