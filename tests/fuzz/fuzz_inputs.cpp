// One libFuzzer entry point for what reads untrusted bytes: request paths,
// the version tagger, the chat request reader (with what reads a request
// further: the built-in responder and the model's prompt), the speech and
// transcription request readers, and what reads a voice server's answer (a
// speech server's WAV stream into the page's PCM lines, a transcription
// server's JSON), the document request reader with the receipt rules, and
// the document reader itself (the image and PDF decoders and Tesseract, as
// the document worker runs them). The first byte picks the reader (its value
// modulo 8),
// unless PILVO_FUZZ_TARGET names one; a broken rule aborts with the rule's
// name.
#include "core/digest.hpp"
#include "core/request_path.hpp"
#include "core/strict_base64.hpp"
#include "core/version_tag.hpp"
#include "server/chat_prompt.hpp"
#include "server/chat_request.hpp"
#include "server/chat_responder.hpp"
#include "server/document_recognizer.hpp"
#include "server/document_request.hpp"
#include "server/receipt_rules.hpp"
#include "server/pcm_lines.hpp"
#include "server/speech_request.hpp"
#include "server/transcription_request.hpp"
#include "server/wav.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Aborts instead of returning, so both the fuzzer and the replay runner stop on the input that
// broke the rule.
void require(bool holds, const char* rule) {
  if (holds) return;
  std::fprintf(stderr, "fuzz: rule broken: %s\n", rule);
  std::abort();
}

// Removes every occurrence of the piece, resuming each search at the point where the last one was
// cut out.
std::string withoutAll(std::string text, std::string_view piece) {
  for (auto found = text.find(piece); found != std::string::npos; found = text.find(piece, found)) {
    text.erase(found, piece.size());
  }
  return text;
}

void requestPath(std::string_view input) {
  const auto result = pilvo::canonicalRequestPath(input);
  const auto* canonical = std::get_if<std::string>(&result);
  // Refused paths are not checked; only an accepted canonical path must keep these rules.
  if (!canonical) return;
  require(canonical->size() <= input.size(), "a canonical path is never longer than the request's");
  require(canonical->front() == '/', "a canonical path is absolute");
  // Wrapping in slashes lets one search find ".." anywhere: "/a/.." becomes "//a/../", which holds
  // "/../".
  require(("/" + *canonical + "/").find("/../") == std::string::npos, "no parent segment survives");
  require(canonical->find('\\') == std::string::npos, "no backslash survives");
  for (unsigned char c : *canonical) require(c >= 0x20 && c != 0x7f, "no control character survives");
  require(canonical->find("//") == std::string::npos, "no empty segment survives");
  // Canonicalising must be idempotent: an accepted path run through again comes back unchanged.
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
  // The first byte picks one of four paths by its value modulo 4; the rest is the content to tag.
  const std::string_view path = kPaths[static_cast<unsigned char>(input.front()) % 4];
  const auto content = input.substr(1);
  const auto tagged = pilvo::applyVersionTag(path, content, tag);
  const std::string mark = "?v=" + tag;
  // Stripping every tag mark from both sides must leave the same text, so tagging may only insert
  // marks; the second rule makes tagging idempotent.
  require(withoutAll(tagged, mark) == withoutAll(std::string(content), mark), "tagging only adds version tags");
  require(pilvo::applyVersionTag(path, tagged, tag) == tagged, "tagging twice changes nothing");
}

void refusedAs400or413(const pilvo::ApiInputError& error) {
  // A refusal may carry only these two statuses; any other aborts.
  require(error.status() == 400 || error.status() == 413, "a refusal is 400 or 413");
}

void chatRequest(std::string_view input) {
  pilvo::ChatRequest request;
  try {
    request = pilvo::parseChatRequest(input);
  } catch (const pilvo::ApiInputError& error) {
    refusedAs400or413(error);
    return;
  }
  require(request.history.size() <= pilvo::kMaxHistoryTurns, "the history is cut to its limit");
  require(request.context.is_object(), "the context is an object");
  // An accepted message holds at least one character that is not white space.
  require(request.message.find_first_not_of(" \t\n\v\f\r") != std::string::npos, "the question is not blank");
  // The results are discarded; these run only so that a crash inside them shows up, and `replace`
  // keeps invalid UTF-8 from making dump throw.
  pilvo::builtInReply(request.message, request.context);
  pilvo::completionRequest(request, "model").dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void speechRequest(std::string_view input) {
  pilvo::SpeechRequest request;
  try {
    request = pilvo::parseSpeechRequest(input);
  } catch (const pilvo::ApiInputError& error) {
    refusedAs400or413(error);
    return;
  }
  // A character takes at most four UTF-8 bytes, so the byte bound follows from the character
  // limit.
  require(input.size() <= pilvo::kMaxSpeechBodyBytes, "a body over the limit is refused");
  require(!pilvo::isBlank(request.text), "the text is not blank");
  require(request.text.size() <= 4 * pilvo::kMaxSpeechCharacters, "the text is within its limit");
}

void transcriptionRequest(std::string_view input) {
  pilvo::TranscriptionRequest request;
  try {
    request = pilvo::parseTranscriptionRequest(input);
  } catch (const pilvo::ApiInputError& error) {
    refusedAs400or413(error);
    return;
  }
  // Samples are two bytes each, so an accepted recording has an even, non-zero length.
  require(request.samples.size() % 2 == 0, "the recording holds whole samples");
  require(!request.samples.empty() && request.samples.size() <= pilvo::kMaxRecordingBytes,
          "the recording is within its limit");
  // Reparses the input; the samples must encode back to exactly the data string, so only one
  // spelling of each recording is accepted.
  const auto data = nlohmann::json::parse(input)["data"].get<std::string>();
  require(pilvo::base64Encode(request.samples) == data, "the recording is exactly the bytes sent");
}

// A speech server's WAV file, read whole and in two pieces split where the
// next byte says, the way it may arrive.
struct ReadWav {
  // Every format announced, every data byte delivered, and whether the reader ended in failure.
  std::vector<pilvo::WavReader::Format> formats;
  std::string data;
  bool failed = false;
};

ReadWav readWav(const std::vector<std::string_view>& pieces) {
  pilvo::WavReader reader;
  ReadWav read;
  // Both sinks accept everything; feeding stops as soon as feed returns false.
  for (const auto piece : pieces) {
    const bool more = reader.feed(
        piece,
        [&read](const pilvo::WavReader::Format& format) {
          read.formats.push_back(format);
          return true;
        },
        [&read](std::string_view bytes) {
          read.data.append(bytes);
          return true;
        });
    if (!more) break;
  }
  read.failed = reader.failed();
  return read;
}

class CollectedLines final : public pilvo::BodyWriter {
 public:
  bool write(std::string_view bytes) override {
    text.append(bytes);
    return true;
  }
  std::string text;
};

void speechServerWav(std::string_view input) {
  if (input.empty()) return;
  const auto file = input.substr(1);
  // The split is the first byte times 7, clipped to the file: 10 splits at 70, and a 40-byte file
  // then goes whole into the first piece.
  const auto split = std::min<std::size_t>(static_cast<unsigned char>(input.front()) * 7u, file.size());
  const auto whole = readWav({file});
  const auto pieces = readWav({file.substr(0, split), file.substr(split)});
  // The whole file and its two pieces must give the same formats, data and failure.
  require(whole.formats.size() == pieces.formats.size() && whole.data == pieces.data &&
              whole.failed == pieces.failed,
          "where a file is split does not change what is read");
  require(whole.formats.size() <= 1, "one format per file");
  require(whole.data.size() <= file.size(), "no data is made up");
  if (whole.formats.empty()) {
    require(whole.data.empty(), "no data without its format");
    return;
  }
  // The relay refuses other rates before any data (its format sink says no).
  if (!pilvo::isStreamRate(whole.formats[0].rate)) return;
  // PcmLines writes newline-ended JSON lines into `written`, then finish adds the done line.
  CollectedLines written;
  pilvo::PcmLines lines(written);
  require(lines.write(whole.data, whole.formats[0].rate) && lines.finish(), "the lines are written");
  std::string carried;
  std::size_t start = 0;
  // Each line is parsed as JSON; the done line must be the last one, and every other line's audio
  // must decode strictly to whole mono samples.
  while (start < written.text.size()) {
    const auto end = written.text.find('\n', start);
    require(end != std::string::npos, "every line ends with a newline");
    const auto line = nlohmann::json::parse(written.text.substr(start, end - start));
    start = end + 1;
    if (line.contains("done")) {
      require(start == written.text.size(), "done is the last line");
      break;
    }
    const auto audio = pilvo::decodeStrictBase64(line["audio"].get<std::string>());
    require(audio && audio->size() % 2 == 0 && line["channels"] == 1, "a line holds whole mono samples");
    carried += *audio;
  }
  // An odd trailing byte is dropped: 7 data bytes are carried as the first 6.
  require(carried == whole.data.substr(0, whole.data.size() - whole.data.size() % 2), "the lines carry every sample");
}

void transcriptionServerAnswer(std::string_view input) {
  const auto text = pilvo::transcriptText(input);
  if (!text || text->empty()) return;
  // A non-empty transcript starts and ends with a character that is not white space.
  require(!isSpace(text->front()) && !isSpace(text->back()), "the transcript is trimmed");
  require(text->size() <= input.size(), "the transcript comes from the answer");
}

void voiceServerAnswer(std::string_view input) {
  if (input.empty()) return;
  // The parity of the next byte picks the WAV reader, whose own next byte then gives the split, or
  // the JSON reader.
  if (static_cast<unsigned char>(input.front()) % 2 == 0) {
    speechServerWav(input.substr(1));
  } else {
    transcriptionServerAnswer(input.substr(1));
  }
}

void checkReading(std::string_view text) {
  const auto result = pilvo::readReceiptText(text);
  const bool receipt = result["documentType"] == "receipt";
  require(receipt || result["documentType"] == "document", "a reading is a receipt or a document");
  // 9007199254740991 is 2^53−1, the largest integer a JavaScript number holds exactly.
  require(!receipt || (result["amountIdr"].is_number_integer() && result["amountIdr"].get<std::int64_t>() > 0 &&
                       result["amountIdr"].get<std::int64_t>() <= 9007199254740991),
          "a receipt's total is a positive safe integer");
  if (result.contains("date")) {
    // A date read back through firstDateIn must come out unchanged.
    require(pilvo::firstDateIn(result["date"].get<std::string>()) == result["date"].get<std::string>(),
            "a date is a real calendar day, read back as itself");
  }
  require(result["text"].get<std::string>().size() <= 40000, "the text is cut to the page's limit");
  require(result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size() > 0, "a reading writes out");
}

void documentRequest(std::string_view input) {
  // The same bytes are read both as receipt text and as a document request.
  checkReading(input);
  try {
    const auto request = pilvo::parseDocumentRequest(input);
    pilvo::DocumentKind kind;
    require(request.bytes.size() <= pilvo::kMaxDocumentBytes, "an accepted file is within the limit");
    // Sniffing an accepted file must give back the kind the request was accepted as.
    require(pilvo::sniffDocumentKind(request.bytes, kind) && kind == request.kind, "an accepted file is its kind");
  } catch (const pilvo::ApiInputError& error) {
    require(error.status() == 400 || error.status() == 413 || error.status() == 415, "a refusal is 400, 413 or 415");
  }
}

// An image or PDF as the worker reads it: whatever the bytes, a text or a
// reported failure, never a crash or a hang.
void documentFile(std::string_view input) {
  pilvo::DocumentKind kind;
  // Only bytes that sniff as a known kind are decoded.
  if (!pilvo::sniffDocumentKind(input, kind)) return;
  try {
    // Each decode has a 5-second limit; RecognitionError is an allowed outcome, and any other
    // exception escapes and crashes the run.
    checkReading(pilvo::recognizeDocument(input, kind, std::chrono::seconds(5)));
  } catch (const pilvo::RecognitionError&) {
  }
}

using Reader = void (*)(std::string_view);
struct Target {
  const char* name;
  Reader read;
};
// Corpus files begin with the digit of their reader: "0" is 48, 48 % 8 == 0.
const Target kTargets[] = {{"request-path", requestPath},
                           {"version-tag", versionTag},
                           {"chat-request", chatRequest},
                           {"speech-request", speechRequest},
                           {"transcription-request", transcriptionRequest},
                           {"voice-server-answer", voiceServerAnswer},
                           {"document-request", documentRequest},
                           {"document-file", documentFile}};
// The selector's modulus, 8 targets, so adding a reader changes which corpus files pick which
// target.
constexpr std::size_t kTargetCount = sizeof kTargets / sizeof kTargets[0];

// PILVO_FUZZ_TARGET pins one reader for a fuzzing run; the selector byte is
// then still read, so that every corpus file means the same everywhere.
const Target* pinnedTarget() {
  // Unset means the first byte chooses; a name that matches no target aborts instead of fuzzing
  // the wrong reader.
  const char* name = std::getenv("PILVO_FUZZ_TARGET");
  if (!name) return nullptr;
  for (const auto& target : kTargets) {
    if (std::strcmp(target.name, name) == 0) return &target;
  }
  std::fprintf(stderr,
               "fuzz: PILVO_FUZZ_TARGET is none of request-path, version-tag, chat-request, speech-request, "
               "transcription-request, voice-server-answer, document-request, document-file\n");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Static, so the variable is read once per process, at the first input.
  static const Target* const pinned = pinnedTarget();
  // The first byte always selects and is always dropped, so a corpus file means the same with or
  // without a pinned target.
  const auto& target = pinned ? *pinned : kTargets[data[0] % kTargetCount];
  target.read(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}
