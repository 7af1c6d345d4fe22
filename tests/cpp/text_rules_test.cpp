/*
 * Tests the document rules in isolation, calling each function directly without a running server.
 * It covers media type and Cache-Control by path, version tagging of references in pages and
 * modules, and inline script digests. It also covers building and validating the
 * Content-Security-Policy header, and reading Accept-Encoding and If-None-Match.
 */
#include "core/digest.hpp"
#include "core/document_rules.hpp"
#include "core/html.hpp"
#include "core/security_policy.hpp"
#include "core/version_tag.hpp"
#include "server/document_server.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pilvo {
namespace {

// Text types carry charset=utf-8, and "/data.JSON" shows the extension match ignores case. The
// service worker, runtime config and release file add no-store, while fonts, images and unknown
// files get plain no-cache. An unknown extension falls back to application/octet-stream.
TEST(DocumentRules, MediaTypeAndCachingFollowTheServerRules) {
  struct Case {
    const char* path;
    const char* type;
    const char* cache;
  };
  const Case cases[] = {
      {"/index.html", "text/html; charset=utf-8", "no-cache, must-revalidate"},
      {"/app.js", "text/javascript; charset=utf-8", "no-cache, must-revalidate"},
      {"/styles.css", "text/css; charset=utf-8", "no-cache, must-revalidate"},
      {"/manifest.webmanifest", "application/manifest+json; charset=utf-8", "no-cache, must-revalidate"},
      {"/vendor/tesseract/core.wasm", "application/wasm", "no-cache, must-revalidate"},
      {"/vendor/tesseract/lang/ind.traineddata.gz", "application/gzip", "no-cache, must-revalidate"},
      {"/data.JSON", "application/json; charset=utf-8", "no-cache, must-revalidate"},
      {"/sw.js", "text/javascript; charset=utf-8", "no-cache, no-store, must-revalidate"},
      {"/runtime-config.js", "text/javascript; charset=utf-8", "no-cache, no-store, must-revalidate"},
      {"/release.json", "application/json; charset=utf-8", "no-cache, no-store, must-revalidate"},
      {"/assets/fonts/poppins-regular.ttf", "font/ttf", "no-cache"},
      {"/icon.svg", "image/svg+xml", "no-cache"},
      {"/README", "application/octet-stream", "no-cache"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mediaTypeFor(c.path), c.type) << c.path;
    EXPECT_EQ(cacheControlFor(c.path), c.cache) << c.path;
  }
  // Of these paths, only release.json allows any origin, and index.html must not.
  EXPECT_TRUE(allowsAnyOrigin("/release.json"));
  EXPECT_FALSE(allowsAnyOrigin("/index.html"));
}

// In a page, stylesheet and manifest links, local script sources and relative imports inside
// module scripts get ?v= appended. Icons, absolute URLs, commented-out tags, sources that already
// carry a query and text inside classic scripts are left alone. Upper-case tag and attribute
// names, single quotes and unquoted values are all handled.
TEST(VersionTag, TagsLocalModuleStyleAndManifestReferencesOfPages) {
  const std::string page =
      "<link rel=\"stylesheet\" href=\"styles.css\">\n"
      "<link rel=manifest href=/manifest.webmanifest>\n"
      "<link rel=\"icon\" href=\"icon.svg\">\n"
      "<link rel=\"preconnect\" href=\"https://example.org/x.css\">\n"
      "<!-- <script src=\"old.js\"></script> -->\n"
      "<SCRIPT type=\"module\" SRC='app.js'></SCRIPT>\n"
      "<script src=\"already.js?v=1\"></script>\n"
      "<script type=\"module\">import { a } from './a.js'; import('./lazy.js');</script>\n"
      "<script>const text = \"import './not-a-module.js'\";</script>\n";
  const std::string expected =
      "<link rel=\"stylesheet\" href=\"styles.css?v=T\">\n"
      "<link rel=manifest href=/manifest.webmanifest?v=T>\n"
      "<link rel=\"icon\" href=\"icon.svg\">\n"
      "<link rel=\"preconnect\" href=\"https://example.org/x.css\">\n"
      "<!-- <script src=\"old.js\"></script> -->\n"
      "<SCRIPT type=\"module\" SRC='app.js?v=T'></SCRIPT>\n"
      "<script src=\"already.js?v=1\"></script>\n"
      "<script type=\"module\">import { a } from './a.js?v=T'; import('./lazy.js?v=T');</script>\n"
      "<script>const text = \"import './not-a-module.js'\";</script>\n";
  EXPECT_EQ(applyVersionTag("/index.html", page, "T"), expected);
  // Feeding the tagged output back in must return it unchanged, since every reference it would tag
  // already carries a query.
  EXPECT_EQ(applyVersionTag("/index.html", expected, "T"), expected) << "tagging twice changes nothing";
}

TEST(VersionTag, TagsRelativeImportsOfModulesOnly) {
  const std::string code =
      "import { parseCommand } from './parser.js';\n"
      "import './side-effect.js';\n"
      "export { x } from \"../shared/x.mjs\";\n"
      "export * from './all.js'\n"
      "const lazy = await import( './lazy.js' );\n"
      "import pkg from 'bare-package';\n"
      "import data from './data.json';\n"
      "const label = 'import';\n"
      "reimport('./not-an-import.js');\n"
      "obj.import('./method.js');\n";
  const std::string expected =
      "import { parseCommand } from './parser.js?v=0.37.34-abc';\n"
      "import './side-effect.js?v=0.37.34-abc';\n"
      "export { x } from \"../shared/x.mjs?v=0.37.34-abc\";\n"
      "export * from './all.js?v=0.37.34-abc'\n"
      "const lazy = await import( './lazy.js?v=0.37.34-abc' );\n"
      "import pkg from 'bare-package';\n"
      "import data from './data.json';\n"
      "const label = 'import';\n"
      "reimport('./not-an-import.js');\n"
      "obj.import('./method.js');\n";
  // versionTag joins 0.37.34 and the given suffix with a hyphen.
  EXPECT_EQ(versionTag("abc"), "0.37.34-abc");
  EXPECT_EQ(applyVersionTag("/app.js", code, versionTag("abc")), expected);
  // A path ending in .css passes through untouched even when its text looks like module code.
  EXPECT_EQ(applyVersionTag("/styles.css", code, "T"), code) << "style sheets and data pass through";
}

// Only scripts without src and outside comments are digested, in page order. An unterminated last
// script takes the rest of the page, here nothing, so its digest is that of the empty string.
TEST(InlineScripts, DigestsEveryInlineScriptButNotExternalOrCommentedOnes) {
  const std::string page =
      "<script>document.documentElement.dataset.theme = 'light';</script>"
      "<script src=\"a.js\"></script>"
      "<!-- <script>alert(1)</script> -->"
      "<script type=\"module\">import './b.js';</script>"
      "<script>";  // unterminated: its text runs to the end
  const auto digests = inlineScriptDigests(page);
  ASSERT_EQ(digests.size(), 3u);
  // Each digest is "sha256-" followed by the base64 of the SHA-256 of the exact text between the
  // tags.
  EXPECT_EQ(digests[0], "sha256-" + base64Encode(sha256("document.documentElement.dataset.theme = 'light';")));
  EXPECT_EQ(digests[1], "sha256-" + base64Encode(sha256("import './b.js';")));
  EXPECT_EQ(digests[2], "sha256-" + base64Encode(sha256("")));
  // The well-known digest of an empty script, as browsers compute it.
  EXPECT_EQ(digests[2], "sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
}

TEST(SecurityPolicy, ListsTheDirectivesInOrderWithDigestsAndNonce) {
  SecuritySettings settings;
  // Directives come in alphabetical order. The cloud domain becomes https and wss wildcard hosts
  // in connect-src, followed by the web origin. Each digest and the nonce are quoted into
  // script-src.
  const auto policy = contentSecurityPolicy(settings, {"sha256-AAA=", "sha256-BBB="}, "NONCE");
  EXPECT_EQ(policy,
            "base-uri 'self'; connect-src 'self' https://*.supabase.co wss://*.supabase.co https://pilvo.app; "
            "default-src 'self'; font-src 'self' data:; frame-src blob:; img-src 'self' blob: data:; "
            "media-src 'self' blob:; object-src 'none'; script-src 'self' 'sha256-AAA=' 'sha256-BBB=' "
            "'nonce-NONCE'; style-src 'self' 'unsafe-inline'; worker-src 'self'");
  settings.cloudDomain = "example.net";
  // With no digests and an empty nonce, only the connect-src part is checked, to show the domain
  // setting reaches it.
  EXPECT_NE(contentSecurityPolicy(settings, {}, "").find("connect-src 'self' https://*.example.net wss://*.example.net"),
            std::string::npos);
  // Two calls must give different nonces, and each nonce is 24 characters long.
  EXPECT_NE(freshNonce(), freshNonce());
  EXPECT_EQ(freshNonce().size(), 24u);
}

// Each pair either injects extra text into the header or is malformed: a semicolon and space in
// the domain, an empty domain, a plain http origin, an origin carrying an extra source, a port
// above 65535, and an origin without a host. A multi-label domain with an https origin and a valid
// port pass.
TEST(SecurityPolicy, RefusesSettingsThatWouldBendTheHeader) {
  const std::pair<const char*, const char*> bad[] = {
      {"supabase.co; script-src *", "https://pilvo.app"}, {"", "https://pilvo.app"},
      {"supabase.co", "http://pilvo.app"},                 {"supabase.co", "https://pilvo.app 'unsafe-eval'"},
      {"supabase.co", "https://pilvo.app:99999"},          {"supabase.co", "https://"},
  };
  for (const auto& [domain, origin] : bad) {
    SecuritySettings settings;
    settings.cloudDomain = domain;
    settings.webOrigin = origin;
    EXPECT_THROW(validateSecuritySettings(settings), std::invalid_argument) << domain << " " << origin;
  }
  SecuritySettings good;
  good.cloudDomain = "my-project.example.co.id";
  good.webOrigin = "https://pilvo.example:8443";
  EXPECT_NO_THROW(validateSecuritySettings(good));
}

TEST(ContentNegotiation, ReadsAcceptEncodingAndIfNoneMatch) {
  // Coding names match regardless of case, and a q of zero with any number of zero decimals counts
  // as refusal. "brotli" is a different token and does not count as br.
  EXPECT_TRUE(acceptsBrotli("gzip, deflate, br"));
  EXPECT_TRUE(acceptsBrotli("BR;q=0.5"));
  EXPECT_TRUE(acceptsBrotli("br, gzip"));
  EXPECT_FALSE(acceptsBrotli("gzip, deflate"));
  EXPECT_FALSE(acceptsBrotli("br;q=0"));
  EXPECT_FALSE(acceptsBrotli("br;q=0.000"));
  EXPECT_FALSE(acceptsBrotli("brotli"));
  EXPECT_FALSE(acceptsBrotli(""));

  // A weak W/"abc" in the list matches the strong tag, and "*" matches any tag. Tags compare
  // whole, so "abcd" does not match "abc", and an empty header matches nothing.
  EXPECT_TRUE(entityTagMatches("\"abc\"", "\"abc\""));
  EXPECT_TRUE(entityTagMatches("\"x\", W/\"abc\"", "\"abc\""));
  EXPECT_TRUE(entityTagMatches("*", "\"abc\""));
  EXPECT_FALSE(entityTagMatches("\"abcd\"", "\"abc\""));
  EXPECT_FALSE(entityTagMatches("", "\"abc\""));
}

}  // namespace
}  // namespace pilvo
