// Indonesian speech made on this machine by eSpeak NG, on its own thread.
// The engine varies its voice a little on purpose, so no two speeches are the
// same sample for sample: tests compare length and pitch.
#include "server/speech_synthesizer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

namespace pilvo {
namespace {

// A part of a reply as the page splits them: about 140 characters.
const std::string kPart =
    "Halo, aku Pilvo. Besok jam 10 ada rapat tim di kantor, lalu jam 2 siang belanja bulanan. Pengeluaran bulan ini "
    "Rp 1.250.000.";
const std::string kShort = "Ya, ada yang bisa dibantu?";

// Collects what synthesizeSpeech hands to its callback: samples rebuilt from little-endian byte
// pairs, the rates as they changed, the number of calls, whether any call brought an odd byte
// count, and the returned failure.
struct Spoken {
  std::vector<std::int16_t> samples;
  // A rate is recorded only when it differs from the previous one, so a steady stream yields a
  // single entry.
  std::vector<int> rates;
  std::size_t pieces = 0;
  bool oddPiece = false;
  std::optional<RelayFailure> failure;

  // Length in seconds at the first rate, e.g. 44100 samples at 22050 Hz give 2.0 s. rates.at(0)
  // throws if no piece ever arrived.
  double seconds() const { return static_cast<double>(samples.size()) / rates.at(0); }

  // The median pitch of the voiced stretches (40 ms frames), by
  // autocorrelation between 60 and 400 Hz.
  double pitch() const {
    // 882 samples is 40 ms at 22050 Hz, the rate the tests expect from the engine.
    const std::size_t frame = 882;
    std::vector<double> pitches;
    for (std::size_t start = 0; start + frame < samples.size(); start += frame) {
      double energy = 0;
      for (std::size_t i = 0; i < frame; ++i) energy += double(samples[start + i]) * samples[start + i];
      // A mean square below 1e6, i.e. an RMS under 1000, skips the frame.
      if (energy / frame < 1e6) continue;  // silence or a soft consonant
      std::size_t bestLag = 0;
      double best = 0;
      // Lags from 55 to 367 samples span 400 Hz down to about 60 Hz at 22050 Hz. The lag with the
      // largest correlation gives the pitch, e.g. lag 147 gives 150 Hz.
      for (std::size_t lag = 22050 / 400; lag <= 22050 / 60; ++lag) {
        double correlation = 0;
        for (std::size_t i = 0; i + lag < frame; ++i) correlation += double(samples[start + i]) * samples[start + i + lag];
        if (correlation > best) best = correlation, bestLag = lag;
      }
      if (bestLag) pitches.push_back(22050.0 / bestLag);
    }
    if (pitches.empty()) return 0;
    // nth_element places the middle value without a full sort. For an even count it takes the
    // upper of the two middle values.
    std::nth_element(pitches.begin(), pitches.begin() + pitches.size() / 2, pitches.end());
    return pitches[pitches.size() / 2];
  }
};

Spoken speak(const std::string& text, SpeechVoice voice,
             const Cancellation& cancellation = Cancellation()) {
  Spoken spoken;
  spoken.failure = synthesizeSpeech(
      text, voice,
      [&spoken](std::string_view bytes, int rate) {
        // The loop below drops a trailing odd byte, so oddPiece records that one was seen.
        spoken.oddPiece = spoken.oddPiece || bytes.size() % 2 != 0;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
          // Bytes are cast to unsigned char before combining, so a byte with its top bit set does
          // not spread sign bits. The low byte comes first.
          spoken.samples.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        }
        ++spoken.pieces;
        if (spoken.rates.empty() || spoken.rates.back() != rate) spoken.rates.push_back(rate);
        // Returning true lets synthesis go on; the third test returns false to stand for a
        // listener that has left.
        return true;
      },
      cancellation);
  return spoken;
}

TEST(SpeechSynthesizer, SpeaksAPartInTwoVoicesOfClearlyDifferentPitch) {
  const auto warm = speak(kPart, SpeechVoice::Warm);
  const auto bright = speak(kPart, SpeechVoice::Bright);
  const auto warmAgain = speak(kPart, SpeechVoice::Warm);
  for (const auto* spoken : {&warm, &bright, &warmAgain}) {
    ASSERT_FALSE(spoken->failure) << spoken->failure->message;
    EXPECT_EQ(spoken->rates, std::vector<int>{22050});
    EXPECT_FALSE(spoken->oddPiece) << "whole 16-bit samples";
    EXPECT_GT(spoken->pieces, 10u) << "samples are handed on as they are made, not all at the end";
    // Some 20 words of Indonesian at speaking pace.
    EXPECT_GT(spoken->seconds(), 4.0);
    EXPECT_LT(spoken->seconds(), 20.0);
  }
  EXPECT_GT(bright.pitch(), 1.5 * warm.pitch()) << "warm " << warm.pitch() << " Hz, bright " << bright.pitch() << " Hz";
  EXPECT_LT(bright.seconds(), warm.seconds()) << "the bright voice is also quicker";
  // Speaking Warm again after Bright shows the voice choice of one call does not carry into the
  // next.
  EXPECT_NEAR(warmAgain.pitch(), warm.pitch(), 0.1 * warm.pitch()) << "switching back restores the voice";
  EXPECT_NEAR(warmAgain.seconds(), warm.seconds(), 0.05 * warm.seconds());
}

TEST(SpeechSynthesizer, KeepsTheSpeechesOfRequestsAtTheSameTimeApart) {
  const auto part = speak(kPart, SpeechVoice::Bright);
  const auto answer = speak(kShort, SpeechVoice::Warm);
  std::vector<std::future<Spoken>> together;
  for (int i = 0; i < 4; ++i) {
    // Four requests run at once on separate threads, alternating text and voice. Each result is
    // compared with the same request spoken alone beforehand.
    together.push_back(std::async(std::launch::async, [i] {
      return i % 2 ? speak(kShort, SpeechVoice::Warm) : speak(kPart, SpeechVoice::Bright);
    }));
  }
  for (int i = 0; i < 4; ++i) {
    const auto spoken = together[static_cast<std::size_t>(i)].get();
    const auto& alone = i % 2 ? answer : part;
    ASSERT_FALSE(spoken.failure);
    // Samples of another request would change the length by seconds, its
    // voice the pitch by half.
    EXPECT_NEAR(spoken.seconds(), alone.seconds(), 0.05 * alone.seconds()) << i;
    EXPECT_NEAR(spoken.pitch(), alone.pitch(), 0.1 * alone.pitch()) << i;
  }
}

TEST(SpeechSynthesizer, StopsForAListenerThatHasGoneAndSpeaksOnForTheNext) {
  std::size_t taken = 0;
  const auto left = synthesizeSpeech(
      kPart, SpeechVoice::Warm, [&taken](std::string_view, int) { return ++taken < 2; }, Cancellation());
  ASSERT_TRUE(left);
  EXPECT_EQ(left->status, kRequesterGone);
  EXPECT_EQ(taken, 2u);

  Cancellation cancelled;
  cancelled.cancel();
  // A cancellation set before the call ends synthesis before any piece is delivered.
  const auto gone = speak(kPart, SpeechVoice::Warm, cancelled);
  ASSERT_TRUE(gone.failure);
  EXPECT_EQ(gone.failure->status, kRequesterGone);
  EXPECT_EQ(gone.pieces, 0u);

  // A normal request right after both stops must still produce speech, so an abandoned run leaves
  // the engine usable.
  const auto next = speak(kShort, SpeechVoice::Warm);
  EXPECT_FALSE(next.failure);
  EXPECT_GT(next.seconds(), 1.0);
}

}  // namespace
}  // namespace pilvo
