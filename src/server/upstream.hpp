#pragma once

#include "server/api_answers.hpp"
#include "server/api_settings.hpp"
#include "server/cancellation.hpp"

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace pilvo {

// How the page is told about one upstream's failures. The upstream's own
// error texts are never passed on, since they may quote the key.
struct UpstreamTexts {
  const char* name;  // "Model bahasa": "<name> gagal menjawab (status 500). Coba lagi."
  const char* unreachable;
  const char* timeout;
  const char* rejectedKey;
  const char* notFound;
  const char* busy;
  const char* unreadable;
  const char* cut;    // the answer stopped half-way
  const char* empty;  // a success without anything in it
  const char* secureConnection;
};

// "<name> gagal menjawab (status 500). Coba lagi."
std::string failedWithStatus(const UpstreamTexts& texts, int status);

// One request to an upstream service, with the settings' time limits, the
// key as a bearer token, no redirects and no kept connection. A cancellation
// (the requester has gone) ends the exchange at once in whatever state it is
// (connecting, waiting for the answer, reading), through a descriptor of our
// own on the library's socket.
class UpstreamCall {
 public:
  // Called with the head of a success answer; false stops reading.
  using HeadHandler = std::function<bool(const httplib::Response& response)>;
  // Called with each piece of the body of a success answer; false stops.
  using BodyHandler = std::function<bool(const char* data, std::size_t length)>;

  UpstreamCall(const UpstreamSettings& settings, const Cancellation* cancellation);
  ~UpstreamCall();
  UpstreamCall(const UpstreamCall&) = delete;
  UpstreamCall& operator=(const UpstreamCall&) = delete;

  // Sends `request` to the settings' path. The body of an error answer is
  // not read; a body still arriving after the whole answer's time limit is
  // left.
  void send(httplib::Request request, const HeadHandler& onHead, const BodyHandler& onBody);

  bool cancelled() const;
  int status() const { return status_; }  // 0 when no answer came
  bool received() const { return received_; }

  // What went wrong, checked in this order: the requester has gone, the time
  // limit passed, an error status, the answer could not be read (as the
  // caller found, or the body stopped for another reason than the ones
  // before), the connection. `heard` tells a cut answer from an unreachable
  // upstream when the connection broke. nullopt when the exchange went
  // through.
  std::optional<RelayFailure> failure(const UpstreamTexts& texts, bool unreadable, bool heard) const;

 private:
  class Socket;

  const UpstreamSettings& settings_;
  const Cancellation* cancellation_;
  std::unique_ptr<Socket> socket_;
  std::chrono::steady_clock::time_point lastHeard_;
  int status_ = 0;
  bool received_ = false;
  bool pastDeadline_ = false;
  httplib::Error error_ = httplib::Error::Success;
};

// The server behind a path of the local API (when none is given, the path
// does without one) and the places for the requests it answers at once.
struct UpstreamService {
  UpstreamService(UpstreamSettings server, std::size_t maxConcurrent)
      : server(std::move(server)), places(std::make_shared<WorkPlaces>(maxConcurrent)) {}

  const UpstreamSettings server;
  const std::shared_ptr<WorkPlaces> places;
};

}  // namespace pilvo
