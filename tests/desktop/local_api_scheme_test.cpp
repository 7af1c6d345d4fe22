// The local API on the desktop program's document scheme, without a display:
// requests as the shell hands them over, answers as the page would read them.
#include "desktop/local_api_scheme.hpp"

#include "core/digest.hpp"
#include "document_fixtures.hpp"
#include "fake_model.hpp"
#include "fake_voice_servers.hpp"
#include "server/chat_request.hpp"
#include "server/document_request.hpp"
#include "server/model_relay.hpp"
#include "server/request_guard.hpp"
#include "server/transcription_request.hpp"
#include "server/transcription_service.hpp"
#include "server/wav.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pilvo {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Bounds every wait in PageSide. Both waitFor and Stream::write give up after it, so a test whose
// answer never comes fails after a minute instead of blocking forever.
constexpr auto kPatience = 60s;
// Every pageRequest claims this origin, and plain() builds the scheme with it. A request whose
// Origin header differs is expected to get 403.
const std::string kOrigin = "pilvo://localhost";

// What the page has received for one request so far.
struct Received {
  // Set by finish or by stream and empty until the scheme answers. header() dereferences it
  // without a check, so it may only be called once a head has arrived.
  std::optional<shell::SchemeResponse> head;
  std::vector<std::string> pieces;  // of the body, as they came
  // Set by finish, or by the Stream's destructor when a streamed answer is dropped. Tests wait on
  // it to know that no more pieces will come.
  bool ended = false;

  // For a whole answer there is exactly one piece, so this is its body. For a stream it rebuilds
  // the NDJSON text in arrival order.
  std::string body() const {
    std::string joined;
    for (const auto& piece : pieces) joined += piece;
    return joined;
  }
  // Content-Type lives in its own field of the response, not among the headers. Other names must
  // match exactly, case included, and a missing header gives "".
  std::string header(const std::string& name) const {
    if (name == "Content-Type") return head->contentType;
    for (const auto& [key, value] : head->headers) {
      if (key == name) return value;
    }
    return "";
  }
};

// The page's side of one request, and its leaving on demand.
class PageSide final : public shell::SchemeReplyTarget {
 public:
  // A whole answer comes in one call: its body becomes the single piece and ended is set at once.
  // response.body is dereferenced, so a finished answer is assumed to carry a body.
  void finish(shell::SchemeResponse response) override {
    std::lock_guard lock(mutex_);
    received_.pieces.push_back(*response.body);
    received_.head = std::move(response);
    received_.ended = true;
    changed_.notify_all();
  }
  // The head arrives before any body. The returned Stream keeps a reference to this PageSide,
  // which therefore has to outlive it.
  std::unique_ptr<shell::SchemeStream> stream(shell::SchemeResponse head) override {
    std::lock_guard lock(mutex_);
    received_.head = std::move(head);
    changed_.notify_all();
    return std::make_unique<Stream>(*this);
  }
  // Only one callback is kept; a later call replaces the earlier one.
  void whenGone(std::function<void()> gone) override {
    std::lock_guard lock(mutex_);
    gone_ = std::move(gone);
  }

  // Marks the page as gone and wakes a writer blocked in Stream::write, which then returns false.
  // The scheme's callback runs after the lock is released, because if it drops the stream on this
  // thread the Stream destructor locks the same non-recursive mutex.
  void leave() {
    std::function<void()> gone;
    {
      std::lock_guard lock(mutex_);
      left_ = true;
      gone = gone_;
      changed_.notify_all();
    }
    if (gone) gone();
  }

  // Stops reading once this many pieces have come: the writer then waits, as
  // it would for a page that reads slowly, until the page leaves (or, should
  // the test never get that far, gives up after the test's patience).
  void readOnly(std::size_t pieces) {
    // With readOnly(2), the first two writes go through and the third blocks until leave() or
    // kPatience.
    std::lock_guard lock(mutex_);
    readLimit_ = pieces;
  }

  // Waits until the condition holds and returns what was received by then;
  // nullopt after the limit.
  std::optional<Received> waitFor(const std::function<bool(const Received&)>& condition) {
    // The condition is rechecked under the mutex on each notify. The copy returned lets the caller
    // inspect the result without holding the lock.
    std::unique_lock lock(mutex_);
    // wait_for with a predicate returns false only if the condition still fails when kPatience
    // runs out.
    if (!changed_.wait_for(lock, kPatience, [&] { return condition(received_); })) return std::nullopt;
    return received_;
  }
  // A snapshot without waiting, for asserting that something has not happened yet.
  Received now() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  // The scheme's writer for one streamed body. Each write adds one piece, and destroying the
  // stream ends the answer.
  class Stream final : public shell::SchemeStream {
   public:
    explicit Stream(PageSide& page) : page_(page) {}
    // A streamed answer ends by destruction whether it completed or was abandoned, so ended
    // becomes true in both cases and any waiters wake.
    ~Stream() override {
      std::lock_guard lock(page_.mutex_);
      page_.received_.ended = true;
      page_.changed_.notify_all();
    }
    // Waits while the page has stopped reading, that is while pieces has reached readLimit_ and
    // the page has not left. With the default SIZE_MAX limit it never waits.
    bool write(std::string_view bytes) override {
      std::unique_lock lock(page_.mutex_);
      const bool reading = page_.changed_.wait_for(
          lock, kPatience, [this] { return page_.left_ || page_.received_.pieces.size() < page_.readLimit_; });
      // Returns false after a timeout or once the page has left, which tells the scheme to stop
      // producing. A piece written after leaving is not recorded, so tests can expect an empty
      // body.
      if (!reading || page_.left_) return false;
      page_.received_.pieces.emplace_back(bytes);
      page_.changed_.notify_all();
      return true;
    }

   private:
    PageSide& page_;
  };

  std::mutex mutex_;
  std::condition_variable changed_;
  Received received_;
  bool left_ = false;
  // SIZE_MAX means no limit, so every write is accepted at once.
  std::size_t readLimit_ = SIZE_MAX;
  std::function<void()> gone_;
};

// The request the main window's page would send, carrying the program's origin and a JSON content
// type. Tests change single fields of it to build refused variants.
shell::SchemeRequest pageRequest(const std::string& method, const std::string& path, std::string body = "") {
  shell::SchemeRequest request;
  request.method = method;
  request.path = path;
  request.windowLabel = "main";
  request.headers = {{"origin", kOrigin}, {"content-type", "application/json"}};
  request.body = std::move(body);
  return request;
}

// context is the string "{}", not an object. Passing false for stream asks for one whole answer,
// as the second request in the page-leaving test does.
std::string chatBody(const std::string& message, bool stream = true) {
  return json{{"message", message}, {"history", json::array()}, {"context", "{}"}, {"stream", stream}}.dump();
}

class LocalApiSchemeTest : public ::testing::Test {
 protected:
  // Returns as soon as handle returns; the answer may come later. The same shared PageSide goes
  // into the SchemeReply, so the test can watch it.
  std::shared_ptr<PageSide> send(LocalApiScheme& scheme, shell::SchemeRequest request) {
    auto page = std::make_shared<PageSide>();
    scheme.handle(std::move(request), shell::SchemeReply(page));
    return page;
  }
  // The whole answer; an empty one when none came in time.
  Received answered(LocalApiScheme& scheme, shell::SchemeRequest request) {
    // Waits for ended, which covers both a whole answer and a stream that has closed.
    auto received = send(scheme, std::move(request))->waitFor([](const Received& now) { return now.ended; });
    EXPECT_TRUE(received) << "no answer";
    // The EXPECT above has already failed the test. The status-0 head and "{}" body keep the
    // caller's header() and json::parse from crashing, and status 0 matches no expected status.
    if (!received) return {{shell::plainSchemeResponse(0, "{}")}, {"{}"}, true};
    return *received;
  }
  // The LocalApi is built from the settings and shared as const with the scheme.
  static LocalApiScheme plain(LocalApiSettings settings = {}) {
    return LocalApiScheme(std::make_shared<const LocalApi>(std::move(settings)), kOrigin);
  }
};

TEST_F(LocalApiSchemeTest, AnswersOnlyPagesOfTheProgramsOwnWindowsOnItsOrigin) {
  LocalApiSettings settings;
  settings.cloud = {"https://proyek.supabase.co", "sb_publishable_" + std::string(31, 'a')};
  auto scheme = LocalApiScheme(std::make_shared<const LocalApi>(settings), kOrigin);
  // Starts from a GET that is accepted and applies one change, so each refusal below is caused by
  // that change alone.
  const auto variant = [](auto change) {
    auto request = pageRequest("GET", "/api/cloud-config");
    change(request);
    return request;
  };
  const std::pair<const char*, shell::SchemeRequest> refused[] = {
      {"no window of ours", variant([](auto& r) { r.windowLabel.clear(); })},
      {"another origin", variant([](auto& r) { r.headers = {{"origin", "https://evil.example"}}; })},
      {"another host of the scheme", variant([](auto& r) { r.headers = {{"origin", "pilvo://lain"}}; })},
      {"a cross-site fetch", variant([](auto& r) { r.headers = {{"sec-fetch-site", "cross-site"}}; })},
      {"a chat from another origin",
       [] {
         // Every header is replaced by an Origin of "null", so a POST from a foreign origin is
         // refused as well.
         auto request = pageRequest("POST", "/api/chat", chatBody("halo"));
         request.headers = {{"origin", "null"}};
         return request;
       }()},
  };
  for (const auto& [what, request] : refused) {
    const auto page = answered(scheme, request);
    EXPECT_EQ(page.head->status, 403) << what;
    EXPECT_EQ(json::parse(page.body())["message"], kForeignRequestMessage) << what;
  }

  // The unchanged request is answered with no-store caching and the configured cloud URL.
  const auto own = answered(scheme, pageRequest("GET", "/api/cloud-config"));
  EXPECT_EQ(own.head->status, 200);
  EXPECT_EQ(own.header("Cache-Control"), "no-store");
  EXPECT_EQ(json::parse(own.body())["url"], "https://proyek.supabase.co");
  // With every header removed, including Origin, the GET is still answered.
  auto withoutOrigin = pageRequest("GET", "/api/cloud-config");
  withoutOrigin.headers.clear();
  EXPECT_EQ(answered(scheme, withoutOrigin).head->status, 200) << "a same-origin GET may come without Origin";
}

TEST_F(LocalApiSchemeTest, AppliesTheSameValidationAndLimitsAsTheServer) {
  auto scheme = plain();
  // The shell sets bodyTooLarge in place of a body over its limit. The scheme must answer 413,
  // just as it does for a 300 KiB message that does arrive.
  auto overflowing = pageRequest("POST", "/api/chat");
  overflowing.bodyTooLarge = true;
  // An empty JSON object gets a different answer on each route: 415 for a document, 400 for speech
  // without text, and 503 for transcription, since plain() sets no transcription server.
  // /api/upload is unknown and gives 404.
  const struct {
    shell::SchemeRequest request;
    int status;
    std::string message;
  } cases[] = {
      {pageRequest("POST", "/api/chat", "bukan json"), 400, "Permintaan percakapan harus berupa objek JSON yang valid."},
      {pageRequest("POST", "/api/chat", chatBody(std::string(300 * 1024, 'a'))), 413, kChatTooLargeMessage},
      {overflowing, 413, kChatTooLargeMessage},
      {pageRequest("POST", "/api/upload", "{}"), 404, api_messages::kNotFound},
      {pageRequest("POST", "/api/document", "{}"), 415, kDocumentTooLargeMessage},
      {pageRequest("POST", "/api/speech", "{}"), 400, "Teks untuk suara belum diisi."},
      {pageRequest("POST", "/api/transcribe", "{}"), 503, kNoTranscriptionServerMessage},
      {pageRequest("GET", "/api/chat"), 405, api_messages::kMethodNotAllowed},
  };
  // Each expected message is compared with the "message" field of the JSON body.
  for (const auto& [request, status, message] : cases) {
    const auto page = answered(scheme, request);
    EXPECT_EQ(page.head->status, status) << request.path;
    EXPECT_EQ(json::parse(page.body())["message"], message) << request.path;
  }
}

// Default settings: the answer is produced by the built-in responder, in NDJSON form.
TEST_F(LocalApiSchemeTest, AnswersWithTheBuiltInResponderInTheStreamFormat) {
  auto scheme = plain();
  const auto page = answered(scheme, pageRequest("POST", "/api/chat", chatBody("kamu bisa apa?")));
  EXPECT_EQ(page.head->status, 200);
  EXPECT_EQ(page.header("Content-Type"), "application/x-ndjson; charset=utf-8");
  const auto body = page.body();
  EXPECT_NE(body.find("{\"text\":"), std::string::npos) << body;
  // 14 is the length of {"done":true} plus its newline: 13 characters and then the newline.
  EXPECT_EQ(body.substr(body.size() - 14), "{\"done\":true}\n") << body;
}

class LocalApiSchemeWithModel : public LocalApiSchemeTest {
 protected:
  // The path picks the fake model's behaviour. For example, "slow" gives "/slow" followed by
  // kEndpoint.
  LocalApiSettings settings(const std::string& behaviour) const {
    LocalApiSettings api;
    api.model.origin = fake_.origin();
    api.model.path = "/" + behaviour + testing::FakeModel::kEndpoint;
    // Far beyond the test's patience: only the page's leaving can end a
    // model that hangs.
    api.model.idleTimeout = api.model.totalTimeout = std::chrono::minutes(10);
    return api;
  }
  testing::FakeModel fake_;
};

TEST_F(LocalApiSchemeWithModel, StreamsTheModelsAnswerAsItIsProduced) {
  auto scheme = plain(settings("slow"));
  const auto page = send(scheme, pageRequest("POST", "/api/chat", chatBody("halo")));
  // Three pieces before the model is released show that the scheme forwards output as it is
  // produced, rather than after the model has finished.
  const auto early = page->waitFor([](const Received& now) { return now.pieces.size() >= 3; });
  ASSERT_TRUE(early) << "pieces arrive while the model still answers";
  EXPECT_FALSE(early->ended);
  EXPECT_EQ(early->head->status, 200);
  EXPECT_EQ(early->pieces[0], "{\"text\":\"la\"}\n");
  fake_.release();  // the slow model then drops its connection
  const auto whole = page->waitFor([](const Received& now) { return now.ended; });
  ASSERT_TRUE(whole);
  // When the model drops the connection, the stream ends with an error line carrying
  // kModelTexts.cut instead of a done line.
  EXPECT_EQ(whole->pieces.back(), json({{"error", kModelTexts.cut}}).dump() + "\n");
}

// One streamed and one whole request go to a model that never answers. waitForHanging(2) waits
// until both have reached it.
TEST_F(LocalApiSchemeWithModel, APageThatGoesAwayStopsTheModelsWork) {
  auto scheme = plain(settings("hang"));
  const auto streamed = send(scheme, pageRequest("POST", "/api/chat", chatBody("halo")));
  const auto whole = send(scheme, pageRequest("POST", "/api/chat", chatBody("halo", false)));
  ASSERT_TRUE(fake_.waitForHanging(2));
  // A streamed answer sends its head before any model output. A whole answer has nothing to send
  // yet.
  ASSERT_TRUE(streamed->waitFor([](const Received& now) { return now.head.has_value(); }));
  EXPECT_FALSE(whole->now().head) << "a whole answer waits for the model";

  // Each page leaves. Only its leaving can end the model's work, because the model timeouts are
  // ten minutes.
  streamed->leave();
  whole->leave();
  const auto ended = [](const Received& now) { return now.ended; };
  const auto streamedEnd = streamed->waitFor(ended);
  ASSERT_TRUE(streamedEnd) << "the model's work went on";
  EXPECT_EQ(streamedEnd->body(), "") << "nothing is written for a page that has gone";
  ASSERT_TRUE(whole->waitFor(ended)) << "the model's work went on";
}

std::string speechBody(const std::string& text) {
  return json{{"text", text}, {"voice", "indonesia-bright"}, {"stream", true}}.dump();
}

TEST_F(LocalApiSchemeTest, StreamsSpeechAsItIsMadeAndStopsForAPageThatLeaves) {
  auto scheme = plain();
  // The sentence is repeated until the text has at least 900 characters, so the speech comes in
  // several pieces.
  std::string longPart;
  while (longPart.size() < 900) longPart += "Rapat tim besok jam sepuluh pagi. ";
  const auto page = send(scheme, pageRequest("POST", "/api/speech", speechBody(longPart)));
  // After two pieces the writer blocks, so the speech cannot finish before the page leaves, and
  // the body can be checked for a missing done line.
  page->readOnly(2);
  const auto early = page->waitFor([](const Received& now) { return now.pieces.size() >= 2; });
  ASSERT_TRUE(early) << "lines arrive while the speech is made";
  EXPECT_EQ(early->head->status, 200);
  EXPECT_EQ(early->header("Content-Type"), "application/x-ndjson; charset=utf-8");
  EXPECT_EQ(early->header("X-Pilvo-Voice-Provider"), "eSpeak NG");
  // The first line carries the sample rate, 22050.
  EXPECT_EQ(json::parse(early->pieces[0])["rate"], 22050);

  page->leave();
  const auto ended = page->waitFor([](const Received& now) { return now.ended; });
  ASSERT_TRUE(ended) << "the speech went on";
  EXPECT_EQ(ended->body().find("\"done\""), std::string::npos) << "nothing more for a page that has gone";

  // A later request on the same scheme still completes, showing that the abandoned speech left
  // nothing stuck.
  const auto next = answered(scheme, pageRequest("POST", "/api/speech", speechBody("Halo.")));
  EXPECT_EQ(next.body().substr(next.body().size() - 14), "{\"done\":true}\n") << "the voice speaks on";
}

class LocalApiSchemeWithVoiceServers : public LocalApiSchemeTest {
 protected:
  LocalApiSettings settings(const std::string& behaviour) const {
    LocalApiSettings api;
    api.transcription.origin = fake_.origin();
    api.transcription.path = "/" + behaviour + testing::FakeVoiceServers::kTranscriptionEndpoint;
    api.transcription.idleTimeout = api.transcription.totalTimeout = std::chrono::minutes(10);
    return api;
  }
  // The raw samples are base64 encoded and described as audio/pcm at 16000 Hz.
  static std::string recordingBody(const std::string& samples) {
    return json{{"data", base64Encode(samples)}, {"mime", "audio/pcm"}, {"sampleRate", 16000}}.dump();
  }
  testing::FakeVoiceServers fake_;
};

TEST_F(LocalApiSchemeWithVoiceServers, TakesTheLongestRecordingThePageSends) {
  auto scheme = plain(settings("ok"));
  // The argument is half of kMaxRecordingBytes.
  const auto samples = testing::knownSamples(kMaxRecordingBytes / 2);
  const auto body = recordingBody(samples);
  // Base64 adds a third to the size, so the JSON body is checked against the shell's body limit
  // before the request is sent.
  ASSERT_LE(body.size(), shell::kMaxSchemeBodyBytes) << "the scheme keeps a body this large";
  const auto page = answered(scheme, pageRequest("POST", "/api/transcribe", body));
  EXPECT_EQ(page.head->status, 200);
  EXPECT_EQ(json::parse(page.body()), (json{{"text", testing::FakeVoiceServers::kTranscript}}));
  // The fake server receives a WAV file: wavHead for the sample byte count at 16000 Hz, followed
  // by the unchanged samples.
  EXPECT_TRUE(testing::sameBytes(fake_.lastForm().at("file"), wavHead(samples.size(), 16000) + samples));
}

TEST_F(LocalApiSchemeWithVoiceServers, APageThatGoesAwayStopsTheTranscription) {
  auto scheme = plain(settings("hang"));
  const auto page = send(scheme, pageRequest("POST", "/api/transcribe", recordingBody(testing::knownSamples(4800))));
  // The request must reach the hanging server first; otherwise leaving could end it before any
  // transcription began.
  ASSERT_TRUE(fake_.waitForHanging(1));
  page->leave();
  ASSERT_TRUE(page->waitFor([](const Received& now) { return now.ended; })) << "the transcription went on";
}

TEST_F(LocalApiSchemeTest, ReadsTheLargestDocumentThePageSends) {
  LocalApiSettings settings;
  // PILVO_BINARY is passed as the document reader, with up to five minutes to read the file.
  settings.documentReader = PILVO_BINARY;
  settings.documentReadingLimit = std::chrono::minutes(5);
  auto scheme = plain(std::move(settings));
  // A receipt's text PDF padded with a comment to the page's limit of 8 MiB.
  auto pdf = testing::textPdf({testing::kReceiptLines});
  // The padding line goes after the PDF's first line. Its "%" and newline take 2 bytes and the x's
  // fill the rest, so the total is exactly kMaxDocumentBytes.
  pdf.insert(pdf.find('\n') + 1, "%" + std::string(kMaxDocumentBytes - pdf.size() - 2, 'x') + "\n");
  ASSERT_EQ(pdf.size(), kMaxDocumentBytes);
  const auto body = json{{"mime", "application/pdf"}, {"data", base64Encode(pdf)}, {"summary", true}}.dump();
  ASSERT_LE(body.size(), shell::kMaxSchemeBodyBytes) << "the scheme keeps a body this large";
  const auto page = answered(scheme, pageRequest("POST", "/api/document", body));
  ASSERT_EQ(page.head->status, 200) << page.body();
  const auto result = json::parse(page.body());
  // The amount and merchant come from the receipt lines, read through the padding.
  EXPECT_EQ(result["amountIdr"], 100000);
  EXPECT_EQ(result["merchant"], "TOKO MAKMUR JAYA");
}

}  // namespace
}  // namespace pilvo
