#pragma once

#include "fake_upstream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace pilvo::testing {

// Compares audio without printing it: the sizes and where they first differ.
inline ::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const auto shorter = std::min(actual.size(), expected.size());
  const auto differs = std::mismatch(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(shorter),
                                     expected.begin())
                           .first -
                       actual.begin();
  return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected; the first difference is at byte " << differs;
}

// 16-bit little-endian samples of a known shape: sample i is (i * 37) mod
// 2000 - 1000, scaled by `scale`.
inline std::string knownSamples(std::size_t count, int scale = 1) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) {
    const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(((i * 37) % 2000) * scale - 1000 * scale));
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>(value >> 8));
  }
  return bytes;
}

inline std::string littleEndian(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

// A WAV file written out by hand, as servers write them: optionally with
// another chunk before the data, a data length left open (0xFFFFFFFF) or
// another sample format.
struct HandWav {
  int rate = 24000;
  int channels = 1;
  int bits = 16;
  int formatTag = 1;  // 1 PCM, 3 float
  std::string extraChunk;  // a whole chunk, head included
  bool openLength = false;

  std::string file(const std::string& data) const {
    const auto blockAlign = static_cast<std::uint32_t>(channels * bits / 8);
    std::string format = littleEndian(static_cast<std::uint32_t>(formatTag), 2) +
                         littleEndian(static_cast<std::uint32_t>(channels), 2) +
                         littleEndian(static_cast<std::uint32_t>(rate), 4) +
                         littleEndian(static_cast<std::uint32_t>(rate) * blockAlign, 4) + littleEndian(blockAlign, 2) +
                         littleEndian(static_cast<std::uint32_t>(bits), 2);
    const auto dataLength = openLength ? 0xFFFFFFFFu : static_cast<std::uint32_t>(data.size());
    std::string body = "WAVEfmt " + littleEndian(16, 4) + format + extraChunk + "data" + littleEndian(dataLength, 4) + data;
    return "RIFF" + littleEndian(openLength ? 0xFFFFFFFFu : static_cast<std::uint32_t>(body.size()), 4) + body;
  }
};

// Cuts bytes into pieces of the given sizes (the last piece takes the rest),
// so that a reader meets heads and samples split anywhere.
inline std::vector<std::string> piecesOf(const std::string& bytes, std::vector<std::size_t> sizes) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  for (const auto size : sizes) {
    if (at >= bytes.size()) break;
    pieces.push_back(bytes.substr(at, size));
    at += size;
  }
  if (at < bytes.size()) pieces.push_back(bytes.substr(at));
  return pieces;
}

// OpenAI-compatible speech and transcription servers on loopback. Each path
// prefix plays one behaviour; the address to use is origin() + path.
// Speech (kSpeechEndpoint):
//   /wav       kSpeechSamples at 24 000 Hz with a LIST chunk before the data,
//              sent in pieces that split heads and samples
//   /stereo    the same samples twice over, left and right 2 apart, 22 050 Hz
//   /open      a data length left open, 16 000 Hz, as streaming servers send
//   /mp3       an MP3 file (audio/mpeg)
//   /narrow    8 000 Hz; /float 32-bit float samples
//   /json      a JSON error with status 200; /empty no body at all
//   /fail      500 with a body that quotes the key; /unauthorized 401
//   /cut       the head and some samples, then the connection drops
//   /hang      never answers until released
// Transcription (kTranscriptionEndpoint):
//   /ok        {"text": "  Halo Pilvo, jadwal besok apa?\n"} and more fields
//   /fail      500 with a body that quotes the key; /busy 503
//   /html      a web page; /hang as above
class FakeVoiceServers final : public FakeUpstream {
 public:
  static constexpr const char* kSpeechEndpoint = "/v1/audio/speech";
  static constexpr const char* kTranscriptionEndpoint = "/v1/audio/transcriptions";
  static constexpr std::size_t kSpeechSamples = 6000;
  static constexpr const char* kTranscript = "Halo Pilvo, jadwal besok apa?";

  FakeVoiceServers() {
    const auto speech = [this](const std::string& behaviour, auto answer) {
      server_.Post("/" + behaviour + kSpeechEndpoint,
                   [this, answer](const httplib::Request& request, httplib::Response& response) {
                     record(request);
                     answer(response);
                   });
    };
    const auto samples = knownSamples(kSpeechSamples);
    speech("wav", [samples](httplib::Response& response) {
      HandWav wav;
      wav.extraChunk = "LIST" + littleEndian(5, 4) + "INFOx" + std::string(1, '\0');  // odd: one pad byte
      streamPieces(response, "audio/wav", piecesOf(wav.file(samples), {3, 9, 1, 40, 7, 1001, 2, 4096}));
    });
    speech("stereo", [samples](httplib::Response& response) {
      HandWav wav;
      wav.rate = 22050;
      wav.channels = 2;
      std::string frames;
      for (std::size_t i = 0; i < samples.size(); i += 2) {
        const auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(samples[i]) |
                                                      (static_cast<unsigned char>(samples[i + 1]) << 8));
        frames += littleEndian(static_cast<std::uint16_t>(sample - 1), 2);
        frames += littleEndian(static_cast<std::uint16_t>(sample + 1), 2);
      }
      streamPieces(response, "audio/wav", piecesOf(wav.file(frames), {50, 3, 333}));
    });
    speech("open", [samples](httplib::Response& response) {
      HandWav wav;
      wav.rate = 16000;
      wav.openLength = true;
      streamPieces(response, "audio/x-wav", piecesOf(wav.file(samples), {44, 1000, 1000}));
    });
    speech("mp3", [](httplib::Response& response) { response.set_content("ID3\x04mp3-bytes", "audio/mpeg"); });
    speech("narrow", [samples](httplib::Response& response) {
      HandWav wav;
      wav.rate = 8000;
      response.set_content(wav.file(samples), "audio/wav");
    });
    speech("float", [samples](httplib::Response& response) {
      HandWav wav;
      wav.bits = 32;
      wav.formatTag = 3;
      response.set_content(wav.file(samples + samples), "audio/wav");
    });
    speech("json", [](httplib::Response& response) {
      response.set_content(R"({"error":"unknown voice"})", "application/json");
    });
    speech("empty", [](httplib::Response& response) { response.set_content("", "audio/wav"); });
    speech("fail", [](httplib::Response& response) {
      response.status = 500;
      response.set_content(R"({"error":{"message":"Incorrect API key sk-rahasia-123"}})", "application/json");
    });
    speech("unauthorized", [](httplib::Response& response) { response.status = 401; });
    speech("cut", [samples](httplib::Response& response) {
      const auto file = HandWav{}.file(samples);
      response.set_chunked_content_provider("audio/wav", [file](std::size_t, httplib::DataSink& sink) {
        sink.write(file.data(), 44 + 8000);  // a sixth of a second
        return false;  // drops the connection without the closing chunk
      });
    });
    speech("hang", [this](httplib::Response& response) {
      hang();
      response.status = 503;
    });

    const auto transcription = [this](const std::string& behaviour, auto answer) {
      server_.Post("/" + behaviour + kTranscriptionEndpoint,
                   [this, answer](const httplib::Request& request, httplib::Response& response) {
                     record(request);
                     answer(response);
                   });
    };
    transcription("ok", [](httplib::Response& response) {
      response.set_content(R"({"text":"  Halo Pilvo, jadwal besok apa?\n","language":"id","duration":1.5})",
                           "application/json");
    });
    transcription("fail", [](httplib::Response& response) {
      response.status = 500;
      response.set_content(R"({"error":"bad key sk-rahasia-123"})", "application/json");
    });
    transcription("busy", [](httplib::Response& response) { response.status = 503; });
    transcription("html", [](httplib::Response& response) {
      response.set_content("<!doctype html><p>Bukan API</p>", "text/html");
    });
    transcription("hang", [this](httplib::Response& response) {
      hang();
      response.status = 503;
    });
    start();
  }
};

}  // namespace pilvo::testing
