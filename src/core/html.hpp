#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pilvo {

// Just enough HTML reading for the packer: the start tags of <script> and
// <link> elements and the text of inline scripts. Comments are skipped, so a
// commented-out script neither gets a digest nor a version tag.
struct HtmlElement {
  std::string name;            // lower case: "script" or "link"
  std::size_t tagBegin = 0;    // offset of '<'
  std::size_t tagEnd = 0;      // offset just past '>'
  std::size_t contentBegin = 0;  // script text, scripts only
  std::size_t contentEnd = 0;
};

struct AttributeValue {
  std::size_t begin = 0;  // offsets into the document of the value's text
  std::size_t end = 0;
  std::string value;
};

std::vector<HtmlElement> scanScriptsAndLinks(std::string_view html);

// The value of an attribute of a start tag, by case-insensitive name.
std::optional<AttributeValue> findAttribute(std::string_view html, const HtmlElement& element, std::string_view name);

// "sha256-<base64>" for every inline script (one without src), in document order.
std::vector<std::string> inlineScriptDigests(std::string_view html);

}  // namespace pilvo
