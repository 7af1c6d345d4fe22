#pragma once

#include "core/document_table.hpp"
#include "core/security_policy.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pilvo {

struct DocumentRequest {
  std::string method = "GET";
  std::string path;  // percent-decoded, without the query
  std::string acceptEncoding;
  std::string ifNoneMatch;
};

struct DocumentResponse {
  int status = 200;
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string_view body;                     // points into the table or into ownedBody
  std::shared_ptr<const std::string> ownedBody;

  std::string header(std::string_view name) const;
};

// Answers document requests from the embedded table, or, in development,
// from a directory on disk with the same headers, digests and version tags.
class DocumentServer {
 public:
  DocumentServer(const DocumentTable& table, SecuritySettings settings,
                 std::optional<std::filesystem::path> root = std::nullopt);

  DocumentResponse respond(const DocumentRequest& request) const;

 private:
  struct Found;
  std::optional<Found> lookup(const std::string& path) const;
  std::optional<Found> fromTable(const std::string& path, bool outsideOnly) const;
  std::optional<Found> fromDisk(const std::string& path) const;

  const DocumentTable& table_;
  SecuritySettings settings_;
  std::optional<std::filesystem::path> root_;  // canonical
};

bool acceptsBrotli(std::string_view acceptEncoding);
bool entityTagMatches(std::string_view ifNoneMatch, std::string_view entityTag);

}  // namespace pilvo
