#pragma once

#include "server/api_settings.hpp"

#include <cstddef>
#include <memory>

namespace httplib {
class Server;
}

namespace pilvo {

struct LocalApiSettings {
  CloudSettings cloud;
  ModelSettings model;
  // A chat holds one of the server's workers while its answer streams;
  // beyond this many at once, new chats are asked to try again (503).
  std::size_t maxConcurrentChats = 4;
};

// The same-origin API the page uses when served from this machine
// ("local API mode"):
//   GET  /api/cloud-config  the cloud settings, or empty ones
//   POST /api/chat          the assistant: the connected model, streamed as
//                           newline-delimited JSON, or the built-in responder
// Any other /api/ path answers 404 (405 for a known path with another method).
// Every failure is JSON with an Indonesian `message`; requests that do not
// come from the served page on this machine are refused (403).
class LocalApi {
 public:
  explicit LocalApi(LocalApiSettings settings);
  ~LocalApi();
  LocalApi(const LocalApi&) = delete;
  LocalApi& operator=(const LocalApi&) = delete;

  // Adds the /api/ routes to a server whose own handlers leave /api/ paths
  // alone.
  void install(httplib::Server& server) const;

  struct State;

 private:
  std::shared_ptr<State> state_;  // shared with answers still streaming
};

namespace api_messages {
extern const char* const kNotFound;
extern const char* const kMethodNotAllowed;
extern const char* const kBusy;
}  // namespace api_messages

}  // namespace pilvo
