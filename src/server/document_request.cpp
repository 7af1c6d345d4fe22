/*
 * Validates a request to read a document before any decoding: the body size, the JSON shape, the
 * claimed mime type, the base64 data, and that the file's own leading bytes match the claimed
 * type. Each step throws ApiInputError with its status and message, in that order.
 */
#include "server/document_request.hpp"

#include "server/request_body.hpp"

#include <array>

namespace pilvo {

// The page's own refusal of a file, so both say the same.
const char* const kDocumentTooLargeMessage = "Pilih JPEG, PNG, WebP atau PDF, maksimal 8 MB.";
// Used when the bytes are no accepted format or not the one claimed.
const char* const kDocumentUnreadableMessage =
    "Berkas rusak atau tidak dapat dibuka. Pilih foto atau PDF lain, atau isi manual.";

namespace {

constexpr const char* kNotJson = "Permintaan pembaca dokumen harus berupa objek JSON yang valid.";
constexpr const char* kNoFile = "Berkas belum dikirim.";
constexpr const char* kNotBase64 = "Berkas tidak dapat dibaca: data base64-nya tidak valid.";

struct AcceptedType {
  std::string_view mime;
  DocumentKind kind;
};

// Only these four mime strings are accepted; the three image types share DocumentKind::Image.
constexpr std::array<AcceptedType, 4> kAccepted{{
    {"image/jpeg", DocumentKind::Image},
    {"image/png", DocumentKind::Image},
    {"image/webp", DocumentKind::Image},
    {"application/pdf", DocumentKind::Pdf},
}};

bool startsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

}  // namespace

bool sniffDocumentKind(std::string_view bytes, DocumentKind& kind) {
  // PDFs begin "%PDF-", JPEG with FF D8 FF, PNG with its eight-byte signature, and WebP is a RIFF
  // container whose form type at offset 8 is "WEBP".
  if (startsWith(bytes, "%PDF-")) {
    kind = DocumentKind::Pdf;
    return true;
  }
  const bool image = startsWith(bytes, "\xFF\xD8\xFF") || startsWith(bytes, "\x89PNG\r\n\x1A\n") ||
                     (startsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP");
  if (image) kind = DocumentKind::Image;
  return image;
}

DocumentToRead parseDocumentRequest(std::string_view body) {
  // Checked before parsing, so an oversized body is refused without being parsed.
  if (body.size() > kMaxDocumentBodyBytes) throw ApiInputError(413, kDocumentTooLargeMessage);
  const auto json = parseJsonObject(body, kNotJson);

  const AcceptedType* claimed = nullptr;
  if (const auto mime = json.find("mime"); mime != json.end() && mime->is_string()) {
    for (const auto& type : kAccepted) {
      if (type.mime == mime->get_ref<const std::string&>()) claimed = &type;
    }
  }
  // An absent or unknown mime is refused with the message that lists the accepted types.
  if (!claimed) throw ApiInputError(415, kDocumentTooLargeMessage);

  auto bytes = readBase64Field(json, "data", kMaxDocumentBytes, {kNoFile, kDocumentTooLargeMessage, kNotBase64});

  DocumentToRead request;
  // Only the kind is compared: a PNG sent as "image/jpeg" passes, a PDF sent as "image/png" is
  // refused.
  if (!sniffDocumentKind(bytes, request.kind) || request.kind != claimed->kind) {
    throw ApiInputError(415, kDocumentUnreadableMessage);
  }
  request.bytes = std::move(bytes);
  // summary stays true unless the body holds a boolean; a string such as "false" is ignored.
  if (const auto summary = json.find("summary"); summary != json.end() && summary->is_boolean()) {
    request.summary = summary->get<bool>();
  }
  return request;
}

}  // namespace pilvo
