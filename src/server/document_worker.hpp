#pragma once

#include "server/api_answers.hpp"
#include "server/cancellation.hpp"

#include <chrono>
#include <string>
#include <variant>

namespace pilvo {

extern const char* const kReadingTooLongMessage;
extern const char* const kNoReaderMessage;

// Reads one document in a worker process (`program read-document`, normally
// this program itself): the decoders and Tesseract never run inside the
// server, so a hostile file can crash, exhaust or hang only the worker. The
// worker is ended at `limit` or when `cancellation` fires. The text read, or
// the failure as the page is told it: 400 for a file the worker could not
// read (or that killed it), 503 when the reader is missing or took too long.
std::variant<std::string, RelayFailure> readInWorker(const std::string& program, const std::string& bytes,
                                                     std::chrono::milliseconds limit,
                                                     const Cancellation* cancellation);

}  // namespace pilvo
