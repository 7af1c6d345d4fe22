#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pilvo {

// The body the page sends to the `document` path: {mime, data: base64 of the
// file, summary}. The page refuses files over 8 MiB; so does this.
constexpr std::size_t kMaxDocumentBytes = 8 * 1024 * 1024;
// The base64 of the largest file (11 184 812 characters) with room for the
// other fields.
constexpr std::size_t kMaxDocumentBodyBytes = kMaxDocumentBytes / 3 * 4 + 64 * 1024;

extern const char* const kDocumentTooLargeMessage;
extern const char* const kDocumentUnreadableMessage;

// What the bytes are, by their own first bytes: the page's `mime` is only a
// claim.
enum class DocumentKind { Pdf, Image };

struct DocumentToRead {
  DocumentKind kind = DocumentKind::Image;
  std::string bytes;
  bool summary = true;  // false when the page asks for a shopping checkout
};

// Throws ApiInputError: 400 for a body that is not a JSON object, a missing
// `data` or one that is not canonical base64, 413 for a file over
// kMaxDocumentBytes, 415 for a `mime` other than JPEG, PNG, WebP or PDF and
// for bytes that are none of those (or not the type `mime` names).
DocumentToRead parseDocumentRequest(std::string_view body);

// The kind the bytes start like, if one the reader takes.
bool sniffDocumentKind(std::string_view bytes, DocumentKind& kind);

}  // namespace pilvo
