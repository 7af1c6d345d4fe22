/*
 * Writes the head of a 16-bit PCM WAV file and reads such files as they stream in. feed is a state
 * machine over stage_. It handles the 12-byte RIFF head, then 8-byte chunk heads, each followed by
 * a format chunk gathered whole in pending_, a chunk skipped, or the data chunk handed to onData.
 * Partial heads and chunks carry across calls in pending_ and chunkLeft_, so any split of the file
 * yields the same format and data bytes.
 */
#include "server/wav.hpp"

#include <algorithm>

namespace pilvo {
namespace {

constexpr std::size_t kRiffHeadBytes = 12;   // "RIFF", size, "WAVE"
constexpr std::size_t kChunkHeadBytes = 8;   // id, size
constexpr std::uint32_t kMaxFormatBytes = 64;  // PCM 16, extensible 40
constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kExtensible = 0xFFFE;

void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t littleEndian(std::string_view bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  // Reading from the last byte down puts bytes[at] lowest; 0x10 0x00 reads as 16.
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

std::string wavHead(std::size_t dataBytes, int rate, int channels) {
  const auto blockAlign = static_cast<std::uint32_t>(channels * 2);
  std::string head = "RIFF";
  // The RIFF size counts everything after its own field: 36 head bytes plus the data; e.g. 32 000
  // data bytes give 32 036.
  putLittleEndian(head, static_cast<std::uint32_t>(36 + dataBytes), 4);
  head += "WAVEfmt ";
  putLittleEndian(head, 16, 4);
  putLittleEndian(head, kPcm, 2);
  putLittleEndian(head, static_cast<std::uint32_t>(channels), 2);
  putLittleEndian(head, static_cast<std::uint32_t>(rate), 4);
  // Byte rate is rate times block align: 16 000 Hz mono gives 16 000 × 2 = 32 000.
  putLittleEndian(head, static_cast<std::uint32_t>(rate) * blockAlign, 4);
  putLittleEndian(head, blockAlign, 2);
  putLittleEndian(head, 16, 2);
  head += "data";
  putLittleEndian(head, static_cast<std::uint32_t>(dataBytes), 4);
  return head;
}

bool WavReader::fail() {
  failed_ = true;
  return false;
}

bool WavReader::readFormat(const FormatSink& onFormat) {
  const std::string_view format = pending_;
  const auto tag = littleEndian(format, 0, 2);
  const auto channels = littleEndian(format, 2, 2);
  const auto rate = littleEndian(format, 4, 4);
  const auto bits = littleEndian(format, 14, 2);
  // An extensible format names its real one in the first two bytes of its
  // sub-format identifier.
  const bool pcm = tag == kPcm || (tag == kExtensible && format.size() >= 26 && littleEndian(format, 24, 2) == kPcm);
  // Only 16-bit PCM with at least one channel and a rate up to 384 000 Hz is accepted.
  if (!pcm || bits != 16 || channels == 0 || rate == 0 || rate > 384000) return fail();
  formatSeen_ = true;
  pending_.clear();
  return onFormat(Format{static_cast<int>(rate), static_cast<int>(channels)});
}

bool WavReader::feed(std::string_view bytes, const FormatSink& onFormat, const DataSink& onData) {
  if (failed_) return false;
  while (!bytes.empty()) {
    switch (stage_) {
      case Stage::Riff:
      case Stage::ChunkHead: {
        const auto wanted = stage_ == Stage::Riff ? kRiffHeadBytes : kChunkHeadBytes;
        // Only the bytes that complete the head are taken, so a 5-byte piece followed by a 7-byte
        // piece makes one 12-byte RIFF head.
        const auto take = std::min(wanted - pending_.size(), bytes.size());
        pending_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (pending_.size() < wanted) break;
        const std::string_view head = pending_;
        if (stage_ == Stage::Riff) {
          if (head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE") return fail();
          pending_.clear();
          stage_ = Stage::ChunkHead;
          break;
        }
        const auto id = head.substr(0, 4);
        const std::uint64_t size = littleEndian(head, 4, 4);
        // A chunk of odd size is followed by one pad byte, which is skipped with the chunk.
        const bool padded = size % 2 == 1;
        if (id == "fmt ") {
          // A second format chunk is refused, and the size limit bounds what pending_ collects.
          if (formatSeen_ || size < 16 || size > kMaxFormatBytes) return fail();
          chunkLeft_ = size;
          formatPadded_ = padded;
          stage_ = Stage::Format;
        } else if (id == "data") {
          if (!formatSeen_) return fail();
          // A size of 0 or 0xFFFFFFFF makes everything to the end of the stream data.
          dataToEnd_ = size == 0 || size == 0xFFFFFFFF;
          chunkLeft_ = size;
          stage_ = Stage::Data;
        } else {
          chunkLeft_ = size + (padded ? 1 : 0);
          stage_ = Stage::Skip;
        }
        pending_.clear();
        break;
      }
      case Stage::Format: {
        const auto take = std::min<std::size_t>(chunkLeft_ - pending_.size(), bytes.size());
        pending_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (pending_.size() < chunkLeft_) break;
        if (!readFormat(onFormat)) return false;
        // The format chunk's pad byte, if any, is skipped before the next chunk head.
        chunkLeft_ = formatPadded_ ? 1 : 0;
        stage_ = chunkLeft_ ? Stage::Skip : Stage::ChunkHead;
        break;
      }
      case Stage::Skip: {
        const auto take = std::min<std::uint64_t>(chunkLeft_, bytes.size());
        bytes.remove_prefix(static_cast<std::size_t>(take));
        chunkLeft_ -= take;
        if (chunkLeft_ == 0) stage_ = Stage::ChunkHead;
        break;
      }
      case Stage::Data: {
        // Once the declared length is read, later bytes are ignored and feed keeps returning true.
        if (complete_) return true;  // anything after the data is not ours
        const auto take =
            dataToEnd_ ? bytes.size() : static_cast<std::size_t>(std::min<std::uint64_t>(chunkLeft_, bytes.size()));
        if (!dataToEnd_) chunkLeft_ -= take;
        const auto piece = bytes.substr(0, take);
        bytes.remove_prefix(take);
        complete_ = !dataToEnd_ && chunkLeft_ == 0;
        if (!piece.empty() && !onData(piece)) return false;
        if (complete_) return true;
        break;
      }
    }
  }
  return true;
}

}  // namespace pilvo
