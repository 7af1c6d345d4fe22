// One libFuzzer entry point for what reads untrusted bytes: request paths,
// the version tagger and the chat request reader (with what reads a request
// further: the built-in responder and the model's prompt). The first byte
// picks the reader (its value modulo 3), unless PILVO_FUZZ_TARGET names one;
// a broken rule aborts with the rule's name.
#include "core/request_path.hpp"
#include "core/version_tag.hpp"
#include "server/chat_prompt.hpp"
#include "server/chat_request.hpp"
#include "server/chat_responder.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void require(bool holds, const char* rule) {
  if (holds) return;
  std::fprintf(stderr, "fuzz: rule broken: %s\n", rule);
  std::abort();
}

std::string withoutAll(std::string text, std::string_view piece) {
  for (auto found = text.find(piece); found != std::string::npos; found = text.find(piece, found)) {
    text.erase(found, piece.size());
  }
  return text;
}

void requestPath(std::string_view input) {
  const auto result = pilvo::canonicalRequestPath(input);
  const auto* canonical = std::get_if<std::string>(&result);
  if (!canonical) return;
  require(canonical->size() <= input.size(), "a canonical path is never longer than the request's");
  require(canonical->front() == '/', "a canonical path is absolute");
  require(("/" + *canonical + "/").find("/../") == std::string::npos, "no parent segment survives");
  require(canonical->find('\\') == std::string::npos, "no backslash survives");
  for (unsigned char c : *canonical) require(c >= 0x20 && c != 0x7f, "no control character survives");
  require(canonical->find("//") == std::string::npos, "no empty segment survives");
  const auto again = pilvo::canonicalRequestPath(*canonical);
  require(std::holds_alternative<std::string>(again) && std::get<std::string>(again) == *canonical,
          "a canonical path is its own canonical form");
  for (const auto& candidate : pilvo::lookupCandidates(*canonical)) {
    require(candidate.rfind(*canonical, 0) == 0,
            "every candidate extends the canonical path");
  }
}

void versionTag(std::string_view input) {
  static const char* const kPaths[] = {"/index.html", "/app.js", "/styles.css", "/lazy.mjs"};
  const std::string tag = "0.37.34-fuzz";
  if (input.empty()) return;
  const std::string_view path = kPaths[static_cast<unsigned char>(input.front()) % 4];
  const auto content = input.substr(1);
  const auto tagged = pilvo::applyVersionTag(path, content, tag);
  const std::string mark = "?v=" + tag;
  require(withoutAll(tagged, mark) == withoutAll(std::string(content), mark), "tagging only adds version tags");
  require(pilvo::applyVersionTag(path, tagged, tag) == tagged, "tagging twice changes nothing");
}

void chatRequest(std::string_view input) {
  pilvo::ChatRequest request;
  try {
    request = pilvo::parseChatRequest(input);
  } catch (const pilvo::ApiInputError& error) {
    require(error.status() == 400 || error.status() == 413, "a refusal is 400 or 413");
    return;
  }
  require(request.history.size() <= pilvo::kMaxHistoryTurns, "the history is cut to its limit");
  require(request.context.is_object(), "the context is an object");
  require(request.message.find_first_not_of(" \t\n\v\f\r") != std::string::npos, "the question is not blank");
  pilvo::builtInReply(request.message, request.context);
  pilvo::completionRequest(request, "model").dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

using Reader = void (*)(std::string_view);
struct Target {
  const char* name;
  Reader read;
};
const Target kTargets[] = {{"request-path", requestPath}, {"version-tag", versionTag}, {"chat-request", chatRequest}};
constexpr std::size_t kTargetCount = sizeof kTargets / sizeof kTargets[0];

// PILVO_FUZZ_TARGET pins one reader for a fuzzing run; the selector byte is
// then still read, so that every corpus file means the same everywhere.
const Target* pinnedTarget() {
  const char* name = std::getenv("PILVO_FUZZ_TARGET");
  if (!name) return nullptr;
  for (const auto& target : kTargets) {
    if (std::strcmp(target.name, name) == 0) return &target;
  }
  std::fprintf(stderr, "fuzz: PILVO_FUZZ_TARGET is none of request-path, version-tag, chat-request\n");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const Target* const pinned = pinnedTarget();
  const auto& target = pinned ? *pinned : kTargets[data[0] % kTargetCount];
  target.read(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}
