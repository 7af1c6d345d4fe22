/*
 * Fills ServingOptions from the environment first and the command line second, so a flag replaces
 * its variable's value. Upstream URLs from either source wait in a local array and become origin
 * and path only after every argument is read, which lets a model name given without any URL be
 * refused at the end. The three upstreams share one code path through kUpstreams, whose member
 * pointers pick the model, speech or transcription settings. Names the parser does not know go to
 * the caller's ProgramOption before being rejected.
 */
#include "server/serving_options.hpp"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace pilvo {

// Each flag is listed with the variable read for it; API keys appear only as variables, matching
// the parser, which reads them from nowhere else.
const char* const kServingOptionsUsage =
    "  --root          sajikan dokumen dari folder ini, bukan dari tabel bawaan (untuk pengembangan)\n"
    "  --cloud-domain  domain layanan cloud yang boleh dihubungi halaman (juga PILVO_CLOUD_DOMAIN)\n"
    "  --web-origin    alamat web produk yang boleh dihubungi halaman (juga PILVO_WEB_ORIGIN)\n"
    "\n"
    "  API lokal (asisten, suara dan pengaturan cloud untuk halaman):\n"
    "  --cloud-url     alamat proyek cloud untuk akun, https://nama.supabase.co (juga PILVO_CLOUD_URL)\n"
    "  --cloud-key     kunci publishable proyek itu, sb_publishable_… (juga PILVO_CLOUD_PUBLISHABLE_KEY)\n"
    "  --model-url     model bahasa dengan API chat-completions ala OpenAI, misalnya\n"
    "                  http://127.0.0.1:11434/v1 (Ollama) atau http://127.0.0.1:8080/v1 (llama.cpp)\n"
    "                  (juga PILVO_MODEL_URL; kunci API hanya dari PILVO_MODEL_API_KEY)\n"
    "  --model         nama model, misalnya llama3.2 (juga PILVO_MODEL)\n"
    "  --model-timeout batas waktu satu jawaban dalam detik, 1 sampai 600 (bawaan 14; juga PILVO_MODEL_TIMEOUT)\n"
    "  --speech-url    server suara dengan API audio/speech ala OpenAI, misalnya http://127.0.0.1:8000/v1\n"
    "                  (juga PILVO_SPEECH_URL; kunci API hanya dari PILVO_SPEECH_API_KEY); tanpa ini\n"
    "                  suara dibuat di komputer ini dengan eSpeak NG\n"
    "  --speech-model  nama model suara (bawaan tts-1; juga PILVO_SPEECH_MODEL)\n"
    "  --transcribe-url\n"
    "                  server transkripsi dengan API audio/transcriptions ala OpenAI, misalnya\n"
    "                  http://127.0.0.1:8080/v1 (server whisper.cpp) (juga PILVO_TRANSCRIBE_URL; kunci API\n"
    "                  hanya dari PILVO_TRANSCRIBE_API_KEY); tanpa ini ucapan tidak dapat diubah menjadi teks\n"
    "  --transcribe-model\n"
    "                  nama model transkripsi (bawaan whisper-1; juga PILVO_TRANSCRIBE_MODEL)\n";

namespace {

// Only plain digits, at most three of them, reach std::stoi, so it can neither throw nor overflow
// before the range check: "090" gives 90 seconds, while "0", "+5", "1.5" and "1000" throw.
std::chrono::milliseconds parseModelTimeout(const std::string& text) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(text) < 1 || std::stoi(text) > 600) {
    throw std::invalid_argument("Batas waktu model tidak valid: \"" + text + "\". Gunakan jumlah detik 1 sampai 600.");
  }
  return std::chrono::seconds(std::stoi(text));
}

// The idle limit drops to the total when the total is shorter than the default idle limit, so the
// idle limit never exceeds the total.
void setModelTimeout(UpstreamSettings& model, std::chrono::milliseconds total) {
  model.totalTimeout = total;
  model.idleTimeout = std::min(UpstreamSettings{}.idleTimeout, total);
}

// The options of one upstream behind the local API.
struct UpstreamOptions {
  // A pointer to member, so one loop reaches options.model, options.speech or
  // options.transcription through options.*settings.
  UpstreamSettings ServingOptions::*settings;
  const UpstreamKind& kind;
  const char* urlFlag;
  const char* modelFlag;
  const char* urlVariable;
  const char* modelVariable;
  const char* keyVariable;
  const char* modelNoun;  // "model", "model suara"
};

const UpstreamOptions kUpstreams[] = {
    {&ServingOptions::model, kChatUpstream, "--model-url", "--model", "PILVO_MODEL_URL", "PILVO_MODEL",
     "PILVO_MODEL_API_KEY", "model"},
    {&ServingOptions::speech, kSpeechUpstream, "--speech-url", "--speech-model", "PILVO_SPEECH_URL",
     "PILVO_SPEECH_MODEL", "PILVO_SPEECH_API_KEY", "model suara"},
    {&ServingOptions::transcription, kTranscriptionUpstream, "--transcribe-url", "--transcribe-model",
     "PILVO_TRANSCRIBE_URL", "PILVO_TRANSCRIBE_MODEL", "PILVO_TRANSCRIBE_API_KEY", "model transkripsi"},
};

}  // namespace

void parseServingOptions(const std::vector<std::string>& arguments, const Environment& environment,
                         ServingOptions& options, const ProgramOption& programOption) {
  // An empty variable counts as unset, here and below, so PILVO_CLOUD_DOMAIN= leaves whatever the
  // caller already put in options.
  if (const char* domain = environment("PILVO_CLOUD_DOMAIN"); domain && *domain) options.security.cloudDomain = domain;
  if (const char* origin = environment("PILVO_WEB_ORIGIN"); origin && *origin) options.security.webOrigin = origin;
  if (const char* url = environment("PILVO_CLOUD_URL"); url && *url) options.cloud.url = url;
  if (const char* key = environment("PILVO_CLOUD_PUBLISHABLE_KEY"); key && *key) options.cloud.publishableKey = key;
  // URLs wait here, indexed like kUpstreams, so a flag can still replace a variable's URL before
  // either is parsed into origin and path.
  std::string urls[std::size(kUpstreams)];
  for (std::size_t u = 0; u < std::size(kUpstreams); ++u) {
    const auto& upstream = kUpstreams[u];
    auto& settings = options.*upstream.settings;
    if (const char* url = environment(upstream.urlVariable); url && *url) urls[u] = url;
    if (const char* model = environment(upstream.modelVariable); model && *model) settings.model = model;
    // Keys are read from the environment only: a command line is visible to
    // every user of the machine.
    if (const char* key = environment(upstream.keyVariable); key && *key) settings.apiKey = key;
  }
  // Checked at once, before the arguments, so a malformed PILVO_MODEL_TIMEOUT throws even when
  // --model-timeout follows.
  if (const char* timeout = environment("PILVO_MODEL_TIMEOUT"); timeout && *timeout) {
    setModelTimeout(options.model, parseModelTimeout(timeout));
  }

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> inlineValue;
    // Only names starting with "--" are split, at the first '=': "--model=a=b" becomes "--model"
    // with the value "a=b".
    if (const auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
      inlineValue = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    bool valueTaken = false;
    // Every value goes through this lambda: it returns the inline value if there is one, else
    // consumes the next argument by advancing i, and records that the option took a value.
    const auto value = [&]() -> std::string {
      valueTaken = true;
      if (inlineValue) return *inlineValue;
      if (i + 1 >= arguments.size()) throw std::invalid_argument("Nilai untuk " + name + " belum diisi.");
      return arguments[++i];
    };
    if (name == "--root") {
      options.root = value();
    } else if (name == "--cloud-domain") {
      options.security.cloudDomain = value();
    } else if (name == "--web-origin") {
      options.security.webOrigin = value();
    } else if (name == "--cloud-url") {
      options.cloud.url = value();
    } else if (name == "--cloud-key") {
      options.cloud.publishableKey = value();
    } else if (name == "--model-timeout") {
      setModelTimeout(options.model, parseModelTimeout(value()));
    } else if (const auto* upstream = std::find_if(std::begin(kUpstreams), std::end(kUpstreams),
                                                   [&name](const auto& u) { return name == u.urlFlag; });
               upstream != std::end(kUpstreams)) {
      urls[upstream - std::begin(kUpstreams)] = value();
    } else if (const auto* named = std::find_if(std::begin(kUpstreams), std::end(kUpstreams),
                                                [&name](const auto& u) { return name == u.modelFlag; });
               named != std::end(kUpstreams)) {
      (options.*named->settings).model = value();
    } else if (!programOption(name, value)) {
      // The caller's ProgramOption is asked last, so it cannot take over any flag handled above.
      throw std::invalid_argument("Pilihan tidak dikenal: " + name);
    }
    // An option that never asked for its value, given as "--name=x", is refused instead of
    // silently dropping the x.
    if (inlineValue && !valueTaken) throw std::invalid_argument("Pilihan " + name + " tidak memakai nilai.");
  }

  validateSecuritySettings(options.security);
  if (!options.cloud.url.empty() && options.cloud.url.back() == '/') options.cloud.url.pop_back();
  validateCloudSettings(options.cloud, options.security.cloudDomain);
  for (std::size_t u = 0; u < std::size(kUpstreams); ++u) {
    const auto& upstream = kUpstreams[u];
    auto& settings = options.*upstream.settings;
    if (!urls[u].empty()) {
      auto address = parseUpstreamAddress(urls[u], upstream.kind);
      settings.origin = std::move(address.origin);
      settings.path = std::move(address.path);
    } else if (!settings.model.empty()) {
      throw std::invalid_argument("Nama " + std::string(upstream.modelNoun) + " diisi tanpa alamatnya. Tambahkan " +
                                  upstream.urlFlag + " (atau " + upstream.urlVariable + ").");
    }
  }
}

}  // namespace pilvo
