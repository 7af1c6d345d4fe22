#pragma once

#include "server/document_server.hpp"
#include "server/http_server.hpp"
#include "server/local_api.hpp"
#include "test_table.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace pilvo::testing {

// `pilvo serve` with its local API, on a free loopback port.
class ApiServer {
 public:
  explicit ApiServer(LocalApiSettings settings) : api_(std::move(settings)), http_(documents_, &api_) {
    port_ = http_.bind("127.0.0.1", 0);
    http_.start();
  }
  int port() const { return port_; }

 private:
  TestTable table_{{{"/index.html", "<!doctype html><p>Pilvo</p>"}, {"/app.js", "export {};"}}};
  DocumentServer documents_{table_.table(), SecuritySettings{}};
  LocalApi api_;
  HttpServer http_;
  int port_ = 0;
};

// The lines of a streamed answer, each one JSON object.
inline std::vector<nlohmann::json> lines(const std::string& body) {
  std::vector<nlohmann::json> parsed;
  std::size_t start = 0;
  while (start < body.size()) {
    const auto end = body.find('\n', start);
    EXPECT_NE(end, std::string::npos) << "every line ends with a newline";
    parsed.push_back(nlohmann::json::parse(body.substr(start, end - start)));
    start = end + 1;
  }
  return parsed;
}

}  // namespace pilvo::testing
