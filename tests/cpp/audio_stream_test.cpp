// The audio formats of the speech paths: WAV heads written and read, and the
// page's stream of PCM lines.
#include "core/strict_base64.hpp"
#include "fake_voice_servers.hpp"
#include "server/pcm_lines.hpp"
#include "server/wav.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace pilvo {
namespace {

using nlohmann::json;
using testing::HandWav;
using testing::knownSamples;
using testing::littleEndian;
using testing::piecesOf;

// What a reader made of a file fed in the given pieces.
struct Read {
  // Set only when the reader's format callback fires; it stays empty when the head is refused or
  // never completes.
  std::optional<WavReader::Format> format;
  std::string data;
  // Holds the result of the last feed call and starts true, so an empty list of pieces reads as
  // accepted.
  bool accepted = true;
  bool failed = false;
};

// Feeds the pieces in order to one WavReader, so its parsing state carries across piece
// boundaries. The format callback records the format and the data callback appends sample bytes;
// both return true, so only the reader itself can refuse. failed() is read once, after feeding
// stops.
Read readWav(const std::vector<std::string>& pieces) {
  WavReader reader;
  Read read;
  for (const auto& piece : pieces) {
    read.accepted = reader.feed(
        piece,
        [&read](const WavReader::Format& format) {
          read.format = format;
          return true;
        },
        [&read](std::string_view bytes) {
          read.data.append(bytes);
          return true;
        });
    // After a refusal no later piece is fed, as a caller that abandons the stream would do.
    if (!read.accepted) break;
  }
  read.failed = reader.failed();
  return read;
}

// One-byte pieces split every field of the head across calls; the four bytes of a chunk length,
// for example, arrive in four separate feeds.
std::vector<std::string> byteByByte(const std::string& bytes) {
  std::vector<std::string> pieces;
  for (const char c : bytes) pieces.emplace_back(1, c);
  return pieces;
}

TEST(Wav, TheHeadItWritesDescribesTheSamplesThatFollow) {
  const auto samples = knownSamples(1001);
  // A canonical head is 44 bytes: 12 for the RIFF header, 8 + 16 for the format chunk and 8 for
  // the data chunk header. knownSamples(1001) supplies 2002 bytes of 16-bit samples.
  const auto head = wavHead(samples.size(), 22050);
  ASSERT_EQ(head.size(), 44u);
  HandWav canonical;
  canonical.rate = 22050;
  EXPECT_EQ(head, canonical.file(samples).substr(0, 44)) << "the canonical 16-bit mono PCM head";
  // Round trip: the written head followed by the samples must parse back to the rate and channel
  // count it was given.
  const auto read = readWav({head + samples});
  ASSERT_TRUE(read.format);
  EXPECT_EQ(read.format->rate, 22050);
  EXPECT_EQ(read.format->channels, 1);
  EXPECT_TRUE(testing::sameBytes(read.data, samples));
}

TEST(Wav, ReadsFilesAsServersSendThemInPiecesOfAnySize) {
  const auto samples = knownSamples(700);
  HandWav listed;
  // A LIST chunk that declares 3 bytes. Chunks are padded to an even length, so the reader must
  // skip 4 + 4 + 3 + 1 = 12 bytes to reach the data chunk.
  listed.extraChunk = "LIST" + littleEndian(3, 4) + "abc" + std::string(1, '\0');  // odd length, pad byte
  HandWav open;
  open.rate = 48000;
  open.channels = 2;
  // The data chunk's length is left open, so the reader has to take every remaining byte as
  // samples.
  open.openLength = true;
  HandWav extensible;
  extensible.formatTag = 0xFFFE;
  const struct {
    const char* what;
    std::string file;
    int rate;
    int channels;
    std::string data;
  } cases[] = {
      {"plain", HandWav{}.file(samples), 24000, 1, samples},
      {"a chunk before the data", listed.file(samples), 24000, 1, samples},
      {"a data length left open", open.file(samples), 48000, 2, samples},
      {"bytes after the data chunk", HandWav{}.file(samples) + "LIST" + littleEndian(4, 4) + "tail", 24000, 1,
       samples},
  };
  // Each case is read whole, byte by byte and in uneven cuts, and must give the same format and
  // samples every time. In the last case the LIST chunk after the data must not show up as
  // samples.
  for (const auto& [what, file, rate, channels, data] : cases) {
    for (const auto& pieces : {std::vector<std::string>{file}, byteByByte(file), piecesOf(file, {5, 11, 2, 30})}) {
      const auto read = readWav(pieces);
      ASSERT_TRUE(read.format) << what;
      EXPECT_EQ(read.format->rate, rate) << what;
      EXPECT_EQ(read.format->channels, channels) << what;
      EXPECT_TRUE(testing::sameBytes(read.data, data)) << what << ", " << pieces.size() << " pieces";
      EXPECT_FALSE(read.failed) << what;
    }
  }
  // An extensible format chunk is longer than 16 bytes; its real format
  // comes from the sub-format, which this plain 16-byte chunk lacks.
  EXPECT_TRUE(readWav({extensible.file(samples)}).failed);
}

TEST(Wav, RefusesWhatIsNot16BitPcm) {
  const auto samples = knownSamples(10);
  HandWav floating;
  floating.formatTag = 3;
  floating.bits = 32;
  HandWav eightBit;
  eightBit.bits = 8;
  const auto plain = HandWav{}.file(samples);
  // "Two format chunks" copies bytes 12 to 35 of the plain file, the format chunk with its header,
  // in a second time before the data. The oversized format chunk declares 4096 bytes and has no
  // body, so it must be refused from the length alone.
  const std::pair<const char*, std::string> cases[] = {
      {"not RIFF", "RIFX" + plain.substr(4)},
      {"not WAVE", plain.substr(0, 8) + "AVI " + plain.substr(12)},
      {"float samples", floating.file(samples)},
      {"8-bit samples", eightBit.file(samples)},
      {"data before the format", "RIFF" + littleEndian(100, 4) + "WAVEdata" + littleEndian(20, 4) + samples},
      {"an oversized format chunk", "RIFF" + littleEndian(100, 4) + "WAVEfmt " + littleEndian(4096, 4)},
      {"two format chunks", plain.substr(0, 36) + plain.substr(12, 24) + plain.substr(36)},
      {"a web page", "<!doctype html><p>Bukan audio</p>"},
  };
  for (const auto& [what, file] : cases) {
    // Fed byte by byte, each file must end with failed set, feed returning false and no bytes
    // passed to the data callback.
    const auto read = readWav(byteByByte(file));
    EXPECT_TRUE(read.failed) << what;
    EXPECT_FALSE(read.accepted) << what;
    EXPECT_EQ(read.data, "") << what;
  }
}

// Collects everything a PcmLines writes. open is what write reports back, so a test can play a
// reader that has gone away.
class RecordingWriter final : public BodyWriter {
 public:
  bool write(std::string_view bytes) override {
    written += bytes;
    // Appends before reporting, so bytes are recorded even when open is false.
    return open;
  }
  // Splits the body at each newline and parses each piece as JSON; every line written is expected
  // to end with a newline.
  std::vector<json> lines() const {
    std::vector<json> parsed;
    std::size_t start = 0;
    while (start < written.size()) {
      const auto end = written.find('\n', start);
      parsed.push_back(json::parse(written.substr(start, end - start)));
      start = end + 1;
    }
    return parsed;
  }
  std::string written;
  bool open = true;
};

TEST(PcmLines, StartsWithATenthOfASecondThenHalfSecondsOfWholeSamples) {
  RecordingWriter writer;
  PcmLines lines(writer);
  // 44100 samples are 88200 bytes, which the forty 2205-byte pieces below cover exactly. A piece
  // of 2205 bytes is 1102.5 samples, so every cut falls inside a sample.
  const auto samples = knownSamples(22050 * 2);  // two seconds
  // Pieces as the engine makes them: 50 ms, here split at odd bytes.
  for (const auto& piece : piecesOf(samples, std::vector<std::size_t>(40, 2205))) {
    ASSERT_TRUE(lines.write(piece, 22050));
  }
  ASSERT_TRUE(lines.finish());
  const auto written = writer.lines();
  ASSERT_GE(written.size(), 3u);
  EXPECT_EQ(written.back(), (json{{"done", true}}));
  std::string joined;
  std::vector<std::size_t> sizes;
  // Every line but the last carries rate, channels and base64 audio; the last one is the done
  // marker checked above.
  for (std::size_t i = 0; i + 1 < written.size(); ++i) {
    EXPECT_EQ(written[i]["rate"], 22050);
    EXPECT_EQ(written[i]["channels"], 1);
    const auto audio = decodeStrictBase64(written[i]["audio"].get<std::string>());
    ASSERT_TRUE(audio) << "canonical base64";
    EXPECT_EQ(audio->size() % 2, 0u) << "whole samples only";
    sizes.push_back(audio->size());
    joined += *audio;
  }
  EXPECT_TRUE(testing::sameBytes(joined, samples));
  // At 22050 Hz a tenth of a second is 2205 samples, or 4410 bytes. The first line goes out once
  // that much has gathered, so it holds less than one extra 2205-byte piece on top.
  EXPECT_GE(sizes.front(), 4410u);
  EXPECT_LT(sizes.front(), 4410u + 2205u) << "the first line goes out after a tenth of a second";
  // Only the middle lines are checked: half a second is 22050 bytes, and the final audio line may
  // be shorter because it holds what was left at finish.
  for (std::size_t i = 1; i + 1 < sizes.size(); ++i) {
    EXPECT_GE(sizes[i], 22050u);
    EXPECT_LT(sizes[i], 22050u + 2205u) << "later lines carry half a second";
  }
}

TEST(PcmLines, WritesWhatWasGatheredBeforeTheRateChangesAndStopsForAGoneReader) {
  RecordingWriter writer;
  PcmLines lines(writer);
  // 100 samples at 16000 Hz, then 100 at 24000 Hz. The rate change sends the first 200 bytes as
  // their own line and finish sends the second, so there are two audio lines plus done, and
  // audioBytes counts 2 × 200 = 400.
  ASSERT_TRUE(lines.write(knownSamples(100), 16000));
  ASSERT_TRUE(lines.write(knownSamples(100), 24000));
  ASSERT_TRUE(lines.finish());
  const auto written = writer.lines();
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0]["rate"], 16000);
  EXPECT_EQ(written[1]["rate"], 24000);
  EXPECT_EQ(lines.audioBytes(), 400u);

  RecordingWriter gone;
  gone.open = false;
  PcmLines unread(gone);
  // 22050 samples are 44100 bytes, well past the 4410-byte first threshold, so the write must send
  // a line and meets the closed reader.
  EXPECT_FALSE(unread.write(knownSamples(22050), 22050));
}

TEST(PcmLines, AcceptsOnlyTheRatesThePagePlays) {
  // Only these five rates pass; 0, 8000, 11025, 32000 and 96000 are refused.
  for (const int rate : {16000, 22050, 24000, 44100, 48000}) EXPECT_TRUE(isStreamRate(rate)) << rate;
  for (const int rate : {0, 8000, 11025, 32000, 96000}) EXPECT_FALSE(isStreamRate(rate)) << rate;
}

}  // namespace
}  // namespace pilvo
