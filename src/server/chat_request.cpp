/*
 * Turns the page's chat body into a ChatRequest, checking the size before any parsing. A missing
 * or blank message, a non-list history or a non-object context raises ApiInputError. Malformed
 * history entries are dropped, the history is trimmed to its newest turns, and optional fields get
 * defaults.
 */
#include "server/chat_request.hpp"

#include <iterator>

namespace pilvo {

const char* const kChatTooLargeMessage =
    "Permintaan terlalu besar (lebih dari 256 KiB). Kirim pertanyaan dan riwayat yang lebih ringkas.";

namespace {

constexpr const char* kNotJson = "Permintaan percakapan harus berupa objek JSON yang valid.";
constexpr const char* kNoMessage = "Pertanyaan belum diisi. Tulis pertanyaanmu lalu kirim lagi.";
constexpr const char* kBadHistory = "Riwayat percakapan harus berupa daftar pesan.";
constexpr const char* kBadContext = "Konteks percakapan harus berupa teks JSON yang berisi objek.";

}  // namespace

ChatRequest parseChatRequest(std::string_view body) {
  // Checking the raw size before parsing keeps a huge body from being parsed at all; it answers
  // 413 rather than 400.
  if (body.size() > kMaxChatBodyBytes) throw ApiInputError(413, kChatTooLargeMessage);
  const auto json = parseJsonObject(body, kNotJson);

  ChatRequest request;
  const auto message = json.find("message");
  if (message == json.end() || !message->is_string() || isBlank(message->get<std::string>())) {
    throw ApiInputError(400, kNoMessage);
  }
  request.message = message->get<std::string>();

  if (const auto history = json.find("history"); history != json.end() && !history->is_null()) {
    if (!history->is_array()) throw ApiInputError(400, kBadHistory);
    // Entries the page would never send (other roles, no text) are left out
    // rather than refused: the question itself is still worth answering.
    for (const auto& entry : *history) {
      if (!entry.is_object()) continue;
      const auto role = entry.find("role");
      const auto text = entry.find("text");
      if (role == entry.end() || text == entry.end() || !text->is_string() ||
          (*role != "user" && *role != "assistant")) {
        continue;
      }
      request.history.push_back({role->get<std::string>(), text->get<std::string>()});
    }
    // Trimming happens after filtering and keeps the newest turns: 15 valid turns lose the first
    // 3, leaving 12.
    if (request.history.size() > kMaxHistoryTurns) {
      request.history.erase(request.history.begin(),
                            request.history.end() - static_cast<std::ptrdiff_t>(kMaxHistoryTurns));
    }
  }

  // Defaults to an empty object, so a missing, null or blank-text context still gives callers an
  // object to search.
  request.context = nlohmann::json::object();
  if (const auto context = json.find("context"); context != json.end() && !context->is_null()) {
    if (context->is_string()) {
      const auto& text = context->get_ref<const std::string&>();
      if (!isBlank(text)) request.context = parseJsonObject(text, kBadContext);
    } else if (context->is_object()) {
      request.context = *context;
    } else {
      throw ApiInputError(400, kBadContext);
    }
  }

  const auto stream = json.find("stream");
  // Only a JSON boolean true streams; the string "true" or a number leaves stream false.
  request.stream = stream != json.end() && stream->is_boolean() && stream->get<bool>();
  return request;
}

}  // namespace pilvo
