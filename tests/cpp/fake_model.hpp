#pragma once

#include "fake_upstream.hpp"

#include <string>
#include <vector>

namespace pilvo::testing {

// A small OpenAI-compatible chat-completions server on loopback. Each path
// prefix plays one behaviour; the model address to use is origin() + path.
//   /stream  a streamed answer "Halo, Budi!" with a role chunk, a keep-alive
//            comment, a usage chunk and CRLF line ends
//   /whole   one JSON completion (a server that ignores `stream`)
//   /fail    500 with a body that quotes the key; /unauthorized 401;
//            /busy 429
//   /hang    never answers until released
//   /slow    trickles a piece every few milliseconds until released
//   /cut     one piece, then the connection drops mid-stream
//   /nodone  pieces, then a clean end without "[DONE]" or a finish reason
//   /error   an error event inside the stream
//   /long    5000 characters in 50 pieces
//   /html    a web page instead of an API
class FakeModel final : public FakeUpstream {
 public:
  static constexpr const char* kEndpoint = "/v1/chat/completions";

  FakeModel() {
    server_.Post("/stream/v1/chat/completions", [this](const httplib::Request& request, httplib::Response& response) {
      record(request);
      streamEvents(response, {"data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\r\n\r\n",
                              "data: {\"choices\":[{\"delta\":{\"content\":\"Halo\"}}]}\r\n\r\n",
                              ": keep-alive\r\n\r\n",
                              "data: {\"choices\":[{\"delta\":{\"content\":\", Budi!\"}}]}\r\n\r\n",
                              "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\r\n\r\n",
                              "data: {\"choices\":[],\"usage\":{\"total_tokens\":9}}\r\n\r\n", "data: [DONE]\r\n\r\n"});
    });
    server_.Post("/whole/v1/chat/completions", [this](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.set_content(R"({"choices":[{"message":{"role":"assistant","content":"Jawaban utuh."}}]})",
                           "application/json");
    });
    server_.Post("/fail/v1/chat/completions", [this](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.status = 500;
      response.set_content(R"({"error":{"message":"Incorrect API key sk-rahasia-123"}})", "application/json");
    });
    server_.Post("/unauthorized/v1/chat/completions",
                 [](const httplib::Request&, httplib::Response& response) { response.status = 401; });
    server_.Post("/busy/v1/chat/completions",
                 [](const httplib::Request&, httplib::Response& response) { response.status = 429; });
    server_.Post("/hang/v1/chat/completions", [this](const httplib::Request& request, httplib::Response& response) {
      record(request);
      hang();
      response.status = 503;
    });
    server_.Post("/slow/v1/chat/completions", [this](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.set_chunked_content_provider("text/event-stream", [this](std::size_t, httplib::DataSink& sink) {
        const std::string event = "data: {\"choices\":[{\"delta\":{\"content\":\"la\"}}]}\n\n";
        if (!sink.write(event.data(), event.size())) return false;
        return !releasedWithin(std::chrono::milliseconds(5));
      });
    });
    server_.Post("/cut/v1/chat/completions", [this](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.set_chunked_content_provider("text/event-stream", [](std::size_t, httplib::DataSink& sink) {
        const std::string event = "data: {\"choices\":[{\"delta\":{\"content\":\"Sebagian\"}}]}\n\n";
        sink.write(event.data(), event.size());
        return false;  // drops the connection without the closing chunk
      });
    });
    server_.Post("/nodone/v1/chat/completions", [this](const httplib::Request& request, httplib::Response& response) {
      record(request);
      streamEvents(response, {"data: {\"choices\":[{\"delta\":{\"content\":\"Belum\"}}]}\n\n",
                              "data: {\"choices\":[{\"delta\":{\"content\":\" selesai\"}}]}\n\n"});
    });
    server_.Post("/error/v1/chat/completions", [this](const httplib::Request& request, httplib::Response& response) {
      record(request);
      streamEvents(response, {"data: {\"choices\":[{\"delta\":{\"content\":\"Awal\"}}]}\n\n",
                              "data: {\"error\":{\"message\":\"context length exceeded\"}}\n\n"});
    });
    server_.Post("/long/v1/chat/completions", [this](const httplib::Request& request, httplib::Response& response) {
      record(request);
      std::vector<std::string> events;
      for (int i = 0; i < 50; ++i) {
        events.push_back("data: {\"choices\":[{\"delta\":{\"content\":\"" + std::string(100, 'a') + "\"}}]}\n\n");
      }
      events.push_back("data: [DONE]\n\n");
      streamEvents(response, events);
    });
    server_.Post("/html/v1/chat/completions", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<!doctype html><p>Bukan API</p>", "text/html");
    });

    start();
  }

 private:
  static void streamEvents(httplib::Response& response, std::vector<std::string> events) {
    streamPieces(response, "text/event-stream; charset=utf-8", std::move(events));
  }
};

}  // namespace pilvo::testing
