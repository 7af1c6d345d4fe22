#pragma once

#include "server/api_exchange.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace pilvo {

// Takes 16-bit little-endian mono samples at `rate` as they are made; false
// when the listener has gone.
using SampleSink = std::function<bool(std::string_view samples, int rate)>;

// The sample rates the page plays from a stream.
bool isStreamRate(int rate);

// The page refuses a stream with more audio than this in total.
constexpr std::size_t kMaxStreamAudioBytes = 18'000'000;

// Writes 16-bit little-endian mono samples as the page's speech stream: lines
// of {"audio": base64, "rate": r, "channels": 1}, then {"done": true}. The
// first line goes out after a tenth of a second of audio, so that playback
// starts early; later lines carry half a second each (far below the page's
// line limit).
class PcmLines {
 public:
  explicit PcmLines(BodyWriter& writer) : writer_(writer) {}

  // Takes samples at `rate` (one of isStreamRate's); a change of rate first
  // writes what was gathered at the old one. False once the reader has gone.
  bool write(std::string_view samples, int rate);
  // Writes what is left and the closing line.
  bool finish();

  std::size_t audioBytes() const { return audioBytes_; }

 private:
  bool flush();

  BodyWriter& writer_;
  std::string pending_;
  int rate_ = 0;
  bool wroteLine_ = false;
  std::size_t audioBytes_ = 0;
};

}  // namespace pilvo
