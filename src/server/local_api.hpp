#pragma once

#include "server/api_exchange.hpp"
#include "server/api_settings.hpp"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace pilvo {

struct LocalApiSettings {
  CloudSettings cloud;
  UpstreamSettings model;          // none: the built-in responder answers
  UpstreamSettings speech;         // none: eSpeak NG speaks on this machine
  UpstreamSettings transcription;  // none: `transcribe` answers 503
  // The program started as the document worker (`… read-document`); empty:
  // this program itself.
  std::string documentReader = {};
  // Each of these holds a worker while it is answered; beyond this many at
  // once, new ones are asked to try again (503). Four replies spoken at once
  // have a part each in the making and the next one asked for.
  std::size_t maxConcurrentChats = 4;
  std::size_t maxConcurrentSpeeches = 8;
  std::size_t maxConcurrentTranscriptions = 4;
  // Each reading also runs one worker process with Tesseract.
  std::size_t maxConcurrentDocuments = 4;
  // One reading, from the worker's start to its text; the page waits 30 s
  // for the whole answer, upload and model included.
  std::chrono::milliseconds documentReadingLimit{22000};

  // How many answers may hold a worker at once, all kinds together.
  std::size_t maxLongAnswers() const {
    return maxConcurrentChats + maxConcurrentSpeeches + maxConcurrentTranscriptions + maxConcurrentDocuments;
  }
};

// The same-origin API the page uses instead of the hosted cloud function
// ("local API mode"), whatever carries it:
//   GET  /api/cloud-config  the cloud settings, or empty ones
//   POST /api/chat          the assistant: the connected model, streamed as
//                           newline-delimited JSON, or the built-in responder
//   POST /api/speech        one part of a reply spoken: PCM lines or a WAV
//                           file, from eSpeak NG here or a speech server
//   POST /api/transcribe    a recording as text, from a transcription server
//   POST /api/document      a receipt photo or PDF read on this machine (OCR
//                           in a worker process), as a reading result
// Any other /api/ path answers 404 (405 for a known path with another
// method). Every failure is JSON with an Indonesian `message`. A new path is
// one row of the route table in local_api.cpp and works in every transport.
class LocalApi {
 public:
  explicit LocalApi(LocalApiSettings settings);
  ~LocalApi();
  LocalApi(const LocalApi&) = delete;
  LocalApi& operator=(const LocalApi&) = delete;

  const LocalApiSettings& settings() const;

  // Paths under /api/ are the API's; every other path is a document.
  static bool owns(std::string_view path);

  // How many body bytes the route for this request reads. A transport keeps
  // at most this many and marks a longer body as too large (413) instead.
  std::size_t bodyLimit(std::string_view method, std::string_view path) const;

  // Answers one request. May wait on a model, a speech, a transcription or a
  // document reading for as long as its time-out, so it is called where blocking is allowed
  // (a server worker, a thread).
  ApiResponse respond(const ApiRequest& request) const;

  // The answer to a request its transport refuses (403).
  static ApiResponse refusal(const std::string& message);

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
