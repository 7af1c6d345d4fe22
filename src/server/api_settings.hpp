#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace pilvo {

// The cloud project the page may sign in to. Only public values live here:
// the publishable key is meant to be shipped to every browser.
struct CloudSettings {
  std::string url;
  std::string publishableKey;

  bool configured() const { return !url.empty(); }
};

// An OpenAI-compatible endpoint behind the local API: the language model's
// chat completions (llama.cpp's server, Ollama, a hosted service), a speech
// server's audio/speech or a transcription server's audio/transcriptions.
struct UpstreamSettings {
  std::string origin;    // scheme, host and port: "http://127.0.0.1:11434"
  std::string path;      // "/v1/chat/completions"
  std::string model;     // sent as `model` when not empty
  std::string apiKey;    // sent as a bearer token; never shown or logged
  std::chrono::milliseconds connectTimeout{3000};
  // Between two pieces of the answer, and for the whole answer. The page
  // gives up on each of its calls after 15 s, so an answer is bounded just
  // below that.
  std::chrono::milliseconds idleTimeout{10000};
  std::chrono::milliseconds totalTimeout{14000};

  bool configured() const { return !origin.empty(); }
};

// Which kind of upstream an address names, for its endpoint and messages.
struct UpstreamKind {
  std::string_view endpoint;  // "/chat/completions", below the API base
  std::string_view noun;      // "model", as in "Alamat model tidak valid"
  std::string_view example;   // an API base the message offers
};

inline constexpr UpstreamKind kChatUpstream{"/chat/completions", "model", "http://127.0.0.1:11434/v1"};
inline constexpr UpstreamKind kSpeechUpstream{"/audio/speech", "server suara", "http://127.0.0.1:8000/v1"};
inline constexpr UpstreamKind kTranscriptionUpstream{"/audio/transcriptions", "server transkripsi",
                                                     "http://127.0.0.1:8080/v1"};

struct UpstreamAddress {
  std::string origin;
  std::string path;
};

// Reads an upstream address given as a server root ("http://127.0.0.1:8080"),
// an API base ("http://127.0.0.1:11434/v1") or the full endpoint
// (".../chat/completions" for the chat kind). Throws std::invalid_argument in
// Indonesian.
UpstreamAddress parseUpstreamAddress(const std::string& url, const UpstreamKind& kind);

// Checks that the settings are what the page accepts: a TLS origin without a
// path under `cloudDomain`, and a publishable (never a secret) key. Throws
// std::invalid_argument in Indonesian.
void validateCloudSettings(const CloudSettings& cloud, const std::string& cloudDomain);

}  // namespace pilvo
