#include "server/serve_options.hpp"

#include <stdexcept>

namespace pilvo {

const char* const kServeUsage =
    "Pemakaian: pilvo serve [--host 127.0.0.1] [--port 8787] [--root FOLDER]\n"
    "                       [--cloud-domain supabase.co] [--web-origin https://pilvo.app]\n"
    "\n"
    "  --host          alamat yang didengarkan (bawaan 127.0.0.1, hanya komputer ini)\n"
    "  --port          port HTTP (bawaan 8787; 0 memilih port yang kosong)\n"
    "  --root          sajikan dokumen dari folder ini, bukan dari tabel bawaan (untuk pengembangan)\n"
    "  --cloud-domain  domain layanan cloud yang boleh dihubungi halaman (juga PILVO_CLOUD_DOMAIN)\n"
    "  --web-origin    alamat web produk yang boleh dihubungi halaman (juga PILVO_WEB_ORIGIN)\n";

namespace {

int parsePort(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(text) > 65535) {
    throw std::invalid_argument("Port tidak valid: \"" + text + "\". Gunakan angka 0 sampai 65535.");
  }
  return std::stoi(text);
}

}  // namespace

ServeOptions parseServeOptions(const std::vector<std::string>& arguments,
                               const std::function<const char*(const char*)>& environment) {
  ServeOptions options;
  if (const char* domain = environment("PILVO_CLOUD_DOMAIN"); domain && *domain) options.security.cloudDomain = domain;
  if (const char* origin = environment("PILVO_WEB_ORIGIN"); origin && *origin) options.security.webOrigin = origin;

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
        flag != "--web-origin") {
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
    } else {
      options.security.webOrigin = value;
    }
  }
  validateSecuritySettings(options.security);
  return options;
}

}  // namespace pilvo
