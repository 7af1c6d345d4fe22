/*
 * Builds an in-memory DocumentTable for tests. Each document is Brotli-compressed into one shared
 * blob, with its path, entity tag, offset, compressed and original sizes recorded alongside it,
 * plus inline script digests for HTML. The PackedDocument entries then point into these members,
 * so the object must outlive any use of table() and its vectors must not change after
 * construction.
 */
#pragma once

#include "core/brotli.hpp"
#include "core/digest.hpp"
#include "core/document_table.hpp"
#include "core/html.hpp"
#include "core/document_rules.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pilvo::testing {

// Builds a document table in memory the way the packer lays one out.
class TestTable {
 public:
  explicit TestTable(const std::map<std::string, std::string>& documents, std::vector<std::string> outsidePaths = {}) {
    for (const auto& [path, content] : documents) {
      const auto compressed = brotliCompress(content);
      digests_.push_back(isHtmlPath(path) ? inlineScriptDigests(content) : std::vector<std::string>{});
      digestPointers_.emplace_back();
      for (const auto& digest : digests_.back()) digestPointers_.back().push_back(digest.c_str());
      paths_.push_back(path);
      tags_.push_back(entityTag(compressed));
      offsets_.push_back(blob_.size());
      sizes_.push_back({compressed.size(), content.size()});
      blob_ += compressed;
    }
    // Pointers into paths_ and tags_ are taken only in this second pass, once those vectors stop
    // growing. Taking them in the first loop would let a reallocation move short strings and leave
    // the pointers dangling.
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      bool outside = false;
      // A document is marked outside when its path appears in outsidePaths; the flag becomes the
      // last PackedDocument field.
      for (const auto& p : outsidePaths) outside = outside || p == paths_[i];
      packed_.push_back(PackedDocument{paths_[i].c_str(), offsets_[i], sizes_[i].first, sizes_[i].second,
                                       tags_[i].c_str(), digestPointers_[i].data(), digestPointers_[i].size(), outside});
    }
    table_ = std::make_unique<DocumentTable>(packed_.data(), packed_.size(), blob_, "0123456789ab");
  }
  const DocumentTable& table() const { return *table_; }

 private:
  std::string blob_;
  std::vector<std::string> paths_, tags_;
  std::vector<std::size_t> offsets_;
  std::vector<std::pair<std::size_t, std::size_t>> sizes_;
  std::vector<std::vector<std::string>> digests_;
  std::vector<std::vector<const char*>> digestPointers_;
  std::vector<PackedDocument> packed_;
  std::unique_ptr<DocumentTable> table_;
};

}  // namespace pilvo::testing
