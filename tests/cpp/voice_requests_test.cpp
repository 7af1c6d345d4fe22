// The page's bodies for the `speech` and `transcribe` paths, and the
// transcript in a transcription server's answer.
#include "core/digest.hpp"
#include "fake_voice_servers.hpp"
#include "server/request_body.hpp"
#include "server/speech_request.hpp"
#include "server/transcription_request.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace pilvo {
namespace {

using nlohmann::json;

// The status and text carried by an ApiInputError.
struct Refusal {
  int status;
  std::string message;
};

// Runs the read and returns its refusal if it throws ApiInputError, or nullopt if it returns
// normally. Any other exception escapes and fails the test.
std::optional<Refusal> refusalOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const ApiInputError& error) {
    return Refusal{error.status(), error.what()};
  }
  return std::nullopt;
}

// A null voice reads as warm, and a stream value that is not boolean, such as "ya", reads as false
// rather than being refused.
TEST(SpeechRequest, ReadsThePagesBodyWithTheWarmVoiceByDefault) {
  const auto bright = parseSpeechRequest(R"({"text":"Halo, aku Pilvo.","voice":"indonesia-bright","stream":true})");
  EXPECT_EQ(bright.text, "Halo, aku Pilvo.");
  EXPECT_EQ(bright.voice, SpeechVoice::Bright);
  EXPECT_TRUE(bright.stream);
  const auto plain = parseSpeechRequest(R"({"text":"Halo","voice":null})");
  EXPECT_EQ(plain.voice, SpeechVoice::Warm);
  EXPECT_FALSE(plain.stream);
  EXPECT_EQ(parseSpeechRequest(R"({"text":"Halo","voice":"indonesia-warm","stream":"ya"})").stream, false);
  // The limit counts characters, not bytes: "é" is two bytes.
  const auto longest = json{{"text", std::string(kMaxSpeechCharacters - 1, 'a') + "\xc3\xa9"}}.dump();
  EXPECT_FALSE(refusalOf([&] { parseSpeechRequest(longest); }));
}

TEST(SpeechRequest, RefusesBadBodiesWithTheirStatusAndIndonesianText) {
  const std::string notJson = "Permintaan suara harus berupa objek JSON yang valid.";
  const std::string noText = "Teks untuk suara belum diisi.";
  const std::string unknownVoice = "Pilihan suara tidak dikenal. Gunakan indonesia-warm atau indonesia-bright.";
  // Empty input, an array, truncated JSON, the invalid UTF-8 byte 0xff and 65-deep nesting all get
  // the not-JSON text. A missing, non-string or blank text gets the no-text one, and an unknown or
  // non-string voice the voice one.
  const std::pair<std::string, Refusal> cases[] = {
      {"", {400, notJson}},
      {"[\"halo\"]", {400, notJson}},
      {"{\"text\": \"halo\"", {400, notJson}},
      {"{\"text\": \"\xff\"}", {400, notJson}},
      {std::string(65, '[') + std::string(65, ']'), {400, notJson}},
      {"{}", {400, noText}},
      {R"({"text": 7})", {400, noText}},
      {R"({"text": " \n\t"})", {400, noText}},
      {R"({"text": "halo", "voice": "alloy"})", {400, unknownVoice}},
      {R"({"text": "halo", "voice": 1})", {400, unknownVoice}},
      {json{{"text", std::string(kMaxSpeechCharacters + 1, 'a')}}.dump(), {413, kSpeechTooLargeMessage}},
      {R"({"text": ")" + std::string(kMaxSpeechBodyBytes, ' ') + "a\"}", {413, kSpeechTooLargeMessage}},
  };
  for (const auto& [body, refusal] : cases) {
    // A structured binding cannot be captured by a C++17 lambda, hence the init-capture.
    const auto refused = refusalOf([&body = body] { parseSpeechRequest(body); });
    ASSERT_TRUE(refused) << body.substr(0, 60);
    EXPECT_EQ(refused->status, refusal.status) << body.substr(0, 60);
    EXPECT_EQ(refused->message, refusal.message) << body.substr(0, 60);
  }
}

// update() overwrites matching keys, so each case replaces one field of an otherwise valid PCM
// body.
std::string recordingBody(const std::string& samples, const json& extra = json::object()) {
  json body = {{"data", base64Encode(samples)}, {"mime", "audio/pcm"}, {"sampleRate", 16000}};
  body.update(extra);
  return body.dump();
}

// Half of kMaxRecordingBytes is the largest count accepted and one more is refused with 413, so
// the count is of two-byte samples. Base64 grows that by about 4/3, which must still fit
// kMaxTranscriptionBodyBytes.
TEST(TranscriptionRequest, TakesTheLongestRecordingThePageSendsSampleForSample) {
  const auto samples = testing::knownSamples(kMaxRecordingBytes / 2);
  const auto body = recordingBody(samples);
  EXPECT_LE(body.size(), kMaxTranscriptionBodyBytes);
  EXPECT_TRUE(testing::sameBytes(parseTranscriptionRequest(body).samples, samples));
  EXPECT_EQ(parseTranscriptionRequest(json{{"data", base64Encode("ab")}}.dump()).samples, "ab")
      << "mime and rate may be left out";
}

TEST(TranscriptionRequest, RefusesBadBodiesWithTheirStatusAndIndonesianText) {
  const std::string notJson = "Permintaan transkripsi harus berupa objek JSON yang valid.";
  const std::string noRecording = "Rekaman suara belum dikirim.";
  const std::string wrongFormat = "Rekaman harus berupa PCM 16-bit mono 16000 Hz (mime audio/pcm, sampleRate 16000).";
  const std::string notBase64 = "Rekaman suara tidak dapat dibaca: data base64-nya tidak valid.";
  const std::string halfSample = "Rekaman suara tidak utuh: jumlah byte-nya ganjil.";
  const auto twoSamples = testing::knownSamples(2);
  // Base64 cases refused: no padding ("AAE"), the URL-safe alphabet ("-_"), and an embedded
  // newline. The last case, a body of spaces one byte too long, gets 413 rather than the not-JSON
  // text, so size is checked before parsing.
  const std::pair<std::string, Refusal> cases[] = {
      {"bukan json", {400, notJson}},
      {"{}", {400, noRecording}},
      {R"({"data": ""})", {400, noRecording}},
      {R"({"data": [1, 2]})", {400, noRecording}},
      {recordingBody(twoSamples, {{"mime", "audio/webm"}}), {400, wrongFormat}},
      {recordingBody(twoSamples, {{"sampleRate", 48000}}), {400, wrongFormat}},
      {recordingBody(twoSamples, {{"sampleRate", "16000"}}), {400, wrongFormat}},
      {R"({"data": "AAE"})", {400, notBase64}},
      {R"({"data": "AA-_"})", {400, notBase64}},
      {R"({"data": "AAEC\nAAEC"})", {400, notBase64}},
      {recordingBody("abc"), {400, halfSample}},
      {recordingBody(testing::knownSamples(kMaxRecordingBytes / 2 + 1)), {413, kRecordingTooLongMessage}},
      {std::string(kMaxTranscriptionBodyBytes + 1, ' '), {413, kRecordingTooLongMessage}},
  };
  for (const auto& [body, refusal] : cases) {
    const auto refused = refusalOf([&body = body] { parseTranscriptionRequest(body); });
    ASSERT_TRUE(refused) << body.substr(0, 60);
    EXPECT_EQ(refused->status, refusal.status) << body.substr(0, 60);
    EXPECT_EQ(refused->message, refusal.message) << body.substr(0, 60);
  }
}

// The result is the trimmed "text" field, even when empty. A null or missing text, a non-object,
// non-JSON or an empty body all give nullopt.
TEST(Transcript, IsTheTrimmedTextOfTheServersJsonAnswer) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {R"({"text": " Halo Pilvo. \n"})", "Halo Pilvo."},
      {R"({"text": "", "segments": []})", ""},
      {R"({"text": "  "})", ""},
      {R"({"task": "transcribe", "text": "rapat besok"})", "rapat besok"},
      {R"({"text": null})", std::nullopt},
      {R"({"error": {"message": "model not found"}})", std::nullopt},
      {R"(["Halo"])", std::nullopt},
      {"Halo Pilvo", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [body, text] : cases) EXPECT_EQ(transcriptText(body), text) << body;
}

}  // namespace
}  // namespace pilvo
