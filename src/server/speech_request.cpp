/*
 * Turns the page's speech body into a SpeechRequest, answering bad input with ApiInputError: 413
 * for too many bytes or characters, 400 for a missing text or an unknown voice.
 */
#include "server/speech_request.hpp"

#include "server/request_body.hpp"

namespace pilvo {

const char* const kSpeechTooLargeMessage =
    "Teks untuk suara terlalu panjang. Kirim paling banyak 1000 karakter sekali minta.";

namespace {

constexpr const char* kNotJson = "Permintaan suara harus berupa objek JSON yang valid.";
constexpr const char* kNoText = "Teks untuk suara belum diisi.";
constexpr const char* kUnknownVoice = "Pilihan suara tidak dikenal. Gunakan indonesia-warm atau indonesia-bright.";

// Counts UTF-8 code points by skipping continuation bytes, so "é", two bytes, counts once.
std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (const unsigned char byte : text) count += (byte & 0xC0) != 0x80;
  return count;
}

}  // namespace

std::string_view voiceName(SpeechVoice voice) {
  return voice == SpeechVoice::Bright ? "indonesia-bright" : "indonesia-warm";
}

SpeechRequest parseSpeechRequest(std::string_view body) {
  // The byte limit is checked before parsing, so an oversized body never reaches the JSON parser.
  if (body.size() > kMaxSpeechBodyBytes) throw ApiInputError(413, kSpeechTooLargeMessage);
  const auto json = parseJsonObject(body, kNotJson);

  SpeechRequest request;
  const auto text = json.find("text");
  if (text == json.end() || !text->is_string() || isBlank(text->get_ref<const std::string&>())) {
    throw ApiInputError(400, kNoText);
  }
  request.text = text->get<std::string>();
  if (characterCount(request.text) > kMaxSpeechCharacters) throw ApiInputError(413, kSpeechTooLargeMessage);

  // An absent or null voice keeps Warm; any other value, a number included, must match a name
  // exactly.
  if (const auto voice = json.find("voice"); voice != json.end() && !voice->is_null()) {
    if (*voice == voiceName(SpeechVoice::Bright)) {
      request.voice = SpeechVoice::Bright;
    } else if (*voice != voiceName(SpeechVoice::Warm)) {
      throw ApiInputError(400, kUnknownVoice);
    }
  }
  const auto stream = json.find("stream");
  // Anything but a JSON true, the string "true" included, means one audio file.
  request.stream = stream != json.end() && stream->is_boolean() && stream->get<bool>();
  return request;
}

}  // namespace pilvo
