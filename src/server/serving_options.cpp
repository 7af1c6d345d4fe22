#include "server/serving_options.hpp"

#include <algorithm>
#include <stdexcept>

namespace pilvo {

const char* const kServingOptionsUsage =
    "  --root          sajikan dokumen dari folder ini, bukan dari tabel bawaan (untuk pengembangan)\n"
    "  --cloud-domain  domain layanan cloud yang boleh dihubungi halaman (juga PILVO_CLOUD_DOMAIN)\n"
    "  --web-origin    alamat web produk yang boleh dihubungi halaman (juga PILVO_WEB_ORIGIN)\n"
    "\n"
    "  API lokal (asisten dan pengaturan cloud untuk halaman):\n"
    "  --cloud-url     alamat proyek cloud untuk akun, https://nama.supabase.co (juga PILVO_CLOUD_URL)\n"
    "  --cloud-key     kunci publishable proyek itu, sb_publishable_… (juga PILVO_CLOUD_PUBLISHABLE_KEY)\n"
    "  --model-url     model bahasa dengan API chat-completions ala OpenAI, misalnya\n"
    "                  http://127.0.0.1:11434/v1 (Ollama) atau http://127.0.0.1:8080/v1 (llama.cpp)\n"
    "                  (juga PILVO_MODEL_URL; kunci API hanya dari PILVO_MODEL_API_KEY)\n"
    "  --model         nama model, misalnya llama3.2 (juga PILVO_MODEL)\n"
    "  --model-timeout batas waktu satu jawaban dalam detik, 1 sampai 600 (bawaan 14; juga PILVO_MODEL_TIMEOUT)\n";

namespace {

std::chrono::milliseconds parseModelTimeout(const std::string& text) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(text) < 1 || std::stoi(text) > 600) {
    throw std::invalid_argument("Batas waktu model tidak valid: \"" + text + "\". Gunakan jumlah detik 1 sampai 600.");
  }
  return std::chrono::seconds(std::stoi(text));
}

void setModelTimeout(UpstreamSettings& model, std::chrono::milliseconds total) {
  model.totalTimeout = total;
  model.idleTimeout = std::min(UpstreamSettings{}.idleTimeout, total);
}

}  // namespace

void parseServingOptions(const std::vector<std::string>& arguments, const Environment& environment,
                         ServingOptions& options, const ProgramOption& programOption) {
  if (const char* domain = environment("PILVO_CLOUD_DOMAIN"); domain && *domain) options.security.cloudDomain = domain;
  if (const char* origin = environment("PILVO_WEB_ORIGIN"); origin && *origin) options.security.webOrigin = origin;
  if (const char* url = environment("PILVO_CLOUD_URL"); url && *url) options.cloud.url = url;
  if (const char* key = environment("PILVO_CLOUD_PUBLISHABLE_KEY"); key && *key) options.cloud.publishableKey = key;
  std::string modelUrl;
  if (const char* url = environment("PILVO_MODEL_URL"); url && *url) modelUrl = url;
  if (const char* model = environment("PILVO_MODEL"); model && *model) options.model.model = model;
  // The key is read from the environment only: a command line is visible to
  // every user of the machine.
  if (const char* key = environment("PILVO_MODEL_API_KEY"); key && *key) options.model.apiKey = key;
  if (const char* timeout = environment("PILVO_MODEL_TIMEOUT"); timeout && *timeout) {
    setModelTimeout(options.model, parseModelTimeout(timeout));
  }

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> inlineValue;
    if (const auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
      inlineValue = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    bool valueTaken = false;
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
    } else if (name == "--model-url") {
      modelUrl = value();
    } else if (name == "--model") {
      options.model.model = value();
    } else if (name == "--model-timeout") {
      setModelTimeout(options.model, parseModelTimeout(value()));
    } else if (!programOption(name, value)) {
      throw std::invalid_argument("Pilihan tidak dikenal: " + name);
    }
    if (inlineValue && !valueTaken) throw std::invalid_argument("Pilihan " + name + " tidak memakai nilai.");
  }

  validateSecuritySettings(options.security);
  if (!options.cloud.url.empty() && options.cloud.url.back() == '/') options.cloud.url.pop_back();
  validateCloudSettings(options.cloud, options.security.cloudDomain);
  if (!modelUrl.empty()) {
    auto address = parseUpstreamAddress(modelUrl, kChatUpstream);
    options.model.origin = std::move(address.origin);
    options.model.path = std::move(address.path);
  } else if (!options.model.model.empty()) {
    throw std::invalid_argument("Nama model diisi tanpa alamatnya. Tambahkan --model-url (atau PILVO_MODEL_URL).");
  }
}

}  // namespace pilvo
