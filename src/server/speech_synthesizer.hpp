#pragma once

#include "server/api_answers.hpp"
#include "server/cancellation.hpp"
#include "server/pcm_lines.hpp"
#include "server/speech_request.hpp"

#include <optional>
#include <string_view>

namespace pilvo {

// The name the page shows for speech made here ("Suara Pilvo · eSpeak NG").
extern const char* const kLocalVoiceProvider;

// Speaks `text` in `voice` with eSpeak NG on this machine, handing the
// samples on as the engine makes them, and returns once they are all handed
// on. The engine keeps its state in globals, so the process has one thread
// for it, started (and the engine loaded) by the first speech rather than at
// start-up; speeches queue for it and receive their samples on their own
// threads, so documents and chats are served meanwhile. A sink that refuses,
// or a cancellation, stops the engine at its next buffer and gives a
// kRequesterGone failure; an engine that cannot run gives an Indonesian one.
std::optional<RelayFailure> synthesizeSpeech(std::string_view text, SpeechVoice voice, const SampleSink& onSamples,
                                             const Cancellation& cancellation);

}  // namespace pilvo
