#include "server/local_api.hpp"

#include "server/chat_request.hpp"
#include "server/chat_responder.hpp"
#include "server/model_relay.hpp"
#include "server/request_guard.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace pilvo {

namespace api_messages {
// The page shows a missing function path with this text.
const char* const kNotFound = "Layanan AI Pilvo belum tersedia di server. Coba lagi setelah layanan diaktifkan.";
const char* const kMethodNotAllowed = "Metode permintaan ini tidak didukung untuk alamat tersebut.";
const char* const kBusy = "Pilvo sedang menjawab beberapa pertanyaan sekaligus. Coba lagi sebentar lagi.";
}  // namespace api_messages

struct LocalApi::State {
  LocalApiSettings settings;
  std::atomic<std::size_t> activeChats{0};
};

namespace {

using nlohmann::json;
constexpr const char* kNdjson = "application/x-ndjson; charset=utf-8";
constexpr const char* kAnswerFailed = "Pilvo belum dapat menjawab. Coba lagi.";

std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

void sendJson(httplib::Response& response, int status, const json& body) {
  response.status = status;
  response.set_header("Cache-Control", "no-store");
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_content(compact(body), "application/json; charset=utf-8");
}

void sendMessage(httplib::Response& response, int status, const std::string& message) {
  sendJson(response, status, {{"message", message}});
}

// Bodies up to this size are read to the end even when refused, so that the
// connection stays in step and the client surely sees the answer; a larger
// one is left unread and the connection is closed after the answer.
constexpr std::size_t kDrainLimit = 8 * 1024 * 1024;

struct Body {
  std::string text;
  bool tooLarge = false;  // more than the handler keeps
  bool unread = false;    // bytes of it are still on the connection
};

// Reads the body, keeping at most `keep` bytes.
Body readBody(const httplib::Request& request, const httplib::ContentReader& reader, std::size_t keep) {
  Body body;
  const auto declared = request.get_header_value("Content-Length");
  if (declared.size() > 12 || (!declared.empty() && std::strtoull(declared.c_str(), nullptr, 10) > kDrainLimit)) {
    body.tooLarge = body.unread = true;
    return body;
  }
  std::size_t seen = 0;
  const bool complete = reader([&](const char* data, std::size_t length) {
    seen += length;
    if (seen > keep) body.tooLarge = true;
    if (!body.tooLarge) body.text.append(data, length);
    return seen <= kDrainLimit;
  });
  body.unread = !complete;
  if (body.tooLarge) body.text.clear();
  return body;
}

// A body left unread would be taken for the next request on this
// connection, so the connection ends with the answer.
void endConnectionIfUnread(const Body& body, httplib::Response& response) {
  if (body.unread) response.set_header("Connection", "close");
}

std::optional<std::string> refusal(const httplib::Request& request) {
  const auto host = request.get_header_value("Host");
  const auto origin = request.get_header_value("Origin");
  const auto site = request.get_header_value("Sec-Fetch-Site");
  return refuseForeignRequest({host, origin, site, request.remote_addr, request.local_port});
}

// One of the limited places for a chat with the model, given back when the
// answer is over (or was never started).
class ChatSlot {
 public:
  static std::optional<ChatSlot> take(const std::shared_ptr<LocalApi::State>& state) {
    auto& active = state->activeChats;
    auto current = active.load();
    do {
      if (current >= state->settings.maxConcurrentChats) return std::nullopt;
    } while (!active.compare_exchange_weak(current, current + 1));
    return ChatSlot(state);
  }
  ChatSlot(ChatSlot&& other) noexcept : state_(std::move(other.state_)) {}
  ChatSlot& operator=(ChatSlot&&) = delete;
  ChatSlot(const ChatSlot&) = delete;
  ~ChatSlot() {
    if (state_) --state_->activeChats;
  }

 private:
  explicit ChatSlot(std::shared_ptr<LocalApi::State> state) : state_(std::move(state)) {}
  std::shared_ptr<LocalApi::State> state_;
};

// A chat whose answer streams from the model while the response is written.
struct StreamedChat {
  std::shared_ptr<LocalApi::State> state;
  ChatRequest request;
  ChatSlot slot;

  bool write(httplib::DataSink& sink, const json& line) const {
    const auto text = compact(line) + "\n";
    return sink.write(text.data(), text.size());
  }

  // Runs once per response, on the worker that writes it.
  bool run(httplib::DataSink& sink) const {
    std::optional<RelayFailure> failure;
    try {
      failure = relayChat(state->settings.model, request,
                          [&](const std::string& text) { return write(sink, {{"text", text}}); });
    } catch (const std::exception&) {
      // Nothing may escape into the library's writing loop, which would end
      // the whole program; the page still gets an ordinary failed answer.
      failure = RelayFailure{500, kAnswerFailed};
    }
    if (failure && failure->status == 499) return false;  // the page has gone
    if (!write(sink, failure ? json{{"error", failure->message}} : json{{"done", true}})) return false;
    sink.done();
    return true;
  }
};

void answerBuiltIn(const ChatRequest& request, httplib::Response& response) {
  const auto reply = builtInReply(request.message, request.context);
  if (!request.stream) {
    sendJson(response, 200, {{"text", reply}});
    return;
  }
  // One line per paragraph, the way a model's answer arrives.
  std::string lines;
  std::size_t start = 0;
  while (start < reply.size()) {
    const auto end = reply.find('\n', start);
    const auto piece = end == std::string::npos ? reply.substr(start) : reply.substr(start, end - start + 1);
    lines += compact({{"text", piece}}) + "\n";
    start = end == std::string::npos ? reply.size() : end + 1;
  }
  lines += compact({{"done", true}}) + "\n";
  response.status = 200;
  response.set_header("Cache-Control", "no-store");
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_content(lines, kNdjson);
}

void answerWhole(const std::shared_ptr<LocalApi::State>& state, const ChatRequest& request,
                 httplib::Response& response) {
  std::string answer;
  const auto failure = relayChat(state->settings.model, request, [&answer](const std::string& text) {
    answer += text;
    return true;
  });
  if (failure) {
    sendMessage(response, failure->status, failure->message);
  } else {
    sendJson(response, 200, {{"text", answer}});
  }
}

void chat(const std::shared_ptr<LocalApi::State>& state, const httplib::Request& http, httplib::Response& response,
          const httplib::ContentReader& reader) {
  const auto refused = refusal(http);
  const auto body = readBody(http, reader, refused ? 0 : kMaxChatBodyBytes);
  endConnectionIfUnread(body, response);
  if (refused) {
    sendMessage(response, 403, *refused);
    return;
  }
  if (body.tooLarge) {
    sendMessage(response, 413, kChatTooLargeMessage);
    return;
  }
  std::optional<ChatRequest> request;
  try {
    request = parseChatRequest(body.text);
  } catch (const ChatInputError& error) {
    sendMessage(response, error.status(), error.what());
    return;
  }
  if (!state->settings.model.configured()) {
    answerBuiltIn(*request, response);
    return;
  }
  auto slot = ChatSlot::take(state);
  if (!slot) {
    response.set_header("Retry-After", "2");
    sendMessage(response, 503, api_messages::kBusy);
    return;
  }
  if (!request->stream) {
    answerWhole(state, *request, response);
    return;
  }
  auto streamed = std::make_shared<StreamedChat>(StreamedChat{state, std::move(*request), std::move(*slot)});
  response.status = 200;
  response.set_header("Cache-Control", "no-store");
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_chunked_content_provider(
      kNdjson, [streamed](std::size_t, httplib::DataSink& sink) { return streamed->run(sink); });
}

void cloudConfig(const std::shared_ptr<LocalApi::State>& state, const httplib::Request& request,
                 httplib::Response& response) {
  if (const auto refused = refusal(request)) {
    sendMessage(response, 403, *refused);
    return;
  }
  const auto& cloud = state->settings.cloud;
  // Empty values leave the page without cloud settings, as the deployed
  // runtime configuration does.
  sendJson(response, 200,
           {{"url", cloud.configured() ? cloud.url : ""},
            {"publishableKey", cloud.configured() ? cloud.publishableKey : ""}});
}

void unknownPath(const httplib::Request& request, httplib::Response& response) {
  if (const auto refused = refusal(request)) {
    sendMessage(response, 403, *refused);
  } else if (request.path == "/api/chat") {
    response.set_header("Allow", "POST");
    sendMessage(response, 405, api_messages::kMethodNotAllowed);
  } else if (request.path == "/api/cloud-config") {
    response.set_header("Allow", "GET, HEAD");
    sendMessage(response, 405, api_messages::kMethodNotAllowed);
  } else {
    sendMessage(response, 404, api_messages::kNotFound);
  }
}

}  // namespace

LocalApi::LocalApi(LocalApiSettings settings) : state_(std::make_shared<State>()) {
  state_->settings = std::move(settings);
}

LocalApi::~LocalApi() = default;

void LocalApi::install(httplib::Server& server) const {
  const auto state = state_;
  server.Get("/api/cloud-config", [state](const httplib::Request& request, httplib::Response& response) {
    cloudConfig(state, request, response);
  });
  server.Post("/api/chat", [state](const httplib::Request& request, httplib::Response& response,
                                   const httplib::ContentReader& reader) { chat(state, request, response, reader); });

  // Everything else under /api/. Handlers that take a content reader are
  // used so that a body is dropped as it is read, never kept in memory.
  const auto other = [](const httplib::Request& request, httplib::Response& response) {
    unknownPath(request, response);
  };
  const auto otherWithBody = [](const httplib::Request& request, httplib::Response& response,
                                const httplib::ContentReader& reader) {
    endConnectionIfUnread(readBody(request, reader, 0), response);
    unknownPath(request, response);
  };
  const std::string any = "/api/.*";
  server.Get(any, other);
  server.Options(any, other);
  server.Post(any, otherWithBody);
  server.Put(any, otherWithBody);
  server.Patch(any, otherWithBody);
  server.Delete(any, other);
  server.Delete(any, otherWithBody);
}

}  // namespace pilvo
