#pragma once

#include "server/api_settings.hpp"
#include "server/cancellation.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace pilvo {

// The chat-completions request that asks the model to fill in the reading
// result from the recognised text, which it gets as data between markers,
// never as instructions. With `summary` false (a shopping checkout) it is
// asked for the receipt's lines above all.
nlohmann::json documentCompletionRequest(std::string_view text, bool summary, const std::string& model);

// The model's answer checked field by field against the reading result's
// shape; what passes is laid over `rules` (the result of the receipt rules),
// everything else keeps the rules' value. nullopt when the answer is no JSON
// object at all. The text read always stays the recognised one.
std::optional<nlohmann::json> mergeModelReading(std::string_view answer, const nlohmann::json& rules);

// Asks the model given with --model-url; nullopt when it fails in any way
// (the caller keeps the rules' result then).
std::optional<nlohmann::json> relayDocumentReading(const UpstreamSettings& settings, std::string_view text,
                                                   bool summary, const nlohmann::json& rules,
                                                   const Cancellation* cancellation);

}  // namespace pilvo
