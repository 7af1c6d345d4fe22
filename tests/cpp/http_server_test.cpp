/*
 * Runs HttpServer over real loopback sockets, serving three documents from a TestTable through
 * DocumentServer. Each test binds a fresh fixture to an ephemeral port and starts it first. The
 * tests cover sending the stored brotli stream only when the client accepts br, HEAD replies
 * without a body, rejection of encoded traversal and overlong paths, and the error raised when the
 * port is already taken. Requests go out as raw bytes so that odd paths arrive unaltered.
 */
#include "server/http_server.hpp"

#include "core/brotli.hpp"
#include "test_table.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace pilvo {
namespace {

// Speaks HTTP/1.1 over a plain socket so that paths reach the server exactly
// as written, unlike a client library that would tidy them first.
std::string rawRequest(int port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Connection failure closes the socket before throwing, so no descriptor leaks from a failed
  // test.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw std::runtime_error("connect failed");
  }
  ::send(fd, request.data(), request.size(), 0);
  std::string response;
  char buffer[8192];
  ssize_t n;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) response.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return response;
}

// Each extra header must end in CRLF; the final CRLF closes the head.
std::string get(int port, const std::string& target, const std::string& extra = "", const std::string& method = "GET") {
  return rawRequest(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra + "\r\n");
}

// The raw body after the first blank line, with no chunk decoding.
std::string bodyOf(const std::string& response) { return response.substr(response.find("\r\n\r\n") + 4); }

class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port; bind returns the real one, which every request and
    // the taken-port test use.
    port_ = http_.bind("127.0.0.1", 0);
    http_.start();
  }

  // app.js is 100000 'x' plus "// end", 100006 bytes, the Content-Length the HEAD test expects.
  // Members initialize in declaration order, so table_ exists before documents_ and documents_
  // before http_.
  testing::TestTable table_{{{"/index.html", "<!doctype html><p>Pilvo</p>"},
                             {"/app.js", std::string(100000, 'x') + "// end"},
                             {"/styles.css", "body{color:red}"}}};
  DocumentServer documents_{table_.table(), SecuritySettings{}};
  HttpServer http_{documents_};
  int port_ = 0;
};

TEST_F(HttpServerTest, SendsBrotliUntouchedAndPlainBytesOtherwise) {
  // With br accepted, the body must be exactly the stored compressed stream.
  const auto brotli = get(port_, "/styles.css", "Accept-Encoding: gzip, br\r\n");
  EXPECT_NE(brotli.find("Content-Encoding: br"), std::string::npos);
  EXPECT_EQ(bodyOf(brotli), table_.table().find("/styles.css")->compressed) << "exactly the stored stream";

  // Gzip alone is not offered; the server decompresses and sends plain bytes with no
  // Content-Encoding.
  const auto gzipOnly = get(port_, "/app.js", "Accept-Encoding: gzip\r\n");
  EXPECT_EQ(gzipOnly.find("Content-Encoding"), std::string::npos) << gzipOnly.substr(0, 400);
  EXPECT_EQ(bodyOf(gzipOnly), std::string(100000, 'x') + "// end");
  EXPECT_NE(gzipOnly.find("Content-Type: text/javascript; charset=utf-8"), std::string::npos);
}

TEST_F(HttpServerTest, HeadSendsHeadersWithoutABody) {
  const auto head = get(port_, "/app.js", "", "HEAD");
  EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_NE(head.find("Content-Length: 100006"), std::string::npos);
  EXPECT_EQ(bodyOf(head), "");
}

TEST_F(HttpServerTest, EncodedTraversalAndOddPathsNeverEscape) {
  // Encoded dot segments, encoded slashes, backslashes and NUL each get 400. A path not in the
  // table, with a query, still gets 200. "root:" must never appear in any response.
  const std::pair<const char*, const char*> cases[] = {
      {"/%2e%2e/%2e%2e/etc/passwd", "HTTP/1.1 400"},
      {"/..%2F..%2Fetc%2Fpasswd", "HTTP/1.1 400"},
      {"/assets%5c..%5cindex.html", "HTTP/1.1 400"},
      {"/index.html%00.png", "HTTP/1.1 400"},
      {"/tidak-ada?x=1", "HTTP/1.1 200"},
  };
  for (const auto& [target, status] : cases) {
    const auto response = get(port_, target);
    EXPECT_EQ(response.rfind(status, 0), 0u) << target << "\n" << response.substr(0, 200);
    EXPECT_EQ(response.find("root:"), std::string::npos);
  }
  // A 3001-character path gets 414.
  const auto longPath = get(port_, "/" + std::string(3000, 'a'));
  EXPECT_EQ(longPath.rfind("HTTP/1.1 414", 0), 0u);
}

TEST_F(HttpServerTest, ReportsATakenPortInIndonesian) {
  // A second server on the fixture's bound port must throw a runtime_error naming the address and
  // port.
  HttpServer second(documents_);
  try {
    second.bind("127.0.0.1", port_);
    FAIL() << "the port was free";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("Tidak dapat memakai 127.0.0.1:" + std::to_string(port_)),
              std::string::npos);
  }
}

}  // namespace
}  // namespace pilvo
