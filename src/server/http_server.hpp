#pragma once

#include "net/listening_server.hpp"
#include "server/document_server.hpp"

namespace pilvo {

class LocalApi;

// The HTTP face of `pilvo serve`: documents for GET and HEAD, and the local
// API's /api/ paths when one is given (it must outlive the server).
class HttpServer : public net::ListeningServer {
 public:
  explicit HttpServer(const DocumentServer& documents, const LocalApi* api = nullptr);
};

}  // namespace pilvo
