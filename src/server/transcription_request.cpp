/*
 * Checks the page's transcription body before anything is relayed, and reads the transcript out of
 * the server's JSON answer.
 */
#include "server/transcription_request.hpp"

#include "server/request_body.hpp"

namespace pilvo {

const char* const kRecordingTooLongMessage =
    "Rekaman terlalu panjang untuk diubah menjadi teks. Bicaralah paling lama 30 detik sekali rekam.";

namespace {

constexpr const char* kNotJson = "Permintaan transkripsi harus berupa objek JSON yang valid.";
constexpr const char* kNoRecording = "Rekaman suara belum dikirim.";
constexpr const char* kWrongFormat =
    "Rekaman harus berupa PCM 16-bit mono 16000 Hz (mime audio/pcm, sampleRate 16000).";
constexpr const char* kNotBase64 = "Rekaman suara tidak dapat dibaca: data base64-nya tidak valid.";
constexpr const char* kHalfSample = "Rekaman suara tidak utuh: jumlah byte-nya ganjil.";

}  // namespace

TranscriptionRequest parseTranscriptionRequest(std::string_view body) {
  // The size check comes before parsing, so an oversized body gets 413 without its JSON being
  // built.
  if (body.size() > kMaxTranscriptionBodyBytes) throw ApiInputError(413, kRecordingTooLongMessage);
  const auto json = parseJsonObject(body, kNotJson);

  // An absent or null mime or sampleRate passes; only a different value is refused.
  if (const auto mime = json.find("mime"); mime != json.end() && !mime->is_null() && *mime != "audio/pcm") {
    throw ApiInputError(400, kWrongFormat);
  }
  if (const auto rate = json.find("sampleRate"); rate != json.end() && !rate->is_null() && *rate != kRecordingRate) {
    throw ApiInputError(400, kWrongFormat);
  }
  auto samples = readBase64Field(json, "data", kMaxRecordingBytes, {kNoRecording, kRecordingTooLongMessage, kNotBase64});
  // Samples are two bytes each, so an odd count, e.g. 32 001 bytes, would leave half a sample in
  // the WAV file.
  if (samples.size() % 2 != 0) throw ApiInputError(400, kHalfSample);
  return TranscriptionRequest{std::move(samples)};
}

std::optional<std::string> transcriptText(std::string_view body) {
  // Nesting is measured first, so a deeply nested answer is refused before the parser walks it.
  if (jsonNestingDepth(body) > kMaxJsonDepth) return std::nullopt;
  const auto answer = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!answer.is_object()) return std::nullopt;
  const auto text = answer.find("text");
  if (text == answer.end() || !text->is_string()) return std::nullopt;
  const auto& whole = text->get_ref<const std::string&>();
  constexpr const char* kSpace = " \t\n\v\f\r";
  const auto first = whole.find_first_not_of(kSpace);
  // A text of only white space gives an empty transcript rather than nullopt; e.g. "  halo \n"
  // gives "halo".
  if (first == std::string::npos) return std::string();
  return whole.substr(first, whole.find_last_not_of(kSpace) - first + 1);
}

}  // namespace pilvo
