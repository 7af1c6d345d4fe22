/*
 * A small forward scanner over page text that finds <script> and <link> start tags, the text of
 * scripts and attribute values, all as offsets into the original string. scanScriptsAndLinks walks
 * from each '<' and skips comments. findAttribute re-reads the attributes of one tag it found.
 * inlineScriptDigests combines the two to hash every script that has no src. Tag and attribute
 * names match without regard to case, because the helpers lower the text and compare it against
 * lower-case prefixes.
 */
#include "core/html.hpp"

#include "core/digest.hpp"

#include <cctype>

namespace pilvo {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The prefix must be given in lower case, because only the text side is lowered; a prefix "Script"
// would never match.
bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
  if (at + prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i]) return false;
  }
  return true;
}

// Finds the '>' closing a start tag, honouring quoted attribute values.
std::size_t endOfTag(std::string_view html, std::size_t from) {
  // A '>' inside a quoted value does not end the tag. For example, <link href="a>b"> ends after
  // the last '>'.
  char quote = 0;
  for (std::size_t i = from; i < html.size(); ++i) {
    const char c = html[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  // For an unclosed tag this returns npos, and the scanner stops there.
  return std::string_view::npos;
}

std::size_t findNoCase(std::string_view text, std::string_view needle, std::size_t from) {
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    if (startsWithNoCase(text, i, needle)) return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::vector<HtmlElement> scanScriptsAndLinks(std::string_view html) {
  std::vector<HtmlElement> elements;
  std::size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos) {
    // A comment is skipped whole, so tags inside it are never reported; an unterminated comment
    // ends the scan.
    if (html.compare(i, 4, "<!--") == 0) {
      const auto close = html.find("-->", i + 4);
      if (close == std::string_view::npos) break;
      i = close + 3;
      continue;
    }
    std::string name;
    // The name must be followed by white space, '>' or '/', so <scripts> or <linked> is passed
    // over one character at a time.
    if (startsWithNoCase(html, i + 1, "script")) name = "script";
    else if (startsWithNoCase(html, i + 1, "link")) name = "link";
    const std::size_t after = i + 1 + name.size();
    if (name.empty() || after >= html.size() || !(isSpace(html[after]) || html[after] == '>' || html[after] == '/')) {
      ++i;
      continue;
    }
    const auto tagEnd = endOfTag(html, after);
    if (tagEnd == std::string_view::npos) break;
    // Content begins and ends at the tag end; only scripts get a real contentEnd below, so a
    // link's content is empty.
    HtmlElement element{name, i, tagEnd, tagEnd, tagEnd};
    i = tagEnd;
    if (name == "script") {
      // Script text runs to the first "</script" in any case, or to the end of the page if there
      // is none. Scanning resumes there, so tags written inside script text are not read.
      const auto close = findNoCase(html, "</script", tagEnd);
      element.contentEnd = close == std::string_view::npos ? html.size() : close;
      i = element.contentEnd;
    }
    elements.push_back(std::move(element));
  }
  return elements;
}

std::optional<AttributeValue> findAttribute(std::string_view html, const HtmlElement& element, std::string_view name) {
  // Starts after '<' and the element name, and stops before the closing '>', since tagEnd is just
  // past it.
  std::size_t i = element.tagBegin + 1 + element.name.size();
  const std::size_t end = element.tagEnd - 1;
  while (i < end) {
    while (i < end && (isSpace(html[i]) || html[i] == '/')) ++i;
    const std::size_t nameBegin = i;
    while (i < end && !isSpace(html[i]) && html[i] != '=' && html[i] != '/') ++i;
    const std::string_view attribute = html.substr(nameBegin, i - nameBegin);
    while (i < end && isSpace(html[i])) ++i;
    AttributeValue value;
    if (i < end && html[i] == '=') {
      ++i;
      while (i < end && isSpace(html[i])) ++i;
      // A quoted value keeps everything up to the matching quote, spaces included, and its offsets
      // exclude the quotes. An unquoted value ends at white space: src=a.js async gives "a.js".
      if (i < end && (html[i] == '"' || html[i] == '\'')) {
        const char quote = html[i++];
        value.begin = i;
        while (i < end && html[i] != quote) ++i;
        value.end = i;
        if (i < end) ++i;
      } else {
        value.begin = i;
        while (i < end && !isSpace(html[i])) ++i;
        value.end = i;
      }
      value.value = std::string(html.substr(value.begin, value.end - value.begin));
    } else {
      // A bare attribute such as async yields an empty value at the current offset, so being
      // present is enough to be found.
      value.begin = value.end = i;
    }
    // The length check keeps "src" from matching "srcset".
    if (attribute.size() == name.size() && startsWithNoCase(attribute, 0, name)) return value;
    if (attribute.empty() && i == nameBegin) ++i;  // stray character: keep moving
  }
  return std::nullopt;
}

std::vector<std::string> inlineScriptDigests(std::string_view html) {
  std::vector<std::string> digests;
  for (const auto& element : scanScriptsAndLinks(html)) {
    // Only script elements without src count; a script with src="" still has the attribute and is
    // skipped.
    if (element.name != "script" || findAttribute(html, element, "src")) continue;
    const auto text = html.substr(element.contentBegin, element.contentEnd - element.contentBegin);
    // Hashes the raw bytes between the tags, unchanged, and writes the result in the
    // "sha256-<base64>" form of a script-src source.
    digests.push_back("sha256-" + base64Encode(sha256(text)));
  }
  return digests;
}

}  // namespace pilvo
