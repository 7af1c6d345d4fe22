/*
 * Routes the local API through a fixed table. Each row gives a path, its allowed methods, its body
 * limit, its too-large message and its answer function. respond looks up the path, answers 404,
 * then 405 with an Allow header, then 413, and only then calls the route. A single State, built in
 * the constructor, holds the settings, the chat work places and the speech, transcription and
 * document services. State is shared through a shared_ptr, so a streamed chat keeps it alive after
 * respond returns. Chats use the built-in responder without a model; otherwise they take a work
 * place and answer whole or as newline-delimited JSON.
 */
#include "server/local_api.hpp"

#include "server/api_answers.hpp"
#include "server/chat_request.hpp"
#include "server/chat_responder.hpp"
#include "server/document_request.hpp"
#include "server/document_service.hpp"
#include "server/model_relay.hpp"
#include "server/speech_request.hpp"
#include "server/speech_service.hpp"
#include "server/transcription_request.hpp"
#include "server/transcription_service.hpp"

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
  // An empty reader setting names /proc/self/exe, the running executable on Linux, so the worker
  // is this same program.
  explicit State(LocalApiSettings given)
      : settings(std::move(given)),
        chats(std::make_shared<WorkPlaces>(settings.maxConcurrentChats)),
        speech(settings.speech, settings.maxConcurrentSpeeches),
        transcription(settings.transcription, settings.maxConcurrentTranscriptions),
        documents(settings.documentReader.empty() ? "/proc/self/exe" : settings.documentReader, settings.model,
                  settings.maxConcurrentDocuments, settings.documentReadingLimit) {}

  LocalApiSettings settings;
  std::shared_ptr<WorkPlaces> chats;
  UpstreamService speech;
  UpstreamService transcription;
  DocumentService documents;
};

namespace {

using nlohmann::json;
using State = LocalApi::State;
constexpr const char* kAnswerFailed = "Pilvo belum dapat menjawab. Coba lagi.";
constexpr std::string_view kApiPrefix = "/api/";

// A chat whose answer streams from the model while the response is written.
struct StreamedChat {
  std::shared_ptr<State> state;
  ChatRequest request;
  // Held in the struct, the chat's work place stays taken for as long as the stream runs, not just
  // until chat returns.
  WorkPlace place;
  std::shared_ptr<Cancellation> cancellation;

  // Each piece is written as a {"text": …} line, and the write result is handed back to relayChat,
  // so a failed write stops the relay. A closing {"done": true} line follows the answer.
  void run(BodyWriter& writer) const {
    streamAnswer(
        writer,
        [&] {
          return relayChat(state->settings.model, request,
                           [&](const std::string& text) { return writeJsonLine(writer, {{"text", text}}); },
                           cancellation.get());
        },
        kAnswerFailed, [&] { writeJsonLine(writer, {{"done", true}}); });
  }
};

// Without a model, no work place is taken. The reply is answered whole or split into lines.
ApiResponse builtInAnswer(const ChatRequest& request) {
  const auto reply = builtInReply(request.message, request.context);
  if (!request.stream) return jsonAnswer(200, {{"text", reply}});
  // One line per paragraph, the way a model's answer arrives.
  std::string lines;
  std::size_t start = 0;
  // Each piece keeps its trailing newline: "ab\ncd" gives "ab\n" and "cd", then the done line. An
  // empty reply gives only the done line.
  while (start < reply.size()) {
    const auto end = reply.find('\n', start);
    const auto piece = end == std::string::npos ? reply.substr(start) : reply.substr(start, end - start + 1);
    lines += compactJson({{"text", piece}}) + "\n";
    start = end == std::string::npos ? reply.size() : end + 1;
  }
  lines += compactJson({{"done", true}}) + "\n";
  return apiAnswer(200, kNdjsonType, std::move(lines));
}

// The listener never refuses a piece, so the text grows until the relay ends. A relay failure
// becomes a message answer with its status.
ApiResponse wholeAnswer(const State& state, const ChatRequest& request, const Cancellation& cancellation) {
  std::string text;
  const auto failure = relayChat(
      state.settings.model, request,
      [&text](const std::string& piece) {
        text += piece;
        return true;
      },
      &cancellation);
  if (failure) return messageAnswer(failure->status, failure->message);
  return jsonAnswer(200, {{"text", text}});
}

// A parse error answers with the status the error carries. A busy answer comes only when a model
// is configured and every chat place is taken.
ApiResponse chat(const std::shared_ptr<State>& state, const ApiRequest& exchange) {
  std::optional<ChatRequest> request;
  try {
    request = parseChatRequest(exchange.body);
  } catch (const ApiInputError& error) {
    return messageAnswer(error.status(), error.what());
  }
  if (!state->settings.model.configured()) return builtInAnswer(*request);
  auto place = WorkPlace::take(state->chats);
  if (!place) return busyAnswer(api_messages::kBusy);
  if (!request->stream) return wholeAnswer(*state, *request, *exchange.cancellation);
  // The place is moved into the shared StreamedChat, which the stream lambda owns. The answer body
  // is left empty because the stream writes it.
  auto streamed = std::make_shared<StreamedChat>(
      StreamedChat{state, std::move(*request), std::move(*place), exchange.cancellation});
  auto response = apiAnswer(200, kNdjsonType, "");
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

ApiResponse speech(const std::shared_ptr<State>& state, const ApiRequest& request) {
  return answerSpeech(state->speech, request);
}

ApiResponse transcribe(const std::shared_ptr<State>& state, const ApiRequest& request) {
  return answerTranscription(state->transcription, request);
}

ApiResponse document(const std::shared_ptr<State>& state, const ApiRequest& request) {
  return answerDocument(state->documents, request);
}

struct Route {
  std::string_view path;
  std::string_view allow;  // the methods, as the Allow header lists them
  std::size_t maxBodyBytes;
  const char* tooLargeMessage;
  ApiResponse (*answer)(const std::shared_ptr<State>&, const ApiRequest&);
};

// A limit of 0 means the route reads no body. bodyLimit then keeps none, and respond never answers
// 413 for it.
const Route kRoutes[] = {
    {"/api/cloud-config", "GET, HEAD", 0, nullptr, cloudConfig},
    {"/api/chat", "POST", kMaxChatBodyBytes, kChatTooLargeMessage, chat},
    {"/api/speech", "POST", kMaxSpeechBodyBytes, kSpeechTooLargeMessage, speech},
    {"/api/transcribe", "POST", kMaxTranscriptionBodyBytes, kRecordingTooLongMessage, transcribe},
    {"/api/document", "POST", kMaxDocumentBodyBytes, kDocumentTooLargeMessage, document},
};

// Matches a method exactly against the ", "-separated list. For "GET, HEAD" and "HEAD", the piece
// "GET" fails and the rest "HEAD" has no comma, so the whole of it is compared and matches.
bool allows(const Route& route, std::string_view method) {
  std::string_view rest = route.allow;
  while (!rest.empty()) {
    const auto comma = rest.find(", ");
    if (rest.substr(0, comma) == method) return true;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
  }
  return false;
}

// The path must match exactly, so "/api/chat/" finds no route and answers 404.
const Route* findRoute(std::string_view path) {
  for (const auto& route : kRoutes) {
    if (route.path == path) return &route;
  }
  return nullptr;
}

}  // namespace

LocalApi::LocalApi(LocalApiSettings settings) : state_(std::make_shared<State>(std::move(settings))) {}

LocalApi::~LocalApi() = default;

const LocalApiSettings& LocalApi::settings() const { return state_->settings; }

// substr clamps its count to the path's length, so a shorter path like "/api" is compared whole
// and is not owned.
bool LocalApi::owns(std::string_view path) { return path.substr(0, kApiPrefix.size()) == kApiPrefix; }

std::size_t LocalApi::bodyLimit(std::string_view method, std::string_view path) const {
  const auto* route = findRoute(path);
  // An unknown path or a refused method keeps no body, since such a request is answered 404 or 405
  // anyway.
  return route && allows(*route, method) ? route->maxBodyBytes : 0;
}

ApiResponse LocalApi::respond(const ApiRequest& request) const {
  const auto* route = findRoute(request.path);
  if (!route) return messageAnswer(404, api_messages::kNotFound);
  if (!allows(*route, request.method)) {
    auto refused = messageAnswer(405, api_messages::kMethodNotAllowed);
    refused.headers.emplace_back("Allow", std::string(route->allow));
    return refused;
  }
  // A route that reads no body ignores one it was sent.
  if (request.bodyTooLarge && route->maxBodyBytes > 0) return messageAnswer(413, route->tooLargeMessage);
  return route->answer(state_, request);
}

// Used for requests the transport refused before any routing.
ApiResponse LocalApi::refusal(const std::string& text) { return messageAnswer(403, text); }

}  // namespace pilvo
