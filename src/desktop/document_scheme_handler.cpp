#include "desktop/document_scheme_handler.hpp"

namespace pilvo {

shell::SchemeHandler documentSchemeHandler(std::shared_ptr<const DocumentServer> server) {
  return [server = std::move(server)](const shell::SchemeRequest& request) {
    auto response = server->respond(DocumentRequest{request.method, request.path, "", ""});
    shell::SchemeResponse answer;
    answer.status = response.status;
    answer.contentType = std::move(response.contentType);
    answer.headers = std::move(response.headers);
    answer.body = response.ownedBody ? response.ownedBody : std::make_shared<const std::string>(response.body);
    return answer;
  };
}

}  // namespace pilvo
