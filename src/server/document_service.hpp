#pragma once

#include "server/api_exchange.hpp"
#include "server/api_settings.hpp"
#include "server/api_answers.hpp"

#include <chrono>
#include <memory>
#include <string>

namespace pilvo {

extern const char* const kDocumentBusyMessage;
extern const char* const kNothingReadMessage;

// What the `document` path reads with: the worker program (this program
// itself unless told otherwise), its time limit, the model that may fill in
// the result, and the places for readings at once.
struct DocumentService {
  DocumentService(std::string program, UpstreamSettings model, std::size_t maxConcurrent,
                  std::chrono::milliseconds limit)
      : program(std::move(program)),
        model(std::move(model)),
        places(std::make_shared<WorkPlaces>(maxConcurrent)),
        limit(limit) {}

  const std::string program;
  const UpstreamSettings model;
  const std::shared_ptr<WorkPlaces> places;
  const std::chrono::milliseconds limit;
};

// Answers the page's photo or PDF with the reading result (see
// receipt_rules.hpp), read in a worker and filled in by the model when one
// is given; a failure as {"message": …}.
ApiResponse answerDocument(const DocumentService& service, const ApiRequest& request);

}  // namespace pilvo
