/*
 * A small blocking HTTP/1.1 client for tests, over a loopback TCP socket. RawConnection keeps
 * received but unconsumed bytes in a buffer, so readHead, readBody and read can be called in turn
 * and several responses read from one connection. pageRequest builds a request that looks like it
 * comes from the server's own page, and exchange sends one request over a fresh connection and
 * reads one response.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

namespace pilvo::testing {

// One HTTP/1.1 exchange over a plain socket, so that tests choose every
// header (Host, Origin) exactly as a browser or an attacker would send it.
struct RawResponse {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;                            // de-chunked

  // Gives an empty string for a missing header, so tests check absence by comparing with "".
  std::string header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (fd_ >= 0) ::close(fd_);
      throw std::runtime_error("connect failed");
    }
    // A broken server makes the test fail instead of hanging it.
    timeval limit{20, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  // Copying is deleted so that exactly one object closes the socket.
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Loops because send may write only part of the bytes; MSG_NOSIGNAL turns a closed peer into an
  // error return instead of SIGPIPE, and any failure throws.
  void send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const auto n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("send failed");
      sent += static_cast<std::size_t>(n);
    }
  }

  // Status line and headers only; the body stays on the socket.
  RawResponse readHead() {
    while (buffer_.find("\r\n\r\n") == std::string::npos) fill();
    // The head ends at the first blank line; whatever follows stays in buffer_ for readBody.
    const auto end = buffer_.find("\r\n\r\n");
    const auto head = buffer_.substr(0, end);
    buffer_.erase(0, end + 4);
    RawResponse response;
    // The status code is read from characters 9 to 11 of the status line, so "HTTP/1.1 200 OK"
    // gives 200.
    response.status = std::atoi(head.substr(9, 3).c_str());
    // Starts at the end of the status line; each later line is split at its first colon, the name
    // lower-cased and the spaces after the colon dropped, and a repeated header keeps only its
    // last value.
    std::size_t start = head.find("\r\n");
    while (start != std::string::npos) {
      const auto next = head.find("\r\n", start + 2);
      const auto line = head.substr(start + 2, next == std::string::npos ? std::string::npos : next - start - 2);
      const auto colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        response.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
      }
      start = next;
    }
    return response;
  }

  // The body after a head read with readHead(); a chunked body is joined.
  std::string readBody(const RawResponse& head) {
    // Without chunking the body is Content-Length bytes; a missing length reads as 0 and gives an
    // empty body.
    if (head.header("transfer-encoding") != "chunked") {
      return take(std::strtoul(head.header("content-length").c_str(), nullptr, 10));
    }
    std::string body;
    for (;;) {
      // Each chunk starts with its size in hex, so "1a" means 26 bytes; the CRLF after its data is
      // read and dropped at the end of the loop.
      const auto size = std::strtoul(line().c_str(), nullptr, 16);
      if (size == 0) {
        // A zero size ends the body; the one line read here is the blank line that follows when no
        // trailers are sent.
        line();
        return body;
      }
      body += take(size);
      line();
    }
  }

  RawResponse read() {
    auto response = readHead();
    response.body = readBody(response);
    return response;
  }

 private:
  // Blocks for more bytes and throws when the peer closes or the 20-second receive time-out
  // expires.
  void fill() {
    char chunk[8192];
    const auto n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) throw std::runtime_error("connection closed");
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
  // Returns the next line without its CRLF, reading more until a whole line is buffered.
  std::string line() {
    while (buffer_.find("\r\n") == std::string::npos) fill();
    const auto end = buffer_.find("\r\n");
    auto text = buffer_.substr(0, end);
    buffer_.erase(0, end + 2);
    return text;
  }
  // Returns exactly size bytes, reading more until the buffer holds them.
  std::string take(std::size_t size) {
    while (buffer_.size() < size) fill();
    auto text = buffer_.substr(0, size);
    buffer_.erase(0, size);
    return text;
  }

  int fd_;
  // Received but unconsumed bytes, which may already belong to the next response on this
  // connection.
  std::string buffer_;
};

// A request from the page this server serves: same Host and Origin.
inline std::string pageRequest(int port, const std::string& method, const std::string& path,
                               const std::string& body = "", const std::string& extra = "") {
  const auto host = "127.0.0.1:" + std::to_string(port);
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
  // Only requests with a body get an Origin equal to the page's own origin, a JSON content type
  // and a length; GET and HEAD carry none of these.
  if (method != "GET" && method != "HEAD") {
    request += "Origin: http://" + host + "\r\nContent-Type: application/json\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n";
  }
  // extra must be whole header lines, each ending in CRLF, since it goes right before the blank
  // line.
  return request + extra + "\r\n" + body;
}

// Uses a fresh connection per call, closed on return, so exchanges never share buffered bytes.
inline RawResponse exchange(int port, const std::string& request) {
  RawConnection connection(port);
  connection.send(request);
  return connection.read();
}

}  // namespace pilvo::testing
