#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pilvo::cloud {

// A request as the services see it, independent of the HTTP library, so the
// handlers are tested without a socket.
struct Request {
  std::string method;
  std::string path;  // decoded
  // Decoded query parameters in the order given; names may repeat.
  std::vector<std::pair<std::string, std::string>> query;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  std::string header(const std::string& lowerName) const {
    const auto found = headers.find(lowerName);
    return found == headers.end() ? std::string() : found->second;
  }
  std::string param(const std::string& name) const {
    for (const auto& [key, value] : query) {
      if (key == name) return value;
    }
    return {};
  }
};

struct Answer {
  int status = 200;
  std::string body;
  std::string contentType = "application/json; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
};

inline Answer jsonAnswer(int status, const nlohmann::json& body) {
  return Answer{status, body.dump(), "application/json; charset=utf-8", {}};
}

inline Answer emptyAnswer(int status) { return Answer{status, "", "", {}}; }

}  // namespace pilvo::cloud
