/*
 * Checks DocumentServer, which answers requests from a packed table of documents built by
 * TestTable and, when given a root directory, reads page files from disk instead. Each request
 * carries a method, a path, the accepted encoding and an entity tag, and each response has a
 * status, a content type, headers and a body. The table tests cover path fallback, when the stored
 * brotli stream is sent, 304 answers, the Content-Security-Policy built per page, policies for
 * worker scripts, and refused paths and methods. The root tests check what is read from disk and
 * that nothing outside the root is read.
 */
#include "server/document_server.hpp"

#include "core/brotli.hpp"
#include "core/digest.hpp"
#include "test_table.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace pilvo {
namespace {

// One inline script, whose digest must appear in the page policy, and one external script.
const std::string kIndex = "<!doctype html><script>window.a=1</script><script src=\"app.js\"></script>";

class DocumentServerTest : public ::testing::Test {
 protected:
  // Paths in the second list are handled apart from pages; here /release.json gets a wildcard CORS
  // header and no-store.
  testing::TestTable table_{{{"/index.html", kIndex},
                             {"/app.js", "import './parser.js?v=1';"},
                             {"/share.html", "<p>share</p>"},
                             {"/docs/index.html", "<p>docs</p>"},
                             {"/release.json", "{}"},
                             {"/assets/pilvo.png", std::string("\x89PNG\0\1", 6)}},
                            {"/release.json"}};
  DocumentServer server_{table_.table(), SecuritySettings{}};

  // Encoding defaults to "br", and no entity tag is sent.
  DocumentResponse get(const std::string& path, const std::string& encoding = "br") const {
    return server_.respond({"GET", path, encoding, ""});
  }
};

TEST_F(DocumentServerTest, FallsBackThroughHtmlIndexAndFinallyIndexHtml) {
  const std::pair<const char*, const char*> cases[] = {
      {"/app.js", "import './parser.js?v=1';"},
      {"/share", "<p>share</p>"},
      {"/docs", "<p>docs</p>"},
      {"/docs/", "<p>docs</p>"},
      {"/", kIndex.c_str()},
      {"/tidak/ada", kIndex.c_str()},
      {"/missing.js", kIndex.c_str()},
  };
  for (const auto& [path, body] : cases) {
    const auto response = get(path, "");
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_EQ(std::string(response.body), body) << path;
  }
  EXPECT_EQ(get("/missing.js").contentType, "text/html; charset=utf-8");
}

TEST_F(DocumentServerTest, SendsTheStoredBrotliStreamOnlyToClientsThatAcceptIt) {
  const auto brotli = get("/app.js", "gzip, br");
  EXPECT_EQ(brotli.header("Content-Encoding"), "br");
  EXPECT_EQ(brotli.header("Vary"), "Accept-Encoding");
  // The body points at the table's own compressed bytes, so a response is only valid while the
  // table lives.
  EXPECT_EQ(brotli.body.data(), table_.table().find("/app.js")->compressed.data()) << "no copy, no recompression";
  // 25 is the length of the original text.
  EXPECT_EQ(brotliDecompress(brotli.body, 25), "import './parser.js?v=1';");

  const auto plain = get("/app.js", "gzip");
  EXPECT_EQ(plain.header("Content-Encoding"), "");
  // Vary is set on both forms, so a cache keeps the two encodings apart.
  EXPECT_EQ(plain.header("Vary"), "Accept-Encoding");
  EXPECT_EQ(std::string(plain.body), "import './parser.js?v=1';");
  EXPECT_NE(plain.header("ETag"), brotli.header("ETag")) << "each representation has its own tag";
}

TEST_F(DocumentServerTest, AnswersNotModifiedForAMatchingEntityTag) {
  // For each encoding, the tag from a first response gets 304 with an empty body and the same tag,
  // while a stale tag gets 200.
  for (const std::string encoding : {"br", ""}) {
    const auto first = get("/index.html", encoding);
    const auto again = server_.respond({"GET", "/index.html", encoding, first.header("ETag")});
    EXPECT_EQ(again.status, 304);
    EXPECT_TRUE(again.body.empty());
    EXPECT_EQ(again.header("ETag"), first.header("ETag"));
    EXPECT_EQ(server_.respond({"GET", "/index.html", encoding, "\"stale\""}).status, 200);
  }
}

TEST_F(DocumentServerTest, PagesCarryThePolicyWithTheirDigestsAndAFreshNonce) {
  const auto first = get("/index.html");
  const auto second = get("/index.html");
  const auto policy = first.header("Content-Security-Policy");
  // The digest is the base64 SHA-256 of the inline script's text; the policy puts it after 'self'
  // and follows it with a nonce.
  const std::string digest = "'sha256-" + base64Encode(sha256("window.a=1")) + "'";
  EXPECT_NE(policy.find("script-src 'self' " + digest + " 'nonce-"), std::string::npos) << policy;
  EXPECT_NE(policy, second.header("Content-Security-Policy")) << "the nonce changes per response";
  // Pages must be revalidated, scripts carry no policy, images get their type, and release.json is
  // never stored.
  EXPECT_EQ(first.header("Cache-Control"), "no-cache, must-revalidate");
  EXPECT_EQ(get("/app.js").header("Content-Security-Policy"), "");
  EXPECT_EQ(get("/assets/pilvo.png").contentType, "image/png");
  EXPECT_EQ(get("/release.json").header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(get("/release.json").header("Cache-Control"), "no-cache, no-store, must-revalidate");
}

// A worker runs under the policy of its own script's response: WebAssembly is
// admitted there for the OCR worker alone, never on a page.
TEST(WorkerPolicyTest, OnlyTheOcrWorkerMayCompileWebAssembly) {
  // All three scripts are in the special list, but they are treated differently below.
  testing::TestTable table{{{"/index.html", kIndex},
                            {"/vendor/tesseract/worker.min.js", "importScripts('core.js');"},
                            {"/vendor/tesseract/tesseract-core-lstm.wasm.js", "var TesseractCore;"},
                            {"/vendor/pdfjs/pdf.worker.min.mjs", "export {};"}},
                           {"/vendor/tesseract/worker.min.js", "/vendor/tesseract/tesseract-core-lstm.wasm.js",
                            "/vendor/pdfjs/pdf.worker.min.mjs"}};
  DocumentServer server(table.table(), SecuritySettings{});
  const auto policy = [&](const std::string& path) {
    return server.respond({"GET", path, "br", ""}).header("Content-Security-Policy");
  };
  EXPECT_EQ(policy("/vendor/tesseract/worker.min.js"),
            "default-src 'none'; connect-src 'self'; script-src 'self' 'wasm-unsafe-eval'");
  EXPECT_EQ(policy("/vendor/pdfjs/pdf.worker.min.mjs"), "default-src 'none'; connect-src 'self'; script-src 'self'");
  // A script loaded by a worker carries no policy header of its own.
  EXPECT_EQ(policy("/vendor/tesseract/tesseract-core-lstm.wasm.js"), "") << "an imported script takes its worker's";
  EXPECT_EQ(policy("/index.html").find("wasm"), std::string::npos);
}

TEST_F(DocumentServerTest, RefusesBadPathsAndMethods) {
  // Traversal, a backslash, and a NUL byte (kept by the explicit length 12) each give 400; a
  // 2001-character path gives 414.
  EXPECT_EQ(get("/../index.html").status, 400);
  EXPECT_EQ(get("/a\\b").status, 400);
  EXPECT_EQ(get(std::string("/index.html\0", 12)).status, 400);
  EXPECT_EQ(get("/" + std::string(2000, 'a')).status, 414);
  const auto post = server_.respond({"POST", "/index.html", "", ""});
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.header("Allow"), "GET, HEAD");
}

class RootModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A random name keeps parallel runs from sharing a directory.
    base_ = fs::temp_directory_path() / ("pilvo-root-" + hexEncode(randomBytes(6)));
    fs::create_directories(base_ / "root" / "assets");
    write(base_ / "root" / "index.html", "<script>let b=2</script><script type=module src=\"app.js\"></script>");
    write(base_ / "root" / "app.js", "import { x } from './x.js';");
    write(base_ / "secret.txt", "rahasia");
    // One file link inside the root points at a file outside it, and a directory link leads back
    // to the parent; neither may let secret.txt be read.
    fs::create_symlink(base_ / "secret.txt", base_ / "root" / "assets" / "leak.txt");
    fs::create_directory_symlink(base_, base_ / "root" / "up");
  }
  void TearDown() override { fs::remove_all(base_); }
  static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  fs::path base_;
  // In root mode only index.html comes from disk; the listed config and vendor paths still come
  // from the table.
  testing::TestTable table_{{{"/index.html", "packed"},
                             {"/runtime-config.js", "window.PILVO_CLOUD = {};"},
                             {"/vendor/pdfjs/pdf.min.mjs", "export {};"}},
                            {"/runtime-config.js", "/vendor/pdfjs/pdf.min.mjs"}};
};

TEST_F(RootModeTest, ServesFilesFromDiskTaggedWithTheirDigestsComputedWhenServed) {
  DocumentServer server(table_.table(), SecuritySettings{}, base_ / "root");
  const auto module = server.respond({"GET", "/app.js", "br", ""});
  // Files from disk are sent uncompressed, and their import paths get a version query added as
  // they are served.
  EXPECT_EQ(std::string(module.body), "import { x } from './x.js?v=0.37.34-0123456789ab';");
  EXPECT_EQ(module.header("Content-Encoding"), "");
  const auto page = server.respond({"GET", "/", "br", ""});
  EXPECT_NE(std::string(page.body).find("src=\"app.js?v=0.37.34-0123456789ab\""), std::string::npos);
  // The page policy's digest is computed from the inline script in the file on disk.
  EXPECT_NE(page.header("Content-Security-Policy").find(base64Encode(sha256("let b=2"))), std::string::npos);
  // Entity tags work for files from disk as well.
  EXPECT_EQ(server.respond({"GET", "/app.js", "", module.header("ETag")}).status, 304);
  EXPECT_EQ(std::string(server.respond({"GET", "/runtime-config.js", "", ""}).body), "window.PILVO_CLOUD = {};")
      << "deployment documents still come from the table";
  EXPECT_EQ(std::string(server.respond({"GET", "/vendor/pdfjs/pdf.min.mjs", "", ""}).body), "export {};")
      << "and so do vendor libraries";
}

TEST_F(RootModeTest, NeverReadsOutsideTheRoot) {
  DocumentServer server(table_.table(), SecuritySettings{}, base_ / "root");
  // Whatever status these paths get, the body must never contain secret.txt's text.
  for (const std::string path : {"/assets/leak.txt", "/up/secret.txt", "/up/root/../secret.txt"}) {
    const auto response = server.respond({"GET", path, "", ""});
    EXPECT_EQ(std::string(response.body).find("rahasia"), std::string::npos) << path;
  }
  // A root that does not exist is refused when the server is constructed.
  EXPECT_THROW(DocumentServer(table_.table(), SecuritySettings{}, base_ / "nope"), std::invalid_argument);
}

}  // namespace
}  // namespace pilvo
