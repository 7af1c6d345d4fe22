#pragma once

#include <chrono>
#include <string>

namespace pilvo {

// The cloud project the page may sign in to. Only public values live here:
// the publishable key is meant to be shipped to every browser.
struct CloudSettings {
  std::string url;
  std::string publishableKey;

  bool configured() const { return !url.empty(); }
};

// An OpenAI-compatible chat-completions endpoint (llama.cpp's server,
// Ollama, or a hosted service).
struct ModelSettings {
  std::string origin;    // scheme, host and port: "http://127.0.0.1:11434"
  std::string path;      // "/v1/chat/completions"
  std::string model;     // sent as `model` when not empty
  std::string apiKey;    // sent as a bearer token; never shown or logged
  std::chrono::milliseconds connectTimeout{3000};
  // Between two pieces of the model's answer, and for the whole answer. The
  // page gives up after 15 s, so the whole answer is bounded just below that.
  std::chrono::milliseconds idleTimeout{10000};
  std::chrono::milliseconds totalTimeout{14000};

  bool configured() const { return !origin.empty(); }
};

struct ModelAddress {
  std::string origin;
  std::string path;
};

// Reads a model address given as a server root ("http://127.0.0.1:8080"), an
// API base ("http://127.0.0.1:11434/v1") or the full endpoint
// (".../chat/completions"). Throws std::invalid_argument in Indonesian.
ModelAddress parseModelAddress(const std::string& url);

// Checks that the settings are what the page accepts: a TLS origin without a
// path under `cloudDomain`, and a publishable (never a secret) key. Throws
// std::invalid_argument in Indonesian.
void validateCloudSettings(const CloudSettings& cloud, const std::string& cloudDomain);

}  // namespace pilvo
