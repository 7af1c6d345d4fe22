// Packs the interface documents into the program's document table: one Brotli
// stream per document in documents.bin, and an index in documents_index.cpp.
//
//   pilvo-pack --commit-file F --out DIR [--cache DIR]
//              [--tree /prefix=DIR]... [--deploy /path=FILE]... [--vendor /path=FILE]...
//
// Vendor documents (third-party libraries and data) are packed as they are,
// without version tags.
#include "core/brotli.hpp"
#include "core/digest.hpp"
#include "core/document_rules.hpp"
#include "core/html.hpp"
#include "core/version_tag.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Source {
  std::string requestPath;
  fs::path file;
  bool outsideInterface = false;
  bool vendor = false;
};

struct Options {
  fs::path commitFile;
  fs::path outDir;
  fs::path cacheDir;
  std::vector<Source> sources;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void writeFile(const fs::path& path, const std::string& content) {
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out.write(content.data(), static_cast<std::streamsize>(content.size()))) {
      throw std::runtime_error("cannot write " + temporary.string());
    }
  }
  fs::rename(temporary, path);
}

std::pair<std::string, fs::path> splitMapping(const std::string& mapping) {
  const auto equals = mapping.find('=');
  if (equals == std::string::npos || mapping.empty() || mapping.front() != '/') {
    throw std::runtime_error("expected /request-path=file, got " + mapping);
  }
  return {mapping.substr(0, equals), mapping.substr(equals + 1)};
}

void addTree(Options& options, const std::string& prefix, const fs::path& dir) {
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const auto relative = fs::relative(entry.path(), dir).generic_string();
    const bool hidden = relative.front() == '.' || relative.find("/.") != std::string::npos;
    if (hidden || !entry.is_regular_file()) continue;
    const std::string base = prefix.back() == '/' ? prefix : prefix + "/";
    options.sources.push_back({base + relative, entry.path(), false, false});
  }
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) throw std::runtime_error("missing value after " + flag);
    const std::string value = argv[++i];
    if (flag == "--commit-file") options.commitFile = value;
    else if (flag == "--out") options.outDir = value;
    else if (flag == "--cache") options.cacheDir = value;
    else if (flag == "--tree") {
      const auto [prefix, dir] = splitMapping(value);
      addTree(options, prefix, dir);
    } else if (flag == "--deploy" || flag == "--vendor") {
      const auto [path, file] = splitMapping(value);
      options.sources.push_back({path, file, true, flag == "--vendor"});
    } else {
      throw std::runtime_error("unknown option " + flag);
    }
  }
  if (options.commitFile.empty() || options.outDir.empty()) throw std::runtime_error("--commit-file and --out are required");
  return options;
}

// A C string literal that survives any byte: octal escapes cannot swallow
// the characters that follow them the way hex escapes can.
std::string cLiteral(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '+' || c == ' ' || c == '=') {
      out.push_back(static_cast<char>(c));
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      out += escaped;
    }
  }
  return out + "\"";
}

std::string compressCached(const std::string& content, const fs::path& cacheDir) {
  if (cacheDir.empty()) return pilvo::brotliCompress(content);
  const fs::path cached = cacheDir / (pilvo::hexEncode(pilvo::sha256(content)) + ".br");
  if (fs::exists(cached)) return readFile(cached);
  auto compressed = pilvo::brotliCompress(content);
  writeFile(cached, compressed);
  return compressed;
}

}  // namespace

int main(int argc, char** argv) try {
  auto options = parseOptions(argc, argv);
  std::sort(options.sources.begin(), options.sources.end(),
            [](const Source& a, const Source& b) { return a.requestPath < b.requestPath; });
  for (std::size_t i = 1; i < options.sources.size(); ++i) {
    if (options.sources[i].requestPath == options.sources[i - 1].requestPath) {
      throw std::runtime_error("two documents share the path " + options.sources[i].requestPath);
    }
  }
  if (options.sources.empty()) throw std::runtime_error("no documents to pack");

  std::string commit = readFile(options.commitFile);
  commit.erase(std::remove_if(commit.begin(), commit.end(), [](unsigned char c) { return std::isspace(c); }), commit.end());
  const std::string tag = pilvo::versionTag(commit);

  fs::create_directories(options.outDir);
  if (!options.cacheDir.empty()) fs::create_directories(options.cacheDir);

  std::string blob;
  std::ostringstream index;
  std::ostringstream digestArrays;
  index << "// Generated by pilvo-pack. Do not edit.\n#include \"core/document_table.hpp\"\n\nnamespace pilvo {\n";
  std::ostringstream entries;
  std::size_t n = 0;
  for (const auto& source : options.sources) {
    const std::string raw = readFile(source.file);
    const std::string content = source.vendor ? raw : pilvo::applyVersionTag(source.requestPath, raw, tag);
    const std::string compressed = compressCached(content, options.cacheDir);
    const auto digests = pilvo::isHtmlPath(source.requestPath) ? pilvo::inlineScriptDigests(content)
                                                                : std::vector<std::string>{};
    std::string digestName = "nullptr";
    if (!digests.empty()) {
      digestName = "kDigests" + std::to_string(n);
      digestArrays << "static const char* const " << digestName << "[] = {";
      for (const auto& digest : digests) digestArrays << cLiteral(digest) << ", ";
      digestArrays << "};\n";
    }
    entries << "  {" << cLiteral(source.requestPath) << ", " << blob.size() << "u, " << compressed.size() << "u, "
            << content.size() << "u, " << cLiteral(pilvo::entityTag(compressed)) << ", " << digestName << ", "
            << digests.size() << "u, " << (source.outsideInterface ? "true" : "false") << "},\n";
    blob += compressed;
    ++n;
  }
  index << digestArrays.str() << "\nextern const PackedDocument kPackedDocuments[] = {\n"
        << entries.str() << "};\nextern const std::size_t kPackedDocumentCount = " << n
        << ";\nextern const char kPackedCommit[] = " << cLiteral(commit) << ";\n\n}  // namespace pilvo\n";

  writeFile(options.outDir / "documents.bin", blob);
  writeFile(options.outDir / "documents_index.cpp", index.str());
  std::cout << "pilvo-pack: " << n << " documents, " << blob.size() << " bytes compressed, tag " << tag << "\n";
  return 0;
} catch (const std::exception& error) {
  std::cerr << "pilvo-pack: " << error.what() << "\n";
  return 1;
}
