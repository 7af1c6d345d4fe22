#include "server/speech_synthesizer.hpp"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace pilvo {

const char* const kLocalVoiceProvider = "eSpeak NG";

namespace {

constexpr const char* kEngineMissing =
    "Suara lokal belum tersedia: eSpeak NG tidak dapat dimuat. Pasang paket espeak-ng-data, lalu jalankan ulang "
    "Pilvo.";
constexpr const char* kSpeechFailed = "Suara lokal gagal dibuat. Coba lagi.";

// Sound reaches the listener in buffers of this many milliseconds.
constexpr int kBufferMilliseconds = 50;

// The two voices: eSpeak NG's Indonesian with a voice variant, speed (words
// per minute), pitch and pitch range (0–100) of its own.
struct VoiceSetting {
  const char* name;
  int rate;
  int pitch;
  int range;
};
constexpr VoiceSetting kWarm{"id+m3", 160, 45, 50};     // lower and calmer
constexpr VoiceSetting kBright{"id+f3", 175, 60, 70};   // higher and livelier

const VoiceSetting& settingFor(SpeechVoice voice) { return voice == SpeechVoice::Bright ? kBright : kWarm; }

// Control characters would reach the engine as text it was never meant to
// read; they are pauses to a listener.
std::string speakable(std::string_view text) {
  std::string clean(text);
  for (auto& c : clean) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return clean;
}

// One speech: its text and voice, and the samples made for it.
struct Job {
  Job(std::string text, SpeechVoice voice) : text(std::move(text)), voice(voice) {}

  const std::string text;
  const SpeechVoice voice;
  std::atomic<bool> abandoned{false};

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> pieces;  // made and not yet handed on
  int rate = 0;
  bool finished = false;
  std::optional<RelayFailure> failure;

  void add(const short* samples, int count) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
      const auto sample = static_cast<std::uint16_t>(samples[i]);
      bytes.push_back(static_cast<char>(sample & 0xFF));
      bytes.push_back(static_cast<char>(sample >> 8));
    }
    std::lock_guard lock(mutex);
    pieces.push_back(std::move(bytes));
    changed.notify_all();
  }
  void finish(std::optional<RelayFailure> outcome) {
    std::lock_guard lock(mutex);
    failure = std::move(outcome);
    finished = true;
    changed.notify_all();
  }
  void abandon() {
    std::lock_guard lock(mutex);
    abandoned = true;
    changed.notify_all();
  }
};

// The engine, loaded on the engine thread and used only there. It is never
// unloaded: libespeak-ng 1.51's espeak_ng_Terminate can wait forever on the
// engine's own internal threads, so the process keeps it to the end.
class Engine {
 public:
  Engine() {
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    auto status = espeak_ng_Initialize(&context);
    if (status == ENS_OK) status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, kBufferMilliseconds, nullptr);
    if (status != ENS_OK) {
      // Where the engine looked for its data: for whoever installs it.
      std::fputs("pilvo: eSpeak NG: ", stderr);
      espeak_ng_PrintStatusCodeMessage(status, stderr, context);
      espeak_ng_ClearErrorContext(&context);
      return;
    }
    espeak_SetSynthCallback(&Engine::hear);
    rate_ = espeak_ng_GetSampleRate();
    ready_ = true;
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  std::optional<RelayFailure> speak(Job& job) {
    if (!ready_) return RelayFailure{503, kEngineMissing};
    if (voice_ != &settingFor(job.voice)) {
      const auto& setting = settingFor(job.voice);
      if (espeak_ng_SetVoiceByName(setting.name) != ENS_OK) return RelayFailure{503, kEngineMissing};
      espeak_ng_SetParameter(espeakRATE, setting.rate, 0);
      espeak_ng_SetParameter(espeakPITCH, setting.pitch, 0);
      espeak_ng_SetParameter(espeakRANGE, setting.range, 0);
      voice_ = &setting;
    }
    {
      std::lock_guard lock(job.mutex);
      job.rate = rate_;
    }
    const auto status = espeak_ng_Synthesize(job.text.c_str(), job.text.size() + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8, nullptr, &job);
    if (job.abandoned) return RelayFailure{kRequesterGone, ""};
    if (status != ENS_OK) return RelayFailure{500, kSpeechFailed};
    return std::nullopt;
  }

 private:
  // Each buffer the engine makes; returning 1 stops it.
  static int hear(short* samples, int count, espeak_EVENT* events) {
    auto* job = events ? static_cast<Job*>(events->user_data) : nullptr;
    if (!job || job->abandoned) return 1;
    if (samples && count > 0) job->add(samples, count);
    return 0;
  }

  bool ready_ = false;
  int rate_ = 0;
  const VoiceSetting* voice_ = nullptr;
};

// The speeches waiting for the engine thread.
struct EngineQueue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::shared_ptr<Job>> jobs;
};

[[noreturn]] void runEngine(EngineQueue& queue) {
  Engine engine;
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(queue.mutex);
      queue.wake.wait(lock, [&queue] { return !queue.jobs.empty(); });
      job = std::move(queue.jobs.front());
      queue.jobs.pop_front();
    }
    if (!job->abandoned) job->finish(engine.speak(*job));
  }
}

// The process's one engine thread, started by the first speech. It runs
// until the process ends (see Engine) and holds the queue itself, so the
// queue outlives every static that refers to it.
EngineQueue& engineQueue() {
  static const auto queue = [] {
    auto made = std::make_shared<EngineQueue>();
    std::thread([made] { runEngine(*made); }).detach();
    return made;
  }();
  return *queue;
}

}  // namespace

std::optional<RelayFailure> synthesizeSpeech(std::string_view text, SpeechVoice voice, const SampleSink& onSamples,
                                             const Cancellation& cancellation) {
  const RelayFailure gone{kRequesterGone, ""};
  auto job = std::make_shared<Job>(speakable(text), voice);
  auto& queue = engineQueue();
  {
    std::lock_guard lock(queue.mutex);
    queue.jobs.push_back(job);
  }
  queue.wake.notify_one();
  const auto leaving = cancellation.onCancel([&job] { job->abandon(); });
  for (;;) {
    std::deque<std::string> pieces;
    int rate = 0;
    bool finished = false;
    {
      std::unique_lock lock(job->mutex);
      job->changed.wait(lock, [&] { return job->abandoned || job->finished || !job->pieces.empty(); });
      if (job->abandoned) return gone;
      pieces.swap(job->pieces);
      rate = job->rate;
      finished = job->finished;
    }
    for (const auto& piece : pieces) {
      if (!onSamples(piece, rate)) {
        job->abandon();
        return gone;
      }
    }
    if (finished) return job->failure;
  }
}

}  // namespace pilvo
