#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pilvo {

// The bodies of a transcription: the page's recording, and the transcript in
// the answer of the server it is relayed to.

// The page's recordings: 16-bit little-endian mono PCM at this rate.
constexpr int kRecordingRate = 16000;
// The longest recording the page sends lasts 30 s (a hold) and ends on the
// audio block after that; two seconds of margin.
constexpr std::size_t kMaxRecordingBytes = 32 * kRecordingRate * 2;
// Its base64 (1 365 336 characters) in the page's body, with room to spare.
constexpr std::size_t kMaxTranscriptionBodyBytes = 1536 * 1024;

extern const char* const kRecordingTooLongMessage;

// The body the page sends to the `transcribe` path: {data: base64 PCM,
// mime: "audio/pcm", sampleRate: 16000}.
struct TranscriptionRequest {
  std::string samples;  // the decoded PCM, whole samples
};

// Throws ApiInputError for a body that is not a JSON object, is too large or
// holds more than kMaxRecordingBytes of audio, for a missing or empty
// `data`, for data that is not canonical base64 or holds half a sample, and
// for a `mime` or `sampleRate` other than the page's (when given).
TranscriptionRequest parseTranscriptionRequest(std::string_view body);

// The transcript in a transcription server's JSON answer ({"text": …}, other
// fields ignored), trimmed; nullopt when the answer is not that.
std::optional<std::string> transcriptText(std::string_view body);

}  // namespace pilvo
