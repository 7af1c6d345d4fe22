/*
 * Appends a release tag as a query to references in pages and script modules. applyVersionTag
 * chooses the rewrite by path. Pages go through tagPage, which uses the HTML scanner to find src
 * and href values and inline module scripts. Scripts go through tagModuleImports, which finds
 * quoted specifiers after from or import. Both copy the input in order, splice text in at recorded
 * offsets, and skip references that already carry a query.
 */
#include "core/version_tag.hpp"

#include "build_info.hpp"
#include "core/document_rules.hpp"
#include "core/html.hpp"

#include <cctype>
#include <utility>
#include <vector>

namespace pilvo {
namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isLocalReference(std::string_view reference) {
  // A reference with a query or fragment, or a protocol-relative one starting with "//", is not
  // treated as local.
  if (reference.empty() || reference.find('?') != std::string_view::npos ||
      reference.find('#') != std::string_view::npos || reference.rfind("//", 0) == 0) {
    return false;
  }
  const auto colon = reference.find(':');
  const auto slash = reference.find('/');
  // A colon before any slash marks a scheme such as "https:" or "data:"; a colon after a slash, as
  // in "a/b:c.js", is part of the path.
  return colon == std::string_view::npos || (slash != std::string_view::npos && slash < colon);
}

bool isTaggedKind(std::string_view reference) {
  return endsWith(reference, ".js") || endsWith(reference, ".mjs") || endsWith(reference, ".css") ||
         endsWith(reference, ".webmanifest");
}

bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// True when the quote at `quote` follows the keyword `from` or `import`
// (optionally `import(`), which is where a module specifier stands.
bool quoteFollowsImport(std::string_view code, std::size_t quote) {
  std::size_t i = quote;
  while (i > 0 && std::isspace(static_cast<unsigned char>(code[i - 1]))) --i;
  if (i > 0 && code[i - 1] == '(') {
    --i;
    while (i > 0 && std::isspace(static_cast<unsigned char>(code[i - 1]))) --i;
  }
  for (std::string_view keyword : {std::string_view("from"), std::string_view("import")}) {
    if (i >= keyword.size() && code.compare(i - keyword.size(), keyword.size(), keyword) == 0) {
      const std::size_t start = i - keyword.size();
      // The keyword must start the code or follow a character that is neither an identifier
      // character nor '.', so "reimport" and "obj.from" do not count.
      if (start == 0 || (!isIdentifierChar(code[start - 1]) && code[start - 1] != '.')) return true;
    }
  }
  return false;
}

std::string tagModuleImports(std::string_view code, std::string_view tag) {
  std::string out;
  out.reserve(code.size() + 256);
  std::size_t copied = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char quote = code[i];
    // Quotes not preceded by from or import are passed over one character at a time.
    if ((quote != '\'' && quote != '"') || !quoteFollowsImport(code, i)) continue;
    const auto close = code.find(quote, i + 1);
    if (close == std::string_view::npos) break;
    const auto specifier = code.substr(i + 1, close - i - 1);
    // Only specifiers starting "./", "../" or "/" are candidates; a bare package name is left
    // unchanged.
    const bool relative = specifier.rfind("./", 0) == 0 || specifier.rfind("../", 0) == 0 || specifier.rfind("/", 0) == 0;
    if (relative && specifier.find('\n') == std::string_view::npos && isLocalReference(specifier) &&
        (endsWith(specifier, ".js") || endsWith(specifier, ".mjs"))) {
      // Copies up to the closing quote and inserts the query before it, so from './a.js' becomes
      // from './a.js?v=<tag>'.
      out.append(code.substr(copied, close - copied)).append("?v=").append(tag);
      copied = close;
    }
    // Resumes after the closing quote, whether or not the specifier was tagged.
    i = close;
  }
  out.append(code.substr(copied));
  return out;
}

std::string tagPage(std::string_view html, std::string_view tag) {
  std::vector<std::pair<std::size_t, std::size_t>> replaced;  // [begin, end) ranges
  std::vector<std::string> replacements;
  for (const auto& element : scanScriptsAndLinks(html)) {
    const auto reference = findAttribute(html, element, element.name == "script" ? "src" : "href");
    if (reference) {
      if (isLocalReference(reference->value) && isTaggedKind(reference->value)) {
        // Records an empty range at the end of the value, so the query is inserted there and
        // nothing is removed. For example, src="app.js" becomes src="app.js?v=<tag>".
        replaced.emplace_back(reference->end, reference->end);
        replacements.push_back("?v=" + std::string(tag));
      }
    } else if (element.name == "script") {
      const auto type = findAttribute(html, element, "type");
      if (type && type->value == "module") {
        const auto code = html.substr(element.contentBegin, element.contentEnd - element.contentBegin);
        replaced.emplace_back(element.contentBegin, element.contentEnd);
        replacements.push_back(tagModuleImports(code, tag));
      }
    }
  }
  std::string out;
  std::size_t copied = 0;
  // Each element adds at most one range, and the ranges come in document order without
  // overlapping, so one pass of copying between them rebuilds the page.
  for (std::size_t k = 0; k < replaced.size(); ++k) {
    out.append(html.substr(copied, replaced[k].first - copied)).append(replacements[k]);
    copied = replaced[k].second;
  }
  out.append(html.substr(copied));
  return out;
}

}  // namespace

// The program version, a hyphen, then the commit.
std::string versionTag(std::string_view commit) { return std::string(kVersion) + "-" + std::string(commit); }

std::string applyVersionTag(std::string_view path, std::string_view content, std::string_view tag) {
  if (isHtmlPath(path)) return tagPage(content, tag);
  // Script files, recognised by extension, get only their imports tagged; any other document is
  // copied unchanged.
  if (endsWith(path, ".js") || endsWith(path, ".mjs")) return tagModuleImports(content, tag);
  return std::string(content);
}

}  // namespace pilvo
