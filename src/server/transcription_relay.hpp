#pragma once

#include "server/api_settings.hpp"
#include "server/cancellation.hpp"
#include "server/transcription_request.hpp"
#include "server/upstream.hpp"

#include <string>
#include <variant>

namespace pilvo {

// A transcription server's failures as the page reads them.
extern const UpstreamTexts kTranscriptionServerTexts;

// Sent as `model` when --transcribe-model is not given.
extern const char* const kDefaultTranscriptionModel;

// Sends the recording to an OpenAI-compatible audio/transcriptions server
// (whisper.cpp's server, faster-whisper servers, a hosted service) as a
// 16-bit mono WAV file of exactly the samples received, with the model and
// the language "id", and returns the transcript with the white space around
// it removed. Failures and a cancellation end as the chat relay's do.
std::variant<std::string, RelayFailure> relayTranscription(const UpstreamSettings& settings,
                                                           const TranscriptionRequest& request,
                                                           const Cancellation* cancellation);

}  // namespace pilvo
