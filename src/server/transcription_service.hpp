#pragma once

#include "server/api_exchange.hpp"
#include "server/upstream.hpp"

namespace pilvo {

extern const char* const kNoTranscriptionServerMessage;
extern const char* const kTranscriptionBusyMessage;

// Answers the page's recording with {"text": transcript} from the server
// given with --transcribe-url, or a failure with {"message": …}: 503 naming
// the option when no server is given.
ApiResponse answerTranscription(const UpstreamService& service, const ApiRequest& request);

}  // namespace pilvo
