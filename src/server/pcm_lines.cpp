/*
 * Gathers streamed PCM bytes for one rate in pending_ and turns them into JSON lines through
 * flush, which write calls whenever enough audio has built up or the rate changes. finish flushes
 * the rest and then adds the closing line.
 */
#include "server/pcm_lines.hpp"

#include "core/digest.hpp"
#include "server/api_answers.hpp"

#include <algorithm>
#include <iterator>

namespace pilvo {
namespace {

constexpr int kStreamRates[] = {16000, 22050, 24000, 44100, 48000};

// Two bytes per 16-bit sample: at 24000 Hz one tenth of a second is 4800 bytes and five tenths are
// 24000 bytes.
std::size_t bytesFor(int rate, int tenthsOfASecond) {
  return static_cast<std::size_t>(rate) * 2 * static_cast<std::size_t>(tenthsOfASecond) / 10;
}

}  // namespace

bool isStreamRate(int rate) {
  return std::find(std::begin(kStreamRates), std::end(kStreamRates), rate) != std::end(kStreamRates);
}

bool PcmLines::write(std::string_view samples, int rate) {
  // On the first call rate_ is 0 and pending_ is empty, so this flush writes nothing and succeeds.
  if (rate != rate_ && !flush()) return false;
  rate_ = rate;
  audioBytes_ += samples.size();
  pending_.append(samples);
  const auto lineBytes = bytesFor(rate_, wroteLine_ ? 5 : 1);
  return pending_.size() < lineBytes || flush();
}

bool PcmLines::flush() {
  // A line holds whole samples; an odd byte waits for its partner.
  const auto whole = pending_.size() - pending_.size() % 2;
  if (whole == 0) return true;
  const auto line = compactJson({{"audio", base64Encode(std::string_view(pending_).substr(0, whole))},
                                 {"rate", rate_},
                                 {"channels", 1}}) +
                    "\n";
  pending_.erase(0, whole);
  wroteLine_ = true;
  return writer_.write(line);
}

bool PcmLines::finish() { return flush() && writeJsonLine(writer_, {{"done", true}}); }

}  // namespace pilvo
