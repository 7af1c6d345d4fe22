/*
 * Builds a sorted index of the documents packed into the program. The constructor checks each
 * packed entry against the blob and keeps its bytes as views into that blob. It copies the entry's
 * script digests and sorts the entries by path, so find can binary-search them. embedded builds
 * one table from the generated index and the linked blob on first use, and keeps it for the
 * program's life. A document's bytes stay compressed until decompressed is called.
 */
#include "core/document_table.hpp"

#include "core/brotli.hpp"
#include "core/version_tag.hpp"

#include <algorithm>
#include <stdexcept>

extern "C" {
// The blob's bytes lie between these two symbols, and the difference between them is its size.
extern const char pilvo_documents_blob[];
extern const char pilvo_documents_blob_end[];
}

namespace pilvo {

// Defined by the generated index.
extern const PackedDocument kPackedDocuments[];
extern const std::size_t kPackedDocumentCount;
extern const char kPackedCommit[];

std::string Document::decompressed() const { return brotliDecompress(compressed, originalSize); }

DocumentTable::DocumentTable(const PackedDocument* packed, std::size_t count, std::string_view blob,
                             std::string_view commit)
    : commit_(commit), versionTag_(pilvo::versionTag(commit)) {
  documents_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& entry = packed[i];
    // Rejects an entry whose bytes would run past the blob. For example, offset 90 with 20 bytes
    // in a 100-byte blob is refused, so the substr views below stay in range.
    if (entry.offset + entry.compressedSize > blob.size()) {
      throw std::runtime_error(std::string("Document table entry out of range: ") + entry.path);
    }
    documents_.push_back(Document{entry.path, blob.substr(entry.offset, entry.compressedSize), entry.originalSize,
                                  entry.entityTag,
                                  std::vector<std::string>(entry.scriptDigests,
                                                           entry.scriptDigests + entry.scriptDigestCount),
                                  entry.outsideInterface});
  }
  // find's lower_bound depends on this sort; the packed order itself is not assumed to be sorted.
  std::sort(documents_.begin(), documents_.end(), [](const Document& a, const Document& b) { return a.path < b.path; });
}

const DocumentTable& DocumentTable::embedded() {
  // A function-local static, built once on the first call; every Document's views point into the
  // linked blob.
  static const DocumentTable table(
      kPackedDocuments, kPackedDocumentCount,
      std::string_view(pilvo_documents_blob, static_cast<std::size_t>(pilvo_documents_blob_end - pilvo_documents_blob)),
      kPackedCommit);
  return table;
}

const Document* DocumentTable::find(std::string_view path) const {
  const auto it = std::lower_bound(documents_.begin(), documents_.end(), path,
                                   [](const Document& document, std::string_view key) { return document.path < key; });
  // lower_bound gives the first path not less than the key, and only an exact match counts. So
  // "/app" gives null even when "/app.js" exists.
  return it != documents_.end() && it->path == path ? &*it : nullptr;
}

}  // namespace pilvo
