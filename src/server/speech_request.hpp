#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pilvo {

// The two voices the page offers.
enum class SpeechVoice { Warm, Bright };

// The body the page sends to the `speech` path: one part of a reply.
struct SpeechRequest {
  std::string text;
  SpeechVoice voice = SpeechVoice::Warm;
  bool stream = false;  // stream PCM lines instead of one audio file
};

// The page sends parts of at most 280 characters (a single longer word makes
// a longer one); this bounds the audio, and so the time and memory, of one
// request.
constexpr std::size_t kMaxSpeechCharacters = 1000;
constexpr std::size_t kMaxSpeechBodyBytes = 16 * 1024;

extern const char* const kSpeechTooLargeMessage;

// Throws ApiInputError for a body that is not a JSON object or is too large,
// for a blank or missing `text` or one of more than kMaxSpeechCharacters, and
// for a `voice` other than "indonesia-warm" (also when absent) or
// "indonesia-bright".
SpeechRequest parseSpeechRequest(std::string_view body);

// "indonesia-warm" or "indonesia-bright".
std::string_view voiceName(SpeechVoice voice);

}  // namespace pilvo
