#include "server/chat_request.hpp"

#include <algorithm>
#include <cctype>

namespace pilvo {

const char* const kChatTooLargeMessage =
    "Permintaan terlalu besar (lebih dari 256 KiB). Kirim pertanyaan dan riwayat yang lebih ringkas.";

namespace {

constexpr const char* kNotJson = "Permintaan percakapan harus berupa objek JSON yang valid.";
constexpr const char* kNoMessage = "Pertanyaan belum diisi. Tulis pertanyaanmu lalu kirim lagi.";
constexpr const char* kBadHistory = "Riwayat percakapan harus berupa daftar pesan.";
constexpr const char* kBadContext = "Konteks percakapan harus berupa teks JSON yang berisi objek.";

nlohmann::json parseObject(std::string_view text, const char* message) {
  if (jsonNestingDepth(text) > kMaxJsonDepth) throw ChatInputError(400, message);
  auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) throw ChatInputError(400, message);
  return value;
}

bool isBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

}  // namespace

std::size_t jsonNestingDepth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

ChatRequest parseChatRequest(std::string_view body) {
  if (body.size() > kMaxChatBodyBytes) throw ChatInputError(413, kChatTooLargeMessage);
  const auto json = parseObject(body, kNotJson);

  ChatRequest request;
  const auto message = json.find("message");
  if (message == json.end() || !message->is_string() || isBlank(message->get<std::string>())) {
    throw ChatInputError(400, kNoMessage);
  }
  request.message = message->get<std::string>();

  if (const auto history = json.find("history"); history != json.end() && !history->is_null()) {
    if (!history->is_array()) throw ChatInputError(400, kBadHistory);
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
    if (request.history.size() > kMaxHistoryTurns) {
      request.history.erase(request.history.begin(),
                            request.history.end() - static_cast<std::ptrdiff_t>(kMaxHistoryTurns));
    }
  }

  request.context = nlohmann::json::object();
  if (const auto context = json.find("context"); context != json.end() && !context->is_null()) {
    if (context->is_string()) {
      const auto& text = context->get_ref<const std::string&>();
      if (!isBlank(text)) request.context = parseObject(text, kBadContext);
    } else if (context->is_object()) {
      request.context = *context;
    } else {
      throw ChatInputError(400, kBadContext);
    }
  }

  const auto stream = json.find("stream");
  request.stream = stream != json.end() && stream->is_boolean() && stream->get<bool>();
  return request;
}

}  // namespace pilvo
