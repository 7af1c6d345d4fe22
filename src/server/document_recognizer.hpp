#pragma once

#include "server/document_request.hpp"

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pilvo {

// Why a document could not be read, as the worker reports it to the server.
enum class RecognitionFailure {
  Unreadable,  // not a readable image or PDF (corrupt, locked, absurd size)
  NoEngine,    // Tesseract or its Indonesian data is missing
  TimedOut,    // recognition ran past its time
};

class RecognitionError : public std::runtime_error {
 public:
  explicit RecognitionError(RecognitionFailure failure)
      : std::runtime_error("document recognition failed"), failure_(failure) {}
  RecognitionFailure failure() const { return failure_; }

 private:
  RecognitionFailure failure_;
};

// The text of a receipt photo or a PDF: an image through Tesseract with the
// Indonesian data; a PDF's own text layer page by page, and the pages
// without one drawn and recognised. Throws RecognitionError. Runs in the
// document worker, never in the server itself: the decoders meet hostile
// files there.
std::string recognizeDocument(std::string_view bytes, DocumentKind kind, std::chrono::milliseconds budget);

// `pilvo read-document MILLISECONDS`: the worker the server starts for each
// reading. Reads the file from standard input (at most kMaxDocumentBytes),
// limits its own memory and processor time, stops recognising after the
// given time, and writes one JSON line to standard output: {"text": …} or
// {"failure": "unreadable" | "no-engine" | "timeout"}.
int runDocumentWorker(std::chrono::milliseconds budget);

}  // namespace pilvo
