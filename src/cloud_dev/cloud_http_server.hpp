#pragma once

#include "cloud_dev/cloud_router.hpp"
#include "net/listening_server.hpp"

#include <cstddef>

namespace pilvo::cloud {

// The HTTP face of cloud-dev: every method and path goes to the router.
class CloudHttpServer : public net::ListeningServer {
 public:
  CloudHttpServer(CloudRouter& router, std::size_t maxBodyBytes);
};

}  // namespace pilvo::cloud
