#include "server/serve_options.hpp"

#include <algorithm>
#include <stdexcept>

namespace pilvo {

const char* const kServeUsage =
    "Pemakaian: pilvo serve [--host 127.0.0.1] [--port 8787] [--root FOLDER]\n"
    "                       [--cloud-domain supabase.co] [--web-origin https://pilvo.app]\n"
    "                       [--cloud-url URL --cloud-key KUNCI] [--model-url URL] [--model NAMA]\n"
    "                       [--model-timeout DETIK]\n"
    "\n"
    "  --host          alamat yang didengarkan (bawaan 127.0.0.1, hanya komputer ini)\n"
    "  --port          port HTTP (bawaan 8787; 0 memilih port yang kosong)\n"
    "  --root          sajikan dokumen dari folder ini, bukan dari tabel bawaan (untuk pengembangan)\n"
    "  --cloud-domain  domain layanan cloud yang boleh dihubungi halaman (juga PILVO_CLOUD_DOMAIN)\n"
    "  --web-origin    alamat web produk yang boleh dihubungi halaman (juga PILVO_WEB_ORIGIN)\n"
    "\n"
    "  Mode API lokal (halaman dari 127.0.0.1 atau localhost):\n"
    "  --cloud-url     alamat proyek cloud untuk akun, https://nama.supabase.co (juga PILVO_CLOUD_URL)\n"
    "  --cloud-key     kunci publishable proyek itu, sb_publishable_… (juga PILVO_CLOUD_PUBLISHABLE_KEY)\n"
    "  --model-url     model bahasa dengan API chat-completions ala OpenAI, misalnya\n"
    "                  http://127.0.0.1:11434/v1 (Ollama) atau http://127.0.0.1:8080/v1 (llama.cpp)\n"
    "                  (juga PILVO_MODEL_URL; kunci API hanya dari PILVO_MODEL_API_KEY)\n"
    "  --model         nama model, misalnya llama3.2 (juga PILVO_MODEL)\n"
    "  --model-timeout batas waktu satu jawaban dalam detik, 1 sampai 600 (bawaan 14; juga PILVO_MODEL_TIMEOUT)\n";

namespace {

int parsePort(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(text) > 65535) {
    throw std::invalid_argument("Port tidak valid: \"" + text + "\". Gunakan angka 0 sampai 65535.");
  }
  return std::stoi(text);
}

std::chrono::milliseconds parseModelTimeout(const std::string& text) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(text) < 1 || std::stoi(text) > 600) {
    throw std::invalid_argument("Batas waktu model tidak valid: \"" + text + "\". Gunakan jumlah detik 1 sampai 600.");
  }
  return std::chrono::seconds(std::stoi(text));
}

void setModelTimeout(ModelSettings& model, std::chrono::milliseconds total) {
  model.totalTimeout = total;
  model.idleTimeout = std::min(ModelSettings{}.idleTimeout, total);
}

}  // namespace

ServeOptions parseServeOptions(const std::vector<std::string>& arguments,
                               const std::function<const char*(const char*)>& environment) {
  ServeOptions options;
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
    std::string flag = arguments[i];
    std::string value;
    bool inlineValue = false;
    if (const auto equals = flag.find('='); flag.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = flag.substr(equals + 1);
      flag = flag.substr(0, equals);
      inlineValue = true;
    }
    if (flag == "--help" || flag == "-h") {
      options.help = true;
      continue;
    }
    if (flag != "--host" && flag != "--port" && flag != "--root" && flag != "--cloud-domain" &&
        flag != "--web-origin" && flag != "--cloud-url" && flag != "--cloud-key" && flag != "--model-url" &&
        flag != "--model" && flag != "--model-timeout") {
      throw std::invalid_argument("Pilihan tidak dikenal: " + flag);
    }
    if (!inlineValue) {
      if (i + 1 >= arguments.size()) throw std::invalid_argument("Nilai untuk " + flag + " belum diisi.");
      value = arguments[++i];
    }
    if (flag == "--host") {
      if (value.empty()) throw std::invalid_argument("Nilai untuk --host belum diisi.");
      options.host = value;
    } else if (flag == "--port") {
      options.port = parsePort(value);
    } else if (flag == "--root") {
      options.root = value;
    } else if (flag == "--cloud-domain") {
      options.security.cloudDomain = value;
    } else if (flag == "--cloud-url") {
      options.cloud.url = value;
    } else if (flag == "--cloud-key") {
      options.cloud.publishableKey = value;
    } else if (flag == "--model-url") {
      modelUrl = value;
    } else if (flag == "--model") {
      options.model.model = value;
    } else if (flag == "--model-timeout") {
      setModelTimeout(options.model, parseModelTimeout(value));
    } else {
      options.security.webOrigin = value;
    }
  }
  validateSecuritySettings(options.security);
  if (!options.cloud.url.empty() && options.cloud.url.back() == '/') options.cloud.url.pop_back();
  validateCloudSettings(options.cloud, options.security.cloudDomain);
  if (!modelUrl.empty()) {
    auto address = parseModelAddress(modelUrl);
    options.model.origin = std::move(address.origin);
    options.model.path = std::move(address.path);
  } else if (!options.model.model.empty()) {
    throw std::invalid_argument("Nama model diisi tanpa alamatnya. Tambahkan --model-url (atau PILVO_MODEL_URL).");
  }
  return options;
}

}  // namespace pilvo
