#pragma once

#include "core/security_policy.hpp"
#include "server/api_settings.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pilvo {

using Environment = std::function<const char*(const char* name)>;

// How Pilvo's pages are served, alike by `pilvo serve` and by the desktop
// program: where the documents come from, the security policy's settings,
// and the cloud, the model and the voice servers behind the local API.
struct ServingOptions {
  std::optional<std::filesystem::path> root;  // documents from disk, for development
  SecuritySettings security;
  CloudSettings cloud;
  UpstreamSettings model;
  UpstreamSettings speech;
  UpstreamSettings transcription;
};

// An option that only one program knows. Offered its name, it returns false
// when it does not know it either; `value` takes the option's value
// ("--name value" or "--name=value") and may only be called by options that
// have one.
using ProgramOption = std::function<bool(const std::string& name, const std::function<std::string()>& value)>;

// Reads the arguments over the environment's defaults (PILVO_CLOUD_DOMAIN,
// PILVO_WEB_ORIGIN, PILVO_CLOUD_URL, PILVO_CLOUD_PUBLISHABLE_KEY,
// PILVO_MODEL_URL, PILVO_MODEL, PILVO_MODEL_TIMEOUT, PILVO_SPEECH_URL,
// PILVO_SPEECH_MODEL, PILVO_TRANSCRIBE_URL, PILVO_TRANSCRIBE_MODEL; the keys
// only from PILVO_MODEL_API_KEY, PILVO_SPEECH_API_KEY and
// PILVO_TRANSCRIBE_API_KEY) into `options`, offering the others to
// `programOption`. Throws std::invalid_argument with an Indonesian message
// for anything it cannot use.
void parseServingOptions(const std::vector<std::string>& arguments, const Environment& environment,
                         ServingOptions& options, const ProgramOption& programOption);

// The lines of a usage text that describe the options read above.
extern const char* const kServingOptionsUsage;

}  // namespace pilvo
