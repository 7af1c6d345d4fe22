/*
 * Drives the local API end to end through a running ApiServer, sending hand-written HTTP/1.1
 * requests over loopback sockets and checking status, headers and JSON or newline-delimited JSON
 * bodies. Each test builds its server from LocalApiSettings. Empty settings give no cloud values
 * and no model, withCloud adds the cloud pair, and the LocalApiWithModel fixture points the model
 * at a FakeModel whose path picks its behaviour. Requests come from pageRequest, which looks like
 * the server's own page, or are built by hand to look foreign. A connection is reused only where a
 * test checks that a refused or unused body was read to its end.
 */
#include "server/local_api.hpp"

#include "api_server.hpp"
#include "fake_model.hpp"
#include "raw_http.hpp"
#include "server/chat_request.hpp"
#include "server/model_relay.hpp"
#include "server/request_guard.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace pilvo {
namespace {

using nlohmann::json;
using testing::ApiServer;
using testing::exchange;
using testing::lines;
using testing::pageRequest;
using testing::RawConnection;
using testing::RawResponse;

// The context travels as a string holding serialized JSON, not as a nested object, so the server
// has to parse it; that is why a malformed string such as "{rusak" draws a 400 below.
std::string chatBody(const std::string& message, bool stream, const json& context = json::object()) {
  return json{{"message", message}, {"history", json::array()}, {"context", context.dump()}, {"stream", stream}}.dump();
}

// A key of the prefixed shape with 31 filler characters; the refusal test searches each body for
// the prefix to show that a 403 never carries it.
const std::string kPublishableKey = "sb_publishable_" + std::string(31, 'a');

// Settings whose only change is the cloud pair, given as URL then key.
LocalApiSettings withCloud() {
  LocalApiSettings settings;
  settings.cloud = {"https://proyek.supabase.co", kPublishableKey};
  return settings;
}

// Both answers use no-store so the settings are fetched fresh each time; without cloud settings
// the route still answers 200, with both fields as empty strings rather than an error.
TEST(LocalApi, GivesTheCloudSettingsUncachedOrEmptyOnes) {
  ApiServer configured(withCloud());
  const auto given = exchange(configured.port(), pageRequest(configured.port(), "GET", "/api/cloud-config"));
  EXPECT_EQ(given.status, 200);
  EXPECT_EQ(given.header("cache-control"), "no-store");
  EXPECT_EQ(given.header("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(json::parse(given.body), (json{{"url", "https://proyek.supabase.co"}, {"publishableKey", kPublishableKey}}));

  ApiServer bare(LocalApiSettings{});
  const auto empty = exchange(bare.port(), pageRequest(bare.port(), "GET", "/api/cloud-config"));
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.header("cache-control"), "no-store");
  EXPECT_EQ(json::parse(empty.body), (json{{"url", ""}, {"publishableKey", ""}}));
}

TEST(LocalApi, RefusesRequestsThatDoNotComeFromItsOwnPage) {
  ApiServer server(withCloud());
  const auto port = std::to_string(server.port());
  const std::string body = chatBody("ringkasan hari ini", true);
  // Builds a POST whose Host and Origin each case chooses; an empty origin leaves the Origin
  // header out, and the body is a valid chat body, so only the guard can refuse it.
  const auto post = [&](const std::string& host, const std::string& origin, const std::string& path = "/api/chat") {
    return "POST " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" + (origin.empty() ? "" : "Origin: " + origin + "\r\n") +
           "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  // Each pair is a label for the failure output and a raw request: a foreign Origin, a foreign
  // port, a foreign Host with or without Origin, another API path, a cross-site GET by fetch
  // metadata and a CORS preflight.
  const std::pair<const char*, std::string> cases[] = {
      {"another site's page", post("127.0.0.1:" + port, "https://evil.example")},
      {"another local port", post("127.0.0.1:" + port, "http://127.0.0.1:3000")},
      {"a rebound name", post("evil.example:" + port, "http://evil.example:" + port)},
      {"a rebound name without Origin", post("evil.example:" + port, "")},
      {"another site's page, any path", post("127.0.0.1:" + port, "https://evil.example", "/api/speech")},
      {"a cross-site read of the settings",
       "GET /api/cloud-config HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nSec-Fetch-Site: cross-site\r\n\r\n"},
      {"a preflight", "OPTIONS /api/chat HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                          "\r\nOrigin: https://evil.example\r\nAccess-Control-Request-Method: POST\r\n\r\n"},
  };
  for (const auto& [what, request] : cases) {
    const auto response = exchange(server.port(), request);
    EXPECT_EQ(response.status, 403) << what;
    // No Access-Control-Allow-Origin header may appear, so a browser keeps the refused answer from
    // the foreign page.
    EXPECT_EQ(response.header("access-control-allow-origin"), "") << what;
    EXPECT_EQ(json::parse(response.body)["message"], kForeignRequestMessage) << what;
    EXPECT_EQ(response.body.find("sb_publishable_"), std::string::npos) << what;
  }
  // The control case: Host and Origin both name localhost on the server's port, so the guard lets
  // it through, and with no model configured the chat is answered from context with 200.
  const auto own = exchange(server.port(), post("localhost:" + port, "http://localhost:" + port));
  EXPECT_EQ(own.status, 200) << own.body;
}

// Each malformed body gets its own status and Indonesian message: non-JSON and a missing message
// give 400, a context string that is not a JSON object gives 400, and a message of about 300 KiB
// gives 413.
TEST(LocalApi, AnswersBadChatBodiesWithAStatusAndAnIndonesianMessage) {
  ApiServer server(LocalApiSettings{});
  const struct {
    std::string body;
    int status;
    std::string message;
  } cases[] = {
      {"bukan json", 400, "Permintaan percakapan harus berupa objek JSON yang valid."},
      {R"({"history": []})", 400, "Pertanyaan belum diisi. Tulis pertanyaanmu lalu kirim lagi."},
      {R"({"message": "halo", "context": "{rusak"})", 400, "Konteks percakapan harus berupa teks JSON yang berisi objek."},
      {R"({"message": ")" + std::string(300 * 1024, 'a') + "\"}", 413, kChatTooLargeMessage},
  };
  // One connection for all (the server keeps one for five requests): a
  // refused body is read to its end, so the next request is understood.
  RawConnection connection(server.port());
  for (const auto& [body, status, message] : cases) {
    connection.send(pageRequest(server.port(), "POST", "/api/chat", body));
    const auto response = connection.read();
    EXPECT_EQ(response.status, status) << body.substr(0, 60);
    EXPECT_EQ(json::parse(response.body)["message"], message) << body.substr(0, 60);
  }

  // Too large to be worth reading: the answer comes at once and the
  // connection ends with it.
  RawConnection huge(server.port());
  // Only the head and the first bytes of a body declared at one billion bytes are sent; the test
  // expects 413 and Connection: close without the server waiting for the rest.
  huge.send("POST /api/chat HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
            "\r\nContent-Length: 1000000000\r\n\r\n{\"message\":");
  const auto refused = huge.read();
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.header("connection"), "close");
}

// With empty settings the server answers schedule questions from the page's context itself, in the
// same stream format the model relay uses.
TEST(LocalApi, AnswersFromTheContextWithoutAModelInTheStreamFormat) {
  ApiServer server(LocalApiSettings{});
  // A context with one schedule entry, whose title and time must appear in the answer.
  const json context = {{"jadwalHariIni", {{{"judul", "Rapat tim"}, {"waktu", "10.00"}}}}};

  const auto streamed = exchange(server.port(), pageRequest(server.port(), "POST", "/api/chat",
                                                            chatBody("apa jadwal hari ini?", true, context)));
  EXPECT_EQ(streamed.status, 200);
  EXPECT_EQ(streamed.header("content-type"), "application/x-ndjson; charset=utf-8");
  EXPECT_EQ(streamed.header("cache-control"), "no-store");
  // The stream holds one JSON object per line: the text, then a done marker.
  EXPECT_EQ(lines(streamed.body), (std::vector<json>{{{"text", "Jadwal hari ini (1 kegiatan): Rapat tim (10.00)."}},
                                                     {{"done", true}}}));

  // A general question the context cannot answer yields three lines; the first must begin with a
  // fixed notice that a language model is needed, and the last is the done marker.
  const auto general = exchange(server.port(), pageRequest(server.port(), "POST", "/api/chat",
                                                           chatBody("apa itu fotosintesis?", true)));
  const auto generalLines = lines(general.body);
  ASSERT_EQ(generalLines.size(), 3u) << general.body;
  EXPECT_EQ(generalLines[0]["text"].get<std::string>().rfind("Pertanyaan umum seperti ini perlu model bahasa", 0), 0u);
  EXPECT_EQ(generalLines[2], (json{{"done", true}}));

  // With stream false the same answer arrives as a single JSON object, with no done marker.
  const auto whole = exchange(server.port(), pageRequest(server.port(), "POST", "/api/chat",
                                                         chatBody("apa jadwal hari ini?", false, context)));
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(json::parse(whole.body), (json{{"text", "Jadwal hari ini (1 kegiatan): Rapat tim (10.00)."}}));
}

// Points each test's server at the fixture's FakeModel; the path prefix names the fake's
// behaviour, and the 30-second timeouts keep the server from giving up before the fake acts.
class LocalApiWithModel : public ::testing::Test {
 protected:
  LocalApiSettings settings(const std::string& behaviour) const {
    LocalApiSettings api;
    api.model.origin = fake_.origin();
    api.model.path = "/" + behaviour + testing::FakeModel::kEndpoint;
    // A recognizable key, so each test can check that it never reaches a response body.
    api.model.apiKey = "sk-rahasia-123";
    api.model.idleTimeout = std::chrono::seconds(30);
    api.model.totalTimeout = std::chrono::seconds(30);
    return api;
  }

  testing::FakeModel fake_;
};

TEST_F(LocalApiWithModel, RelaysTheModelAsNewlineDelimitedJson) {
  // In stream mode the 200 head goes out before the model answers, so a failure can only appear as
  // a final error line; without streaming the failure becomes a 502 with a message field.
  const struct {
    const char* behaviour;
    bool stream;
    int status;
    std::string body;
  } cases[] = {
      {"stream", true, 200, "{\"text\":\"Halo\"}\n{\"text\":\", Budi!\"}\n{\"done\":true}\n"},
      {"fail", true, 200, json{{"error", failedWithStatus(kModelTexts, 500)}}.dump() + "\n"},
      {"cut", true, 200, "{\"text\":\"Sebagian\"}\n" + json{{"error", kModelTexts.cut}}.dump() + "\n"},
      {"stream", false, 200, R"({"text":"Halo, Budi!"})"},
      {"fail", false, 502, json{{"message", failedWithStatus(kModelTexts, 500)}}.dump()},
      {"unauthorized", false, 502, json{{"message", kModelTexts.rejectedKey}}.dump()},
  };
  for (const auto& [behaviour, stream, status, body] : cases) {
    // A fresh server per case, since the model behaviour lives in its settings.
    ApiServer server(settings(behaviour));
    const auto response =
        exchange(server.port(), pageRequest(server.port(), "POST", "/api/chat", chatBody("halo", stream)));
    EXPECT_EQ(response.status, status) << behaviour;
    EXPECT_EQ(response.header("content-type"),
              stream ? "application/x-ndjson; charset=utf-8" : "application/json; charset=utf-8")
        << behaviour;
    if (stream) {
      // Streamed answers are chunked because their length is unknown when the head is sent.
      EXPECT_EQ(response.header("transfer-encoding"), "chunked") << behaviour;
    }
    EXPECT_EQ(response.body, body) << behaviour;
    // The model key must appear in no body, error messages included.
    EXPECT_EQ(response.body.find("sk-rahasia"), std::string::npos) << behaviour;
  }
}

// With four chats held open by a hanging model and a limit of four, static documents must still be
// served, a fifth chat must be turned away, and the held chats must end once the fake lets go.
TEST_F(LocalApiWithModel, KeepsServingDocumentsWhileChatsWaitOnTheModel) {
  auto api = settings("hang");
  api.maxConcurrentChats = 4;
  ApiServer server(api);
  std::vector<std::unique_ptr<RawConnection>> chats;
  for (int i = 0; i < 4; ++i) {
    chats.push_back(std::make_unique<RawConnection>(server.port()));
    chats.back()->send(pageRequest(server.port(), "POST", "/api/chat", chatBody("halo", true)));
    // Reading only the head leaves each stream open on its socket, so all four chats stay in
    // progress.
    EXPECT_EQ(chats.back()->readHead().status, 200) << "the stream begins before the model answers";
  }
  // Waits until the fake holds four requests, so the limit is really reached before the next
  // steps.
  ASSERT_TRUE(fake_.waitForHanging(4));

  for (int i = 0; i < 50; ++i) {
    // Alternates the page and its script to show that document requests are not queued behind the
    // waiting chats.
    const auto document = exchange(server.port(), pageRequest(server.port(), "GET", i % 2 ? "/app.js" : "/"));
    ASSERT_EQ(document.status, 200) << i;
  }
  const auto fifth = exchange(server.port(), pageRequest(server.port(), "POST", "/api/chat", chatBody("halo", true)));
  // A chat beyond maxConcurrentChats gets 503 with Retry-After 2 and the busy message instead of
  // waiting.
  EXPECT_EQ(fifth.status, 503);
  EXPECT_EQ(fifth.header("retry-after"), "2");
  EXPECT_EQ(json::parse(fifth.body)["message"], api_messages::kBusy);

  fake_.release();
  // The heads were already consumed by readHead, so this head only tells readBody that each body
  // is chunked.
  RawResponse chunked;
  chunked.headers["transfer-encoding"] = "chunked";
  const auto busyLine = json{{"error", kModelTexts.busy}}.dump() + "\n";
  // Each released chat ends its stream with the busy error line as its whole body.
  for (const auto& chat : chats) EXPECT_EQ(chat->readBody(chunked), busyLine);
}

// Unknown paths under /api/ give 404 with no Allow header; known paths with the wrong method give
// 405 and an Allow header listing the accepted methods, such as GET, HEAD for the cloud settings.
TEST(LocalApi, AnswersUnknownPathsAndMethodsInJson) {
  ApiServer server(LocalApiSettings{});
  const struct {
    const char* method;
    const char* path;
    int status;
    const char* message;
    const char* allow;
  } cases[] = {
      {"POST", "/api/voice", 404, api_messages::kNotFound, ""},
      {"GET", "/api/", 404, api_messages::kNotFound, ""},
      {"PUT", "/api/upload", 404, api_messages::kNotFound, ""},
      {"DELETE", "/api/chat/1", 404, api_messages::kNotFound, ""},
      {"GET", "/api/chat", 405, api_messages::kMethodNotAllowed, "POST"},
      {"POST", "/api/cloud-config", 405, api_messages::kMethodNotAllowed, "GET, HEAD"},
      {"GET", "/api/speech", 405, api_messages::kMethodNotAllowed, "POST"},
      {"PUT", "/api/transcribe", 405, api_messages::kMethodNotAllowed, "POST"},
      {"GET", "/api/document", 405, api_messages::kMethodNotAllowed, "POST"},
  };
  for (const auto& [method, path, status, message, allow] : cases) {
    // Every method but GET carries a small JSON body, so the server has to read and discard it
    // before the follow-up request.
    const std::string body = std::string(method) == "GET" ? "" : R"({"text":"halo"})";
    RawConnection connection(server.port());
    connection.send(pageRequest(server.port(), method, path, body));
    const auto response = connection.read();
    EXPECT_EQ(response.status, status) << method << " " << path;
    EXPECT_EQ(json::parse(response.body)["message"], message) << method << " " << path;
    EXPECT_EQ(response.header("allow"), allow) << method << " " << path;
    // The unused body was read to its end: the connection still understands
    // the next request.
    connection.send(pageRequest(server.port(), "GET", "/api/cloud-config"));
    EXPECT_EQ(connection.read().status, 200) << method << " " << path;
  }
  // /api without a trailing slash falls outside the API and is served as a page.
  const auto page = exchange(server.port(), pageRequest(server.port(), "GET", "/api"));
  EXPECT_EQ(page.status, 200) << "only /api/ belongs to the API";
}

}  // namespace
}  // namespace pilvo
