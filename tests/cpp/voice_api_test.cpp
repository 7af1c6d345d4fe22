// The `speech` and `transcribe` paths of the local API as `pilvo serve`
// carries them: speech made here by eSpeak NG or relayed from a speech
// server, recordings relayed to a transcription server.
#include "api_server.hpp"
#include "core/digest.hpp"
#include "core/strict_base64.hpp"
#include "fake_voice_servers.hpp"
#include "raw_http.hpp"
#include "server/speech_request.hpp"
#include "server/speech_service.hpp"
#include "server/speech_relay.hpp"
#include "server/transcription_relay.hpp"
#include "server/transcription_request.hpp"
#include "server/transcription_service.hpp"
#include "server/wav.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace pilvo {
namespace {

using nlohmann::json;
using testing::ApiServer;
using testing::exchange;
using testing::FakeVoiceServers;
using testing::lines;
using testing::pageRequest;
using testing::RawConnection;
using testing::RawResponse;

// The same reply part as the synthesizer test uses, long enough for the stream to carry many audio
// lines.
const std::string kPart =
    "Halo, aku Pilvo. Besok jam 10 ada rapat tim di kantor, lalu jam 2 siang belanja bulanan. Pengeluaran bulan ini "
    "Rp 1.250.000.";

// Builds a speech request body; stream true asks for NDJSON audio lines, false for a WAV file.
std::string speechBody(const std::string& text, bool stream, const char* voice = "indonesia-warm") {
  return json{{"text", text}, {"voice", voice}, {"stream", stream}}.dump();
}

// The recording is raw 16-bit PCM at 16000 Hz, sent base64 encoded in the data field.
std::string recordingBody(const std::string& samples) {
  return json{{"data", base64Encode(samples)}, {"mime", "audio/pcm"}, {"sampleRate", 16000}}.dump();
}

// The samples of a stream's audio lines, checking the shape of every line.
struct StreamedAudio {
  // samples concatenates the decoded bytes of all audio lines. last holds the final line, which
  // should be {"done":true} or an error object.
  std::string samples;
  std::size_t audioLines = 0;
  json last;
};

// Every line but the last must have exactly three keys: a rate isStreamRate accepts, one channel,
// and audio of at most 1,000,000 characters in canonical base64 that decodes to whole 16-bit
// samples. The last line is kept unchecked for the caller.
StreamedAudio audioOf(const std::string& body) {
  StreamedAudio audio;
  const auto parsed = lines(body);
  for (std::size_t i = 0; i + 1 < parsed.size(); ++i) {
    const auto& line = parsed[i];
    EXPECT_EQ(line.size(), 3u) << line;
    EXPECT_TRUE(isStreamRate(line.value("rate", 0))) << line;
    EXPECT_EQ(line["channels"], 1) << line;
    const auto& encoded = line["audio"].get_ref<const std::string&>();
    EXPECT_LE(encoded.size(), 1'000'000u);
    const auto bytes = decodeStrictBase64(encoded);
    EXPECT_TRUE(bytes && bytes->size() % 2 == 0) << "whole samples in canonical base64";
    // Only lines that decode are appended, so a bad line is reported without stopping the rest of
    // the check.
    if (bytes) audio.samples += *bytes;
    ++audio.audioLines;
  }
  // An empty body leaves last as a null json value.
  if (!parsed.empty()) audio.last = parsed.back();
  return audio;
}

// With default settings, speech comes from eSpeak NG. The same text is requested once as a stream
// and once as a file. The file must be a 44-byte WAV header for 22050 Hz followed by the samples.
TEST(SpeechApi, SpeaksAPartAsPcmLinesOrAsAWavFileOfTheSameSamples) {
  ApiServer server(LocalApiSettings{});
  const auto streamed =
      exchange(server.port(), pageRequest(server.port(), "POST", "/api/speech", speechBody(kPart, true)));
  EXPECT_EQ(streamed.status, 200);
  EXPECT_EQ(streamed.header("content-type"), "application/x-ndjson; charset=utf-8");
  EXPECT_EQ(streamed.header("transfer-encoding"), "chunked");
  EXPECT_EQ(streamed.header("cache-control"), "no-store");
  EXPECT_EQ(streamed.header("x-pilvo-voice-provider"), "eSpeak NG");
  const auto audio = audioOf(streamed.body);
  EXPECT_EQ(audio.last, (json{{"done", true}}));
  EXPECT_GT(audio.audioLines, 5u);
  EXPECT_EQ(lines(streamed.body)[0]["rate"], 22050);

  const auto file = exchange(server.port(), pageRequest(server.port(), "POST", "/api/speech", speechBody(kPart, false)));
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.header("content-type"), "audio/wav");
  EXPECT_EQ(file.header("x-pilvo-voice-provider"), "eSpeak NG");
  ASSERT_GT(file.body.size(), 44u);
  // wavHead takes the data length in bytes and the rate, so it must reproduce the first 44 bytes
  // exactly.
  EXPECT_EQ(file.body.substr(0, 44), wavHead(file.body.size() - 44, 22050));
  // The engine varies its voice a little, so the same part is never the same
  // sample for sample; its length stays.
  EXPECT_NEAR(static_cast<double>(file.body.size() - 44), static_cast<double>(audio.samples.size()),
              0.05 * static_cast<double>(audio.samples.size()))
      << "the stream and the file carry the same speech";

  const auto bright =
      exchange(server.port(), pageRequest(server.port(), "POST", "/api/speech", speechBody(kPart, false, "indonesia-bright")));
  EXPECT_EQ(bright.status, 200);
  // Only inequality is checked: the bright voice must not give the same file as the warm one.
  EXPECT_FALSE(bright.body == file.body) << "the other voice";
}

TEST(VoiceApi, AnswersBadBodiesWithAStatusAndAnIndonesianMessage) {
  LocalApiSettings settings;
  FakeVoiceServers fake;
  // A transcription server on the fake's success path is configured, so the transcribe cases are
  // refused for their bodies and not for a missing server.
  settings.transcription.origin = fake.origin();
  settings.transcription.path = std::string("/ok") + FakeVoiceServers::kTranscriptionEndpoint;
  ApiServer server(settings);
  // 20 KiB of text is over the speech limit and gets 413. "QQ=" is not canonical base64, and "abc"
  // decodes to an odd three bytes. One byte more than kMaxTranscriptionBodyBytes of spaces gets
  // 413 rather than a JSON error.
  const struct {
    const char* path;
    std::string body;
    int status;
    std::string message;
  } cases[] = {
      {"/api/speech", "bukan json", 400, "Permintaan suara harus berupa objek JSON yang valid."},
      {"/api/speech", R"({"voice":"indonesia-warm"})", 400, "Teks untuk suara belum diisi."},
      {"/api/speech", R"({"text":"halo","voice":"robot"})", 400,
       "Pilihan suara tidak dikenal. Gunakan indonesia-warm atau indonesia-bright."},
      {"/api/speech", json{{"text", std::string(20 * 1024, 'a')}}.dump(), 413, kSpeechTooLargeMessage},
      {"/api/transcribe", "[]", 400, "Permintaan transkripsi harus berupa objek JSON yang valid."},
      {"/api/transcribe", R"({"data":"QQ="})", 400, "Rekaman suara tidak dapat dibaca: data base64-nya tidak valid."},
      {"/api/transcribe", recordingBody("abc"), 400, "Rekaman suara tidak utuh: jumlah byte-nya ganjil."},
      {"/api/transcribe", std::string(kMaxTranscriptionBodyBytes + 1, ' '), 413, kRecordingTooLongMessage},
  };
  for (const auto& [path, body, status, message] : cases) {
    const auto response = exchange(server.port(), pageRequest(server.port(), "POST", path, body));
    EXPECT_EQ(response.status, status) << path << " " << body.substr(0, 40);
    // Every refusal body is JSON with a message field, whatever its status.
    EXPECT_EQ(json::parse(response.body)["message"], message) << path << " " << body.substr(0, 40);
  }
}

// Without a configured transcription server the answer is 503. The message must name both the
// command-line flag and the environment variable that would set one.
TEST(TranscriptionApi, WithoutAServerAnswers503NamingTheOption) {
  ApiServer server(LocalApiSettings{});
  const auto response = exchange(server.port(), pageRequest(server.port(), "POST", "/api/transcribe",
                                                            recordingBody(testing::knownSamples(4800))));
  EXPECT_EQ(response.status, 503);
  const auto message = json::parse(response.body)["message"].get<std::string>();
  EXPECT_EQ(message, kNoTranscriptionServerMessage);
  EXPECT_NE(message.find("--transcribe-url"), std::string::npos);
  EXPECT_NE(message.find("PILVO_TRANSCRIBE_URL"), std::string::npos);
}

class VoiceApiWithServers : public ::testing::Test {
 protected:
  // The first path segment picks the fake server's behaviour, placed before the fake's endpoint.
  // Both relays share the fake's origin and one API key, and the speech model name is what the
  // provider header later reports.
  LocalApiSettings settings(const std::string& speech, const std::string& transcription) const {
    LocalApiSettings api;
    api.speech.origin = api.transcription.origin = fake_.origin();
    api.speech.path = "/" + speech + FakeVoiceServers::kSpeechEndpoint;
    api.transcription.path = "/" + transcription + FakeVoiceServers::kTranscriptionEndpoint;
    api.speech.apiKey = api.transcription.apiKey = "sk-rahasia-123";
    api.speech.model = "kokoro";
    return api;
  }

  FakeVoiceServers fake_;
};

TEST_F(VoiceApiWithServers, RelaysTheLongestRecordingThePageSendsAndAnswersWithItsTranscript) {
  ApiServer server(settings("wav", "ok"));
  // kMaxRecordingBytes / 2 samples at two bytes each make a recording of exactly the largest
  // allowed size.
  const auto samples = testing::knownSamples(kMaxRecordingBytes / 2);
  const auto response =
      exchange(server.port(), pageRequest(server.port(), "POST", "/api/transcribe", recordingBody(samples)));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.header("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(json::parse(response.body), (json{{"text", FakeVoiceServers::kTranscript}}));
  // The relay wraps the raw PCM in a 16000 Hz WAV header and posts it as the multipart "file"
  // field, along with language "id".
  EXPECT_TRUE(testing::sameBytes(fake_.lastForm().at("file"), wavHead(samples.size(), 16000) + samples));
  EXPECT_EQ(fake_.lastForm().at("language"), "id");
}

TEST_F(VoiceApiWithServers, PassesFailuresOnAsIndonesianMessagesWithoutTheServersWords) {
  ApiServer server(settings("cut", "fail"));
  const auto transcribed = exchange(server.port(), pageRequest(server.port(), "POST", "/api/transcribe",
                                                               recordingBody(testing::knownSamples(4800))));
  EXPECT_EQ(transcribed.status, 502);
  // The fake's 500 becomes a 502 carrying a fixed Indonesian text built from that status. The
  // configured API key must not appear anywhere in the body.
  EXPECT_EQ(json::parse(transcribed.body)["message"], failedWithStatus(kTranscriptionServerTexts, 500));
  EXPECT_EQ(transcribed.body.find("sk-rahasia"), std::string::npos);

  // Audio had already gone out when the server's connection broke: the
  // stream ends with the failure instead of "done".
  const auto streamed = exchange(server.port(), pageRequest(server.port(), "POST", "/api/speech", speechBody("halo", true)));
  EXPECT_EQ(streamed.status, 200);
  // Status 200 and the headers are already sent when the speech server breaks off, so the failure
  // can only show as the final line.
  EXPECT_EQ(streamed.header("x-pilvo-voice-provider"), "kokoro");
  const auto audio = audioOf(streamed.body);
  EXPECT_GT(audio.audioLines, 0u);
  EXPECT_EQ(audio.last, (json{{"error", kSpeechServerTexts.cut}}));
}

TEST_F(VoiceApiWithServers, StreamsTheSpeechServersVoiceAsPcmLines) {
  ApiServer server(settings("stereo", "ok"));
  const auto streamed = exchange(server.port(), pageRequest(server.port(), "POST", "/api/speech", speechBody("halo", true)));
  EXPECT_EQ(streamed.status, 200);
  const auto audio = audioOf(streamed.body);
  EXPECT_EQ(audio.last, (json{{"done", true}}));
  // Every line is mono at 22050 Hz, and the samples must equal knownSamples of kSpeechSamples byte
  // for byte.
  EXPECT_EQ(lines(streamed.body)[0]["rate"], 22050);
  EXPECT_TRUE(testing::sameBytes(audio.samples, testing::knownSamples(FakeVoiceServers::kSpeechSamples)));
}

TEST_F(VoiceApiWithServers, AsksForMoreThanItsPlacesToTryAgainWhileDocumentsAreStillServed) {
  // With the fake holding requests open, two speeches and one transcription fill the configured
  // limits and stay pending.
  auto api = settings("hang", "hang");
  api.maxConcurrentSpeeches = 2;
  api.maxConcurrentTranscriptions = 1;
  ApiServer server(api);
  std::vector<std::unique_ptr<RawConnection>> waiting;
  const auto start = [&](const char* path, const std::string& body) {
    waiting.push_back(std::make_unique<RawConnection>(server.port()));
    waiting.back()->send(pageRequest(server.port(), "POST", path, body));
  };
  start("/api/speech", speechBody("halo", true));
  start("/api/speech", speechBody("halo", true));
  start("/api/transcribe", recordingBody(testing::knownSamples(4800)));
  // Waits until the fake holds all three requests, so every slot is taken before the extra
  // requests arrive.
  ASSERT_TRUE(fake_.waitForHanging(3));

  // Page requests must still succeed while every voice slot is busy.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(exchange(server.port(), pageRequest(server.port(), "GET", i % 2 ? "/app.js" : "/")).status, 200) << i;
  }
  const std::pair<const char*, std::string> extra[] = {
      {"/api/speech", kSpeechBusyMessage},
      {"/api/transcribe", kTranscriptionBusyMessage},
  };
  // One more request of each kind is refused at once with 503, Retry-After of 2 seconds and its
  // own busy message.
  for (const auto& [path, message] : extra) {
    const auto body = std::string(path) == "/api/speech" ? speechBody("halo", false)
                                                         : recordingBody(testing::knownSamples(4800));
    const auto refused = exchange(server.port(), pageRequest(server.port(), "POST", path, body));
    EXPECT_EQ(refused.status, 503) << path;
    EXPECT_EQ(refused.header("retry-after"), "2") << path;
    EXPECT_EQ(json::parse(refused.body)["message"], message) << path;
  }
  // Releasing the fake lets the held requests finish, and each waiting connection must then read a
  // response with a status.
  fake_.release();
  for (const auto& connection : waiting) EXPECT_GT(connection->read().status, 0);
}

}  // namespace
}  // namespace pilvo
