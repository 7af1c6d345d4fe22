#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pilvo {

// What the local API looks at to decide whether a request comes from the page
// this server serves. Header values are empty when the header is absent.
struct RequestFacts {
  std::string_view host;           // Host header
  std::string_view origin;         // Origin header
  std::string_view fetchSite;      // Sec-Fetch-Site header
  std::string_view remoteAddress;  // the peer's address
  int localPort = 0;               // the port the connection arrived on
};

extern const char* const kForeignRequestMessage;

// Refuses (with kForeignRequestMessage) anything but a same-origin request
// from this machine: the peer is a loopback address, the Host header names a
// loopback host on the port the server listens on (a DNS-rebound name does
// not), and Origin and Sec-Fetch-Site, when sent, agree with that origin.
std::optional<std::string> refuseForeignRequest(const RequestFacts& facts);

}  // namespace pilvo
