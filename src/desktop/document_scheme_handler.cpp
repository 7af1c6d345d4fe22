/*
 * Builds the shell's scheme handler, which captures the document server and the optional local API
 * and routes each request by its path.
 */
#include "desktop/document_scheme_handler.hpp"

namespace pilvo {

shell::SchemeHandler documentSchemeHandler(std::shared_ptr<const DocumentServer> documents,
                                           std::shared_ptr<LocalApiScheme> api) {
  return [documents = std::move(documents), api = std::move(api)](shell::SchemeRequest request,
                                                                  shell::SchemeReply reply) {
    // With a null api, /api/ paths go to the document server like any other path.
    if (api && LocalApi::owns(request.path)) {
      api->handle(std::move(request), std::move(reply));
      return;
    }
    // Only the method and the path are passed on.
    auto response = documents->respond(DocumentRequest{request.method, request.path, "", ""});
    shell::SchemeResponse answer;
    answer.status = response.status;
    answer.contentType = std::move(response.contentType);
    answer.headers = std::move(response.headers);
    // A response that owns its body hands over that shared buffer; otherwise its bytes are copied
    // into a new one.
    answer.body = response.ownedBody ? response.ownedBody : std::make_shared<const std::string>(response.body);
    reply.finish(std::move(answer));
  };
}

}  // namespace pilvo
