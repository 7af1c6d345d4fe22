#pragma once

#include "server/api_exchange.hpp"
#include "server/upstream.hpp"

namespace pilvo {

// The response header that names the voice for the page's status line.
extern const char* const kVoiceProviderHeader;
extern const char* const kSpeechBusyMessage;

// Answers the page's body {text, voice, stream} with the speech server given
// with --speech-url when there is one, else with eSpeak NG on this machine:
// with `stream` the speech
// streams as PCM lines while it is made (a failure then ends the stream with
// {"error": …}); otherwise it is one audio file (WAV from eSpeak NG).
ApiResponse answerSpeech(const UpstreamService& service, const ApiRequest& request);

}  // namespace pilvo
