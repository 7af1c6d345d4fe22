#include "desktop/local_api_scheme.hpp"

#include "server/request_guard.hpp"

#include <glib.h>

#include <optional>
#include <utility>

namespace pilvo {
namespace {

// Chats waiting on the model, speeches and transcriptions hold a thread each;
// the rest answer at once.
constexpr std::size_t kQuickAnswerThreads = 2;

std::optional<std::string> refusal(const shell::SchemeRequest& request, const std::string& origin) {
  // A window's page of our origin: the shell names the window, the web view
  // names the origin. Anything else (no window of ours, a page of another
  // origin, a cross-site fetch) is refused.
  const auto sentOrigin = request.header("origin");
  const auto site = request.header("sec-fetch-site");
  const bool ownWindow = !request.windowLabel.empty();
  const bool originAgrees = sentOrigin.empty() || sentOrigin == origin;
  const bool siteAgrees = site.empty() || site == "same-origin" || site == "none";
  if (ownWindow && originAgrees && siteAgrees) return std::nullopt;
  return std::string(kForeignRequestMessage);
}

// Everything but the stream, which the caller runs after sending the head.
shell::SchemeResponse head(ApiResponse& answer) {
  shell::SchemeResponse response;
  response.status = answer.status;
  response.contentType = std::move(answer.contentType);
  response.headers = std::move(answer.headers);
  response.body = std::make_shared<const std::string>(std::move(answer.body));
  return response;
}

class StreamWriter final : public BodyWriter {
 public:
  explicit StreamWriter(shell::SchemeStream& stream) : stream_(stream) {}
  bool write(std::string_view bytes) override { return stream_.write(bytes); }

 private:
  shell::SchemeStream& stream_;
};

}  // namespace

LocalApiScheme::LocalApiScheme(std::shared_ptr<const LocalApi> api, std::string origin)
    : api_(std::move(api)),
      origin_(std::move(origin)),
      workers_(api_->settings().maxLongAnswers() + kQuickAnswerThreads) {}

LocalApiScheme::~LocalApiScheme() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  for (const auto& cancellation : inProgress_) cancellation->cancel();
}

void LocalApiScheme::handle(shell::SchemeRequest request, shell::SchemeReply reply) {
  if (const auto refused = refusal(request, origin_)) {
    auto answer = LocalApi::refusal(*refused);
    reply.finish(head(answer));
    return;
  }
  ApiRequest exchange;
  exchange.method = std::move(request.method);
  exchange.path = std::move(request.path);
  exchange.bodyTooLarge =
      request.bodyTooLarge || request.body.size() > api_->bodyLimit(exchange.method, exchange.path);
  if (!exchange.bodyTooLarge) exchange.body = std::move(request.body);
  reply.whenGone([cancellation = exchange.cancellation] { cancellation->cancel(); });
  // The task is copyable, as the worker's queue requires; it runs once.
  workers_.submit([this, exchange = std::make_shared<ApiRequest>(std::move(exchange)),
                   reply = std::make_shared<shell::SchemeReply>(std::move(reply))] {
    answer(std::move(*exchange), std::move(*reply));
  });
}

void LocalApiScheme::answer(ApiRequest request, shell::SchemeReply reply) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    inProgress_.insert(request.cancellation);
  }
  try {
    auto response = api_->respond(request);
    if (!response.stream) {
      reply.finish(head(response));
    } else {
      const auto stream = reply.stream(head(response));
      StreamWriter writer(*stream);
      response.stream(writer);
    }
  } catch (const std::exception& error) {
    // The reply, destroyed unanswered, tells the page the request failed.
    g_warning("%s %s: %s", request.method.c_str(), request.path.c_str(), error.what());
  }
  std::lock_guard lock(mutex_);
  inProgress_.erase(request.cancellation);
}

}  // namespace pilvo
