#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pilvo {

// The 44-byte head of a WAV file holding `dataBytes` of 16-bit PCM.
std::string wavHead(std::size_t dataBytes, int rate, int channels = 1);

// Reads a 16-bit PCM WAV file as it arrives, in pieces of any size: the
// format as soon as its chunk is complete, then the bytes of the data chunk
// (not cut at sample boundaries). Chunks other than the format are skipped. A
// data length of 0 or 0xFFFFFFFF, as servers that stream write it, means
// "until the end".
class WavReader {
 public:
  struct Format {
    int rate = 0;
    int channels = 0;
  };
  using FormatSink = std::function<bool(const Format& format)>;
  using DataSink = std::function<bool(std::string_view bytes)>;

  // False when reading should stop: a sink said so, or the bytes are not a
  // 16-bit PCM WAV file (failed() then tells).
  bool feed(std::string_view bytes, const FormatSink& onFormat, const DataSink& onData);

  bool failed() const { return failed_; }
  // The data chunk has begun.
  bool inData() const { return stage_ == Stage::Data; }

 private:
  enum class Stage { Riff, ChunkHead, Format, Skip, Data };
  bool fail();
  bool readFormat(const FormatSink& onFormat);

  Stage stage_ = Stage::Riff;
  std::string pending_;  // an unfinished head (at most 12 bytes) or format chunk
  // Bytes left of the current chunk: the format's, those to skip (with the
  // pad byte that follows an odd chunk), or the data's.
  std::uint64_t chunkLeft_ = 0;
  bool formatPadded_ = false;
  bool formatSeen_ = false;
  bool dataToEnd_ = false;
  bool complete_ = false;  // the data chunk's declared length has been read
  bool failed_ = false;
};

}  // namespace pilvo
