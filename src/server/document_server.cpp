/*
 * Serves the interface's static documents for GET and HEAD. respond canonicalises the path, tries
 * each candidate from lookupCandidates through lookup, and falls back to /index.html; lookup reads
 * from the embedded table or, when a root folder was given, from disk first. The response then
 * gains type, caching and origin headers, an entity tag that differs between the Brotli and
 * identity bodies, and a 304 when If-None-Match matches. HTML also gets a Content-Security-Policy
 * built from its inline script digests and a fresh nonce.
 */
#include "server/document_server.hpp"

#include "core/digest.hpp"
#include "core/document_rules.hpp"
#include "core/html.hpp"
#include "core/request_path.hpp"
#include "core/version_tag.hpp"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace pilvo {
namespace {

// Whitespace is judged by isspace, one byte at a time, from both ends.
std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Byte-wise case folding with tolower; header names and codings are compared this way.
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The text lives in a shared heap string that body views, so the view stays valid when the
// response is copied or moved.
DocumentResponse plainText(int status, std::string text) {
  DocumentResponse response;
  response.status = status;
  response.contentType = "text/plain; charset=utf-8";
  response.headers = {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}};
  response.ownedBody = std::make_shared<const std::string>(std::move(text));
  response.body = *response.ownedBody;
  return response;
}

}  // namespace

// fromTable fills only packed and fromDisk only disk with its tag and digests, so respond tells
// the sources apart by packed.
struct DocumentServer::Found {
  std::string path;                     // the key that answered
  const Document* packed = nullptr;     // from the table, or
  std::shared_ptr<const std::string> disk;  // the tagged file from disk
  std::string diskEntityTag;
  std::vector<std::string> diskDigests;
};

// The first header whose name matches regardless of case; an empty string when none does.
std::string DocumentResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsNoCase(key, name)) return value;
  }
  return {};
}

// Example: "gzip, br;q=0.5" accepts, "br;q=0" and "br;q=0.000" refuse, "br;level=1" accepts
// because only a q parameter is weighed. The first br entry decides, and "*" does not count as br.
bool acceptsBrotli(std::string_view acceptEncoding) {
  while (!acceptEncoding.empty()) {
    const auto comma = acceptEncoding.find(',');
    auto item = trim(acceptEncoding.substr(0, comma));
    acceptEncoding = comma == std::string_view::npos ? std::string_view{} : acceptEncoding.substr(comma + 1);
    const auto semicolon = item.find(';');
    if (!equalsNoCase(trim(item.substr(0, semicolon)), "br")) continue;
    if (semicolon == std::string_view::npos) return true;
    auto parameter = trim(item.substr(semicolon + 1));
    // A parameter other than q leaves the coding accepted.
    if (parameter.size() < 2 || std::tolower(static_cast<unsigned char>(parameter[0])) != 'q' || parameter[1] != '=') {
      return true;
    }
    const auto weight = trim(parameter.substr(2));
    // q=0, q=0.0, q=0.000 all refuse the coding.
    return weight.find_first_not_of("0.") != std::string_view::npos;
  }
  return false;
}

// Example: for the tag "\"abc\"", the header "\"x\", W/\"abc\"" matches once the W/ prefix is
// dropped, and "*" matches any tag.
bool entityTagMatches(std::string_view ifNoneMatch, std::string_view entityTag) {
  while (!ifNoneMatch.empty()) {
    const auto comma = ifNoneMatch.find(',');
    auto candidate = trim(ifNoneMatch.substr(0, comma));
    ifNoneMatch = comma == std::string_view::npos ? std::string_view{} : ifNoneMatch.substr(comma + 1);
    if (candidate == "*") return true;
    if (candidate.rfind("W/", 0) == 0) candidate.remove_prefix(2);  // weak comparison, as for GET
    if (candidate == entityTag) return true;
  }
  return false;
}

DocumentServer::DocumentServer(const DocumentTable& table, SecuritySettings settings,
                               std::optional<fs::path> root)
    : table_(table), settings_(std::move(settings)) {
  validateSecuritySettings(settings_);
  if (root) {
    std::error_code error;
    // Resolved once here so the prefix check in fromDisk compares against a path without links or
    // dots; a missing folder or a plain file throws.
    const auto canonical = fs::canonical(*root, error);
    if (error || !fs::is_directory(canonical)) {
      throw std::invalid_argument("Folder untuk --root tidak ditemukan: " + root->string());
    }
    root_ = canonical;
  }
}

// outsideOnly restricts the table to entries marked outsideInterface, used when disk was consulted
// first.
std::optional<DocumentServer::Found> DocumentServer::fromTable(const std::string& path, bool outsideOnly) const {
  const Document* document = table_.find(path);
  if (!document || (outsideOnly && !document->outsideInterface)) return std::nullopt;
  Found found;
  found.path = path;
  found.packed = document;
  return found;
}

std::optional<DocumentServer::Found> DocumentServer::fromDisk(const std::string& path) const {
  std::error_code error;
  // relative_path drops the leading '/', so "/app.js" resolves under the root and not at the
  // filesystem root; weakly_canonical resolves links and ".." for the parts that exist.
  const fs::path file = fs::weakly_canonical(*root_ / fs::path(path).relative_path(), error);
  if (error) return std::nullopt;
  // Symbolic links may point anywhere; only what resolves inside the root is served.
  const auto rootText = root_->native() + "/";
  if (file.native().rfind(rootText, 0) != 0 || !fs::is_regular_file(file, error)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  Found found;
  found.path = path;
  // The disk copy gets the table's version tag; its entity tag comes from the tagged text with the
  // "dev" marker, and HTML also gets its inline script digests for the policy.
  found.disk = std::make_shared<const std::string>(applyVersionTag(path, buffer.str(), table_.versionTag()));
  found.diskEntityTag = entityTag(*found.disk, "dev");
  if (isHtmlPath(path)) found.diskDigests = inlineScriptDigests(*found.disk);
  return found;
}

// Without a root only the table answers.
std::optional<DocumentServer::Found> DocumentServer::lookup(const std::string& path) const {
  if (!root_) return fromTable(path, false);
  // The runtime configuration, the release file and the vendor libraries live
  // outside interface/, so in development they still come from the table.
  if (auto found = fromDisk(path)) return found;
  return fromTable(path, true);
}

DocumentResponse DocumentServer::respond(const DocumentRequest& request) const {
  // Any other method gets 405 with an Allow header naming both.
  if (request.method != "GET" && request.method != "HEAD") {
    auto response = plainText(405, "Metode tidak didukung.");
    response.headers.emplace_back("Allow", "GET, HEAD");
    return response;
  }
  const auto canonical = canonicalRequestPath(request.path);
  if (const auto* refusal = std::get_if<PathRefusal>(&canonical)) {
    // TooLong maps to 414; every other refusal to 400.
    return *refusal == PathRefusal::TooLong ? plainText(414, "Alamat terlalu panjang.")
                                            : plainText(400, "Alamat tidak valid.");
  }
  std::optional<Found> found;
  for (const auto& candidate : lookupCandidates(std::get<std::string>(canonical))) {
    if ((found = lookup(candidate))) break;
  }
  // A path matching nothing is answered with /index.html; only when that is absent too does the
  // client get 404.
  if (!found) found = lookup("/index.html");
  if (!found) return plainText(404, "Dokumen tidak ditemukan.");

  DocumentResponse response;
  response.contentType = mediaTypeFor(found->path);
  response.headers.emplace_back("Cache-Control", cacheControlFor(found->path));
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  if (allowsAnyOrigin(found->path)) response.headers.emplace_back("Access-Control-Allow-Origin", "*");

  std::string tag;
  // Starts at the disk digests; table entries switch to their own below.
  const std::vector<std::string>* digests = &found->diskDigests;
  if (found->packed) {
    const bool brotli = acceptsBrotli(request.acceptEncoding);
    // Vary only for table entries, whose body depends on Accept-Encoding; disk files are always
    // sent as read.
    response.headers.emplace_back("Vary", "Accept-Encoding");
    tag = brotli ? std::string(found->packed->entityTag)
                 : std::string(found->packed->entityTag).insert(found->packed->entityTag.size() - 1, "-identity");
    digests = &found->packed->scriptDigests;
    if (brotli) {
      response.headers.emplace_back("Content-Encoding", "br");
      response.body = found->packed->compressed;
    } else if (!entityTagMatches(request.ifNoneMatch, tag)) {
      response.ownedBody = std::make_shared<const std::string>(found->packed->decompressed());
      response.body = *response.ownedBody;
    }
  } else {
    tag = found->diskEntityTag;
    response.ownedBody = found->disk;
    response.body = *response.ownedBody;
  }
  response.headers.emplace_back("ETag", tag);
  // A 304 keeps the headers gathered so far, including ETag, but carries no body and no
  // Content-Security-Policy.
  if (entityTagMatches(request.ifNoneMatch, tag)) {
    response.status = 304;
    response.body = {};
    response.ownedBody.reset();
    return response;
  }
  if (isHtmlPath(found->path)) {
    // A fresh nonce per response, so each HTML answer carries its own policy.
    response.headers.emplace_back("Content-Security-Policy", contentSecurityPolicy(settings_, *digests, freshNonce()));
  } else if (const auto policy = workerSecurityPolicy(found->path)) {
    response.headers.emplace_back("Content-Security-Policy", *policy);
  }
  return response;
}

}  // namespace pilvo
