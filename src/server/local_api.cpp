#include "server/local_api.hpp"

#include "server/chat_request.hpp"
#include "server/chat_responder.hpp"
#include "server/model_relay.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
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
using State = LocalApi::State;
constexpr const char* kNdjson = "application/x-ndjson; charset=utf-8";
constexpr const char* kAnswerFailed = "Pilvo belum dapat menjawab. Coba lagi.";
constexpr std::string_view kApiPrefix = "/api/";

std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

ApiResponse answer(int status, const char* contentType, std::string body) {
  ApiResponse response;
  response.status = status;
  response.contentType = contentType;
  response.headers = {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}};
  response.body = std::move(body);
  return response;
}

ApiResponse jsonAnswer(int status, const json& body) {
  return answer(status, "application/json; charset=utf-8", compact(body));
}

ApiResponse message(int status, const std::string& text) { return jsonAnswer(status, {{"message", text}}); }

// One of the limited places for a chat with the model, given back when the
// answer is over (or was never started).
class ChatSlot {
 public:
  static std::optional<ChatSlot> take(const std::shared_ptr<State>& state) {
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
  explicit ChatSlot(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

bool writeLine(BodyWriter& writer, const json& line) { return writer.write(compact(line) + "\n"); }

// A chat whose answer streams from the model while the response is written.
struct StreamedChat {
  std::shared_ptr<State> state;
  ChatRequest request;
  ChatSlot slot;
  std::shared_ptr<Cancellation> cancellation;

  void run(BodyWriter& writer) const {
    std::optional<RelayFailure> failure;
    try {
      failure = relayChat(state->settings.model, request,
                          [&](const std::string& text) { return writeLine(writer, {{"text", text}}); },
                          cancellation.get());
    } catch (const std::exception&) {
      // Nothing may escape into the transport's writing loop; the page still
      // gets an ordinary failed answer.
      failure = RelayFailure{500, kAnswerFailed};
    }
    if (failure && failure->status == kRequesterGone) return;
    writeLine(writer, failure ? json{{"error", failure->message}} : json{{"done", true}});
  }
};

ApiResponse builtInAnswer(const ChatRequest& request) {
  const auto reply = builtInReply(request.message, request.context);
  if (!request.stream) return jsonAnswer(200, {{"text", reply}});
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
  return answer(200, kNdjson, std::move(lines));
}

ApiResponse wholeAnswer(const State& state, const ChatRequest& request, const Cancellation& cancellation) {
  std::string text;
  const auto failure = relayChat(
      state.settings.model, request,
      [&text](const std::string& piece) {
        text += piece;
        return true;
      },
      &cancellation);
  if (failure) return message(failure->status, failure->message);
  return jsonAnswer(200, {{"text", text}});
}

ApiResponse chat(const std::shared_ptr<State>& state, const ApiRequest& exchange) {
  std::optional<ChatRequest> request;
  try {
    request = parseChatRequest(exchange.body);
  } catch (const ChatInputError& error) {
    return message(error.status(), error.what());
  }
  if (!state->settings.model.configured()) return builtInAnswer(*request);
  auto slot = ChatSlot::take(state);
  if (!slot) {
    auto busy = message(503, api_messages::kBusy);
    busy.headers.emplace_back("Retry-After", "2");
    return busy;
  }
  if (!request->stream) return wholeAnswer(*state, *request, *exchange.cancellation);
  auto streamed = std::make_shared<StreamedChat>(
      StreamedChat{state, std::move(*request), std::move(*slot), exchange.cancellation});
  auto response = answer(200, kNdjson, "");
  response.stream = [streamed](BodyWriter& writer) { streamed->run(writer); };
  return response;
}

ApiResponse cloudConfig(const std::shared_ptr<State>& state, const ApiRequest&) {
  const auto& cloud = state->settings.cloud;
  // Empty values leave the page without cloud settings, as the deployed
  // runtime configuration does.
  return jsonAnswer(200, {{"url", cloud.configured() ? cloud.url : ""},
                          {"publishableKey", cloud.configured() ? cloud.publishableKey : ""}});
}

struct Route {
  std::string_view path;
  std::string_view allow;  // the methods, as the Allow header lists them
  std::size_t maxBodyBytes;
  const char* tooLargeMessage;
  ApiResponse (*answer)(const std::shared_ptr<State>&, const ApiRequest&);
};

const Route kRoutes[] = {
    {"/api/cloud-config", "GET, HEAD", 0, nullptr, cloudConfig},
    {"/api/chat", "POST", kMaxChatBodyBytes, kChatTooLargeMessage, chat},
};

bool allows(const Route& route, std::string_view method) {
  std::string_view rest = route.allow;
  while (!rest.empty()) {
    const auto comma = rest.find(", ");
    if (rest.substr(0, comma) == method) return true;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
  }
  return false;
}

const Route* findRoute(std::string_view path) {
  for (const auto& route : kRoutes) {
    if (route.path == path) return &route;
  }
  return nullptr;
}

}  // namespace

LocalApi::LocalApi(LocalApiSettings settings) : state_(std::make_shared<State>()) {
  state_->settings = std::move(settings);
}

LocalApi::~LocalApi() = default;

const LocalApiSettings& LocalApi::settings() const { return state_->settings; }

bool LocalApi::owns(std::string_view path) { return path.substr(0, kApiPrefix.size()) == kApiPrefix; }

std::size_t LocalApi::bodyLimit(std::string_view method, std::string_view path) const {
  const auto* route = findRoute(path);
  return route && allows(*route, method) ? route->maxBodyBytes : 0;
}

ApiResponse LocalApi::respond(const ApiRequest& request) const {
  const auto* route = findRoute(request.path);
  if (!route) return message(404, api_messages::kNotFound);
  if (!allows(*route, request.method)) {
    auto refused = message(405, api_messages::kMethodNotAllowed);
    refused.headers.emplace_back("Allow", std::string(route->allow));
    return refused;
  }
  // A route that reads no body ignores one it was sent.
  if (request.bodyTooLarge && route->maxBodyBytes > 0) return message(413, route->tooLargeMessage);
  return route->answer(state_, request);
}

ApiResponse LocalApi::refusal(const std::string& text) { return message(403, text); }

}  // namespace pilvo
