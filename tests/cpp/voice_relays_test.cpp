// The relays to OpenAI-compatible speech and transcription servers, against
// fake ones on loopback.
#include "server/speech_relay.hpp"
#include "server/transcription_relay.hpp"

#include "fake_voice_servers.hpp"
#include "server/wav.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace pilvo {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using testing::FakeVoiceServers;
using testing::knownSamples;

// The request most cases send: fixed text, the warm voice unless another is given, and stream set
// to true.
SpeechRequest speech(SpeechVoice voice = SpeechVoice::Warm) { return SpeechRequest{"Halo, aku Pilvo.", voice, true}; }

// Each test gets its own fixture, so each gets its own FakeVoiceServers. The helpers point
// upstream settings at that fake's origin.
class VoiceRelayTest : public ::testing::Test {
 protected:
  UpstreamSettings speechServer(const std::string& behaviour) const {
    return server(behaviour, FakeVoiceServers::kSpeechEndpoint);
  }
  UpstreamSettings transcriptionServer(const std::string& behaviour) const {
    return server(behaviour, FakeVoiceServers::kTranscriptionEndpoint);
  }

  // What the sink saw during one relay. The samples are every chunk joined in order. The rates are
  // the distinct sample rates in the order they arrived. The failure is whatever relaySpeechStream
  // returned, and it is empty on success.
  struct Streamed {
    std::string samples;
    std::vector<int> rates;
    std::optional<RelayFailure> failure;
  };
  // Runs the streaming relay synchronously with no cancellation. The sink always answers true, so
  // the relay never sees the listener leave (compare the test that returns false).
  Streamed stream(const UpstreamSettings& settings, const SpeechRequest& request = speech()) const {
    Streamed streamed;
    streamed.failure = relaySpeechStream(
        settings, request,
        [&streamed](std::string_view samples, int rate) {
          streamed.samples.append(samples);
          // A rate is recorded only when it changes, so a whole stream at one rate yields one
          // entry, e.g. {24000`}`. A switch mid-stream would add a second entry and fail the rates
          // check.
          if (streamed.rates.empty() || streamed.rates.back() != rate) streamed.rates.push_back(rate);
          return true;
        },
        nullptr);
    return streamed;
  }

  FakeVoiceServers fake_;

 private:
  // The behaviour name leads the path, e.g. "wav" gives "/wav" followed by the endpoint. The fixed
  // key lets tests check the Authorization header and that no failure text contains it. Both
  // timeouts are 30 s, so only cases that shorten them can time out.
  UpstreamSettings server(const std::string& behaviour, const char* endpoint) const {
    UpstreamSettings settings;
    settings.origin = fake_.origin();
    settings.path = "/" + behaviour + endpoint;
    settings.apiKey = "sk-rahasia-123";
    settings.idleTimeout = settings.totalTimeout = std::chrono::seconds(30);
    return settings;
  }
};

// The samples the fake's stereo file mixes down to: each the mean of the
// sample minus one and plus one.
std::string stereoMean() { return knownSamples(FakeVoiceServers::kSpeechSamples); }

// Bright is sent as "nova" and the default warm voice as "alloy". The model falls back to
// kDefaultSpeechModel, and an empty key sends no Authorization header.
TEST_F(VoiceRelayTest, AsksForWavInTheChosenVoiceWithTheModelAndKey) {
  stream(speechServer("wav"), speech(SpeechVoice::Bright));
  EXPECT_EQ(fake_.lastAuthorization(), "Bearer sk-rahasia-123");
  EXPECT_EQ(json::parse(fake_.lastBody()),
            (json{{"model", kDefaultSpeechModel}, {"input", "Halo, aku Pilvo."}, {"voice", "nova"},
                  {"response_format", "wav"}}));
  auto named = speechServer("wav");
  named.model = "kokoro";
  named.apiKey.clear();
  stream(named);
  EXPECT_EQ(json::parse(fake_.lastBody())["model"], "kokoro");
  EXPECT_EQ(json::parse(fake_.lastBody())["voice"], "alloy");
  EXPECT_EQ(fake_.lastAuthorization(), "");
  EXPECT_EQ(speechServerProvider(named), "kokoro");
  // A model name carrying CR/LF could split a header if echoed whole; the expected provider keeps
  // only the leading "suara" after "server".
  named.model = "suara\r\nSet-Cookie: a=b";
  EXPECT_EQ(speechServerProvider(named), "server suara") << "only what fits a header names the voice";
}

// All three answers relay as mono at the rate their file declares. The stereo file is mixed down,
// and the "open" file yields the same samples as plain WAV, just at 16000 Hz.
TEST_F(VoiceRelayTest, StreamsTheServersSamplesAsMonoAtTheFilesRate) {
  const auto samples = knownSamples(FakeVoiceServers::kSpeechSamples);
  const struct {
    const char* behaviour;
    int rate;
    std::string samples;
  } cases[] = {
      {"wav", 24000, samples},
      {"stereo", 22050, stereoMean()},
      {"open", 16000, samples},
  };
  for (const auto& [behaviour, rate, expected] : cases) {
    const auto streamed = stream(speechServer(behaviour));
    // gtest streams the message only when the expectation fails, that is when failure holds a
    // value, so the dereference is reached only then.
    EXPECT_FALSE(streamed.failure) << behaviour << ": " << streamed.failure->message;
    EXPECT_EQ(streamed.rates, std::vector<int>{rate}) << behaviour;
    EXPECT_TRUE(testing::sameBytes(streamed.samples, expected)) << behaviour;
  }
}

// Every bad upstream answer becomes status 502 with its own text, while a hang past the idle
// timeout becomes 504. "mp3" is refused here only because streaming needs WAV; file mode passes it
// through.
TEST_F(VoiceRelayTest, TurnsEveryFailureOfTheSpeechServerIntoAnIndonesianMessage) {
  const auto& texts = kSpeechServerTexts;
  const struct {
    const char* behaviour;
    int status;
    std::string message;
  } cases[] = {
      {"mp3", 502, texts.unreadable},      // a stream must be WAV
      {"narrow", 502, texts.unreadable},   // 8 000 Hz is no rate the page plays
      {"float", 502, texts.unreadable},
      {"json", 502, texts.unreadable},
      {"empty", 502, texts.empty},
      {"fail", 502, failedWithStatus(texts, 500)},
      {"unauthorized", 502, texts.rejectedKey},
      {"no-such-path", 502, texts.notFound},
      {"cut", 502, texts.cut},
  };
  for (const auto& [behaviour, status, message] : cases) {
    const auto streamed = stream(speechServer(behaviour));
    ASSERT_TRUE(streamed.failure) << behaviour;
    EXPECT_EQ(streamed.failure->status, status) << behaviour;
    EXPECT_EQ(streamed.failure->message, message) << behaviour;
  }
  auto stopped = speechServer("wav");
  // Port 1 on loopback rather than the fake's origin, so the connection itself fails.
  stopped.origin = "http://127.0.0.1:1";
  EXPECT_EQ(stream(stopped).failure->message, texts.unreachable);
  auto slow = speechServer("hang");
  // Only the idle timeout is shortened; the 30 s total stays, so the 504 comes from the idle limit
  // after about 200 ms.
  slow.idleTimeout = milliseconds(200);
  const auto late = stream(slow);
  EXPECT_EQ(late.failure->status, 504);
  EXPECT_EQ(late.failure->message, texts.timeout);
}

// Without streaming, the server's bytes come back unchanged with their content type, so MP3 is
// accepted. JSON, empty and error answers still fail.
TEST_F(VoiceRelayTest, GivesTheServersFileAsItIsWhenNotStreaming) {
  const auto wav = relaySpeechFile(speechServer("wav"), speech(), nullptr);
  ASSERT_TRUE(std::holds_alternative<SpeechFile>(wav));
  EXPECT_EQ(std::get<SpeechFile>(wav).contentType, "audio/wav");
  EXPECT_EQ(std::get<SpeechFile>(wav).bytes.substr(0, 4), "RIFF");
  const auto mp3 = relaySpeechFile(speechServer("mp3"), speech(), nullptr);
  ASSERT_TRUE(std::holds_alternative<SpeechFile>(mp3));
  EXPECT_EQ(std::get<SpeechFile>(mp3).contentType, "audio/mpeg");
  EXPECT_EQ(std::get<SpeechFile>(mp3).bytes, "ID3\x04mp3-bytes");
  for (const auto& [behaviour, message] : {std::pair<const char*, std::string>{"json", kSpeechServerTexts.unreadable},
                                          {"empty", kSpeechServerTexts.empty},
                                          {"fail", failedWithStatus(kSpeechServerTexts, 500)}}) {
    const auto failed = relaySpeechFile(speechServer(behaviour), speech(), nullptr);
    ASSERT_TRUE(std::holds_alternative<RelayFailure>(failed)) << behaviour;
    EXPECT_EQ(std::get<RelayFailure>(failed).message, message) << behaviour;
  }
}

// Two ways of leaving: the sink answering false, and a cancellation while the server hangs. The
// 10-minute timeouts make cancellation the only way to finish within the 60 s wait.
TEST_F(VoiceRelayTest, StopsTheSpeechServerWhenTheListenerHasGone) {
  const auto listenerLeaves = relaySpeechStream(
      speechServer("wav"), speech(), [](std::string_view, int) { return false; }, nullptr);
  ASSERT_TRUE(listenerLeaves);
  EXPECT_EQ(listenerLeaves->status, kRequesterGone);

  auto hanging = speechServer("hang");
  hanging.idleTimeout = hanging.totalTimeout = std::chrono::minutes(10);
  Cancellation leaving;
  auto relayed = std::async(std::launch::async, [&] {
    return relaySpeechStream(hanging, speech(), [](std::string_view, int) { return true; }, &leaving);
  });
  // Declared after `relayed`, so it is destroyed first on any exit, including a failed ASSERT. The
  // future from std::async blocks in its destructor, so the guard's effect on the fake comes
  // before that wait.
  const testing::ReleaseOnExit endsTheRelayWhateverHappens(fake_);
  // The cancel is issued only once the fake reports a hanging request, not before the request
  // reaches it.
  ASSERT_TRUE(fake_.waitForHanging(1));
  leaving.cancel();
  ASSERT_EQ(relayed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(relayed.get()->status, kRequesterGone);
}

// The uploaded file must equal wavHead over the exact sample bytes at 16000 Hz, so the relay adds
// a header and nothing else. The language is fixed to "id" and the answer format to json.
TEST_F(VoiceRelayTest, SendsTheRecordingAsAWavOfExactlyItsSamplesAndReadsTheTranscript) {
  const TranscriptionRequest recording{knownSamples(16000)};
  const auto transcript = relayTranscription(transcriptionServer("ok"), recording, nullptr);
  ASSERT_TRUE(std::holds_alternative<std::string>(transcript));
  EXPECT_EQ(std::get<std::string>(transcript), FakeVoiceServers::kTranscript);

  const auto form = fake_.lastForm();
  EXPECT_TRUE(testing::sameBytes(form.at("file"), wavHead(recording.samples.size(), 16000) + recording.samples));
  EXPECT_EQ(fake_.lastFormTypes().at("file"), "audio/wav");
  EXPECT_EQ(form.at("model"), kDefaultTranscriptionModel);
  EXPECT_EQ(form.at("language"), "id");
  EXPECT_EQ(form.at("response_format"), "json");
  EXPECT_EQ(fake_.lastAuthorization(), "Bearer sk-rahasia-123");

  auto named = transcriptionServer("ok");
  named.model = "Systran/faster-whisper-small";
  relayTranscription(named, recording, nullptr);
  EXPECT_EQ(fake_.lastForm().at("model"), "Systran/faster-whisper-small");
}

// Here a busy server maps to 503, unlike the speech relay's cases. Each message is also checked
// for the key.
TEST_F(VoiceRelayTest, TurnsEveryFailureOfTheTranscriptionServerIntoAnIndonesianMessage) {
  const auto& texts = kTranscriptionServerTexts;
  const TranscriptionRequest recording{knownSamples(4800)};
  auto slow = transcriptionServer("hang");
  slow.idleTimeout = milliseconds(200);
  auto stopped = transcriptionServer("ok");
  stopped.origin = "http://127.0.0.1:1";
  const struct {
    const char* what;
    UpstreamSettings settings;
    int status;
    std::string message;
  } cases[] = {
      {"an error status", transcriptionServer("fail"), 502, failedWithStatus(texts, 500)},
      {"a busy server", transcriptionServer("busy"), 503, texts.busy},
      {"a web page", transcriptionServer("html"), 502, texts.unreadable},
      {"a wrong path", transcriptionServer("no-such-path"), 502, texts.notFound},
      {"a server that hangs", slow, 504, texts.timeout},
      {"no server", stopped, 502, texts.unreachable},
  };
  for (const auto& [what, settings, status, message] : cases) {
    const auto failed = relayTranscription(settings, recording, nullptr);
    ASSERT_TRUE(std::holds_alternative<RelayFailure>(failed)) << what;
    EXPECT_EQ(std::get<RelayFailure>(failed).status, status) << what;
    EXPECT_EQ(std::get<RelayFailure>(failed).message, message) << what;
    EXPECT_EQ(std::get<RelayFailure>(failed).message.find("sk-rahasia"), std::string::npos) << what;
  }
}

// Same cancellation shape as the speech test, with the hanging transcription server; the outcome
// must be a RelayFailure with kRequesterGone.
TEST_F(VoiceRelayTest, LeavesATranscriptionServerStillWorkingWhenTheRequesterHasGone) {
  auto hanging = transcriptionServer("hang");
  hanging.idleTimeout = hanging.totalTimeout = std::chrono::minutes(10);
  Cancellation leaving;
  auto relayed = std::async(std::launch::async, [&] {
    return relayTranscription(hanging, TranscriptionRequest{knownSamples(4800)}, &leaving);
  });
  const testing::ReleaseOnExit endsTheRelayWhateverHappens(fake_);
  ASSERT_TRUE(fake_.waitForHanging(1));
  leaving.cancel();
  ASSERT_EQ(relayed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const auto outcome = relayed.get();
  ASSERT_TRUE(std::holds_alternative<RelayFailure>(outcome));
  EXPECT_EQ(std::get<RelayFailure>(outcome).status, kRequesterGone);
}

}  // namespace
}  // namespace pilvo
