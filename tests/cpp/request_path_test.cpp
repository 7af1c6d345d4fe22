/*
 * Checks request path canonicalization and the lookup fallback list. A table of raw paths is run
 * through canonicalRequestPath, and each is expected either as a canonical string or as an Invalid
 * refusal. A path one character past the length limit must be refused as TooLong. lookupCandidates
 * must list its tries in fallback order.
 */
#include "core/request_path.hpp"

#include <gtest/gtest.h>

namespace pilvo {
namespace {

// Canonical forms collapse repeated slashes and drop "." segments while keeping a trailing slash,
// and dots inside a name are kept. Any ".." segment, backslash, embedded NUL, newline, relative
// path or empty path is refused.
TEST(RequestPath, CanonicalFormsAndRefusals) {
  struct Case {
    std::string input;
    std::string canonical;  // empty: refused as invalid
  };
  const Case cases[] = {
      {"/", "/"},
      {"/index.html", "/index.html"},
      {"//assets///fonts/a.ttf", "/assets/fonts/a.ttf"},
      {"/./assets/./x.png", "/assets/x.png"},
      {"/assets/", "/assets/"},
      {"/a..b/c...js", "/a..b/c...js"},
      {"/../etc/passwd", ""},
      {"/assets/../../etc/passwd", ""},
      {"/..", ""},
      {"/assets\\..\\x", ""},
      {std::string("/index.html\0.png", 16), ""},
      {"/line\nbreak", ""},
      {"relative/path", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const auto result = canonicalRequestPath(c.input);
    if (c.canonical.empty()) {
      // ASSERT returns from the test on the wrong alternative, so std::get on the next line never
      // throws bad_variant_access.
      ASSERT_TRUE(std::holds_alternative<PathRefusal>(result)) << c.input;
      EXPECT_EQ(std::get<PathRefusal>(result), PathRefusal::Invalid) << c.input;
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.input;
      EXPECT_EQ(std::get<std::string>(result), c.canonical) << c.input;
    }
  }
  // One slash plus kMaxRequestPathLength letters is one character over the limit, so length alone
  // decides the refusal, and it is TooLong rather than Invalid.
  const auto tooLong = canonicalRequestPath("/" + std::string(kMaxRequestPathLength, 'a'));
  ASSERT_TRUE(std::holds_alternative<PathRefusal>(tooLong));
  EXPECT_EQ(std::get<PathRefusal>(tooLong), PathRefusal::TooLong);
}

// A path without a trailing slash tries the exact file, then the name with ".html", then the
// directory's index.html. A path ending in a slash, the root included, only tries its index.html.
TEST(RequestPath, CandidatesFollowTheFallbackOrder) {
  EXPECT_EQ(lookupCandidates("/share"),
            (std::vector<std::string>{"/share", "/share.html", "/share/index.html"}));
  EXPECT_EQ(lookupCandidates("/"), (std::vector<std::string>{"/index.html"}));
  EXPECT_EQ(lookupCandidates("/docs/"), (std::vector<std::string>{"/docs/index.html"}));
}

}  // namespace
}  // namespace pilvo
