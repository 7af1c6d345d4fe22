#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pilvo {

// One packed document, as laid out by the generated index.
struct PackedDocument {
  const char* path;
  std::size_t offset;
  std::size_t compressedSize;
  std::size_t originalSize;
  const char* entityTag;  // of the stored (compressed) bytes
  const char* const* scriptDigests;
  std::size_t scriptDigestCount;
  // Not from interface/: the runtime configuration, the release file and the
  // vendor libraries, which come from the table even when serving from disk.
  bool outsideInterface;
};

struct Document {
  std::string_view path;
  std::string_view compressed;  // one Brotli stream
  std::size_t originalSize = 0;
  std::string_view entityTag;
  std::vector<std::string> scriptDigests;
  bool outsideInterface = false;

  std::string decompressed() const;
};

class DocumentTable {
 public:
  DocumentTable(const PackedDocument* packed, std::size_t count, std::string_view blob, std::string_view commit);

  // The table linked into this program.
  static const DocumentTable& embedded();

  const Document* find(std::string_view path) const;
  const std::vector<Document>& documents() const { return documents_; }
  const std::string& commit() const { return commit_; }
  const std::string& versionTag() const { return versionTag_; }

 private:
  std::vector<Document> documents_;  // sorted by path
  std::string commit_;
  std::string versionTag_;
};

}  // namespace pilvo
