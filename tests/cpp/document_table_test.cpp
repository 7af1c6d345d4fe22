/*
 * Checks the embedded DocumentTable against the source tree. Every regular, non-hidden file under
 * interface/ must be stored with the version tag applied. runtime-config.js, the vendor libraries
 * and release.json must be stored unchanged, and those outside interface/ must be flagged
 * outsideInterface. The build supplies the locations through the PILVO_SOURCE_DIR,
 * PILVO_VENDOR_DOCUMENTS and PILVO_RELEASE_DIR macros. Further tests tie the release file to the
 * table's commit and version tag, and require exact lookups over documents sorted by path.
 */
#include "core/document_rules.hpp"
#include "core/document_table.hpp"
#include "core/html.hpp"
#include "core/version_tag.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace pilvo {
namespace {

// Reads in binary mode so the bytes compare exactly, with no newline translation.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The vendor documents the build packs, as request path and source file.
std::vector<std::pair<std::string, fs::path>> vendorDocuments() {
  std::vector<std::pair<std::string, fs::path>> documents;
  // PILVO_VENDOR_DOCUMENTS is a '|'-separated list of path=file mappings, so
  // "/a.js=x/a.js|/b.css=y/b.css" yields two pairs. A mapping without '=' gives npos, and npos + 1
  // wraps to 0, so both halves become the whole mapping.
  std::istringstream list(PILVO_VENDOR_DOCUMENTS);
  for (std::string mapping; std::getline(list, mapping, '|');) {
    const auto equals = mapping.find('=');
    documents.emplace_back(mapping.substr(0, equals), mapping.substr(equals + 1));
  }
  return documents;
}

TEST(EmbeddedTable, HoldsEveryInterfaceDocumentByteForByte) {
  const auto& table = DocumentTable::embedded();
  const fs::path interface = fs::path(PILVO_SOURCE_DIR) / "interface";
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(interface)) {
    const auto relative = fs::relative(entry.path(), interface).generic_string();
    // Skips directories and any file whose path has a segment starting with a dot, so hidden files
    // are neither checked nor counted.
    if (!entry.is_regular_file() || relative.front() == '.' || relative.find("/.") != std::string::npos) continue;
    ++files;
    // Table keys are request paths: the relative path with forward slashes and a leading slash.
    const std::string path = "/" + relative;
    const Document* document = table.find(path);
    ASSERT_NE(document, nullptr) << path;
    // The expected content is the file after applyVersionTag with the table's own tag, not the raw
    // file.
    const std::string expected = applyVersionTag(path, readFile(entry.path()), table.versionTag());
    EXPECT_EQ(document->decompressed(), expected) << path;
    if (isHtmlPath(path)) {
      // HTML script digests must match those computed from the tagged content.
      EXPECT_EQ(document->scriptDigests, inlineScriptDigests(expected)) << path;
    }
    EXPECT_FALSE(document->outsideInterface) << path;
  }
  const fs::path runtimeConfig = fs::path(PILVO_SOURCE_DIR) / "deploy" / "runtime-config.js";
  const Document* config = table.find("/runtime-config.js");
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->decompressed(), readFile(runtimeConfig));
  EXPECT_TRUE(config->outsideInterface);
  const auto vendor = vendorDocuments();
  ASSERT_FALSE(vendor.empty());
  for (const auto& [path, file] : vendor) {
    const Document* document = table.find(path);
    ASSERT_NE(document, nullptr) << path;
    EXPECT_EQ(document->decompressed(), readFile(file)) << path << " is stored as it is, without version tags";
    EXPECT_TRUE(document->outsideInterface) << path;
  }
  // The count closes the set: the 2 covers runtime-config.js and release.json, so any extra stored
  // document fails.
  EXPECT_EQ(table.documents().size(), files + 2 + vendor.size())
      << "interface documents, runtime configuration, release file and vendor libraries";
}

TEST(EmbeddedTable, CarriesTheReleaseFileAndVersionTag) {
  const auto& table = DocumentTable::embedded();
  // The commit is 12 lowercase hex characters, and the tag is the release version, a hyphen, then
  // the commit.
  EXPECT_TRUE(std::regex_match(table.commit(), std::regex("[0-9a-f]{12}")));
  EXPECT_EQ(table.versionTag(), "0.37.34-" + table.commit());
  const Document* release = table.find("/release.json");
  ASSERT_NE(release, nullptr);
  const auto json = nlohmann::json::parse(release->decompressed());
  EXPECT_EQ(json.at("version"), "0.37.34");
  EXPECT_EQ(json.at("commit"), table.commit());
  EXPECT_TRUE(std::regex_match(json.at("builtAt").get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  // The stored release.json must match the build's file byte for byte.
  EXPECT_EQ(release->decompressed(), readFile(fs::path(PILVO_RELEASE_DIR) / "release.json"));
}

TEST(EmbeddedTable, LooksUpExactKeysOnly) {
  const auto& table = DocumentTable::embedded();
  EXPECT_NE(table.find("/index.html"), nullptr);
  // Lookups are exact and case-sensitive, with no added leading slash and no mapping of "/" to
  // index.html.
  EXPECT_EQ(table.find("index.html"), nullptr);
  EXPECT_EQ(table.find("/INDEX.HTML"), nullptr);
  EXPECT_EQ(table.find("/"), nullptr);
  // Strictly ascending paths also rule out duplicate keys.
  for (std::size_t i = 1; i < table.documents().size(); ++i) {
    EXPECT_LT(table.documents()[i - 1].path, table.documents()[i].path);
  }
}

}  // namespace
}  // namespace pilvo
