#pragma once

#include "server/api_settings.hpp"
#include "server/cancellation.hpp"
#include "server/pcm_lines.hpp"
#include "server/speech_request.hpp"
#include "server/upstream.hpp"

#include <optional>
#include <string>
#include <variant>

namespace pilvo {

// A speech server's failures as the page reads them.
extern const UpstreamTexts kSpeechServerTexts;

// Sent as `model` when --speech-model is not given.
extern const char* const kDefaultSpeechModel;

// The name the page shows for a speech server's voice: the model's, or a
// general one when that cannot go into a header.
std::string speechServerProvider(const UpstreamSettings& settings);

// Asks an OpenAI-compatible audio/speech server for the request's text as a
// WAV file (voice "alloy" for the warm voice, "nova" for the bright one) and
// hands its samples on as they arrive, as mono at the file's rate (two
// channels are mixed down). The file must hold 16-bit PCM at one of the
// stream's rates. Failures, a sink that refuses and a cancellation end as the
// chat relay's do.
std::optional<RelayFailure> relaySpeechStream(const UpstreamSettings& settings, const SpeechRequest& request,
                                              const SampleSink& onSamples, const Cancellation* cancellation);

// An audio file as the server gave it.
struct SpeechFile {
  std::string contentType;  // audio/…
  std::string bytes;
};

// The same request answered as one file, whatever audio type the server
// chose.
std::variant<SpeechFile, RelayFailure> relaySpeechFile(const UpstreamSettings& settings, const SpeechRequest& request,
                                                       const Cancellation* cancellation);

}  // namespace pilvo
