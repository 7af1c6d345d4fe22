#include "shell/scheme.hpp"

#include <glib.h>

#include <exception>

namespace pilvo::shell {

namespace {
constexpr const char* kHostRefused = "Alamat tidak diizinkan.";
constexpr const char* kNotProduced = "Dokumen tidak dapat dibaca.";
}  // namespace

std::string SchemeRequest::header(std::string_view lowerCaseName) const {
  for (const auto& [name, value] : headers) {
    if (name == lowerCaseName) return value;
  }
  return "";
}

SchemeReply::SchemeReply(std::shared_ptr<SchemeReplyTarget> target) : target_(std::move(target)) {}

SchemeReply::~SchemeReply() {
  if (target_ && !answered_) target_->finish(plainSchemeResponse(500, kNotProduced));
}

void SchemeReply::finish(SchemeResponse response) {
  if (answered_) return;
  answered_ = true;
  target_->finish(std::move(response));
}

std::unique_ptr<SchemeStream> SchemeReply::stream(SchemeResponse head) {
  answered_ = true;
  return target_->stream(std::move(head));
}

void SchemeReply::whenGone(std::function<void()> gone) { target_->whenGone(std::move(gone)); }

SchemeResponse plainSchemeResponse(int status, std::string text) {
  SchemeResponse response;
  response.status = status;
  response.contentType = "text/plain; charset=utf-8";
  response.headers = {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}};
  response.body = std::make_shared<const std::string>(std::move(text));
  return response;
}

void serveSchemeRequest(const SchemeHandler& handler, std::string_view host, SchemeRequest request,
                        SchemeReply reply) {
  if (host != "localhost") {
    reply.finish(plainSchemeResponse(403, kHostRefused));
    return;
  }
  const std::string path = request.path;
  try {
    handler(std::move(request), std::move(reply));
  } catch (const std::exception& error) {
    // A document that cannot be produced (a corrupt stream) is a server
    // error for that one request; the reply, destroyed unanswered, says so.
    g_warning("%s: %s", path.c_str(), error.what());
  }
}

}  // namespace pilvo::shell
