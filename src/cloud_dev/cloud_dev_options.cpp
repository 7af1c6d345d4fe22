/*
 * Parses cloud-dev's command line into CloudDevOptions and rejects bad values with
 * std::invalid_argument. Defaults come from the environment lookup passed in: the publishable key
 * from the option, then the environment, then random. The JWT secret comes from the environment or
 * is random. completeAddresses runs after binding to fill a missing public URL.
 */
#include "cloud_dev/cloud_dev_options.hpp"

#include "cloud_dev/secrets.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace pilvo::cloud {

const char* const kCloudDevUsage =
    "pilvo cloud-dev — layanan awan tiruan untuk pengembangan dan pengujian\n"
    "\n"
    "  --host ALAMAT            alamat yang didengarkan (bawaan 127.0.0.1)\n"
    "  --port PORT              port (bawaan 54321; 0 memilih port bebas)\n"
    "  --database KONEKSI       basis data PostgreSQL yang sudah ada (string koneksi libpq)\n"
    "  --data-dir FOLDER        simpan PostgreSQL sendiri di FOLDER (tetap ada setelah berhenti)\n"
    "  --publishable-key KUNCI  kunci publik (bawaan: PILVO_CLOUD_DEV_PUBLISHABLE_KEY atau dibuat acak)\n"
    "  --public-url URL         alamat layanan ini menurut halaman (penerbit token, tautan surat)\n"
    "  --site-url URL           tujuan tautan surat bila redirect_to tidak diizinkan (bawaan http://127.0.0.1:8787)\n"
    "  --redirect-origin ASAL   asal lain yang boleh menjadi redirect_to (boleh berulang)\n"
    "  --allow-origin ASAL      Access-Control-Allow-Origin (bawaan *)\n"
    "  --confirm-email          pendaftaran menunggu tautan konfirmasi dari surat\n"
    "  --token-lifetime DETIK   umur token akses (bawaan 3600)\n"
    "  --password-iterations N  iterasi PBKDF2 untuk kata sandi baru (bawaan 600000)\n"
    "  --max-rows N             baris terbanyak per pembacaan tabel (bawaan 1000)\n"
    "  --test-hooks             aktifkan /__dev/ untuk pengujian: gangguan buatan, jam, kotak surat\n"
    "\n"
    "Rahasia penanda token diambil dari PILVO_CLOUD_DEV_JWT_SECRET (minimal 32 karakter),\n"
    "atau dibuat acak saat mulai; rahasia itu tidak pernah ditampilkan.\n";

namespace {

// Accepts only plain digits of at most 9 characters, so stol cannot overflow. Anything else
// becomes -1, which fails even a minimum of 0. For example, "65536" for --port is parsed and then
// refused as above 65535.
long number(const std::string& option, const std::string& value, long minimum, long maximum) {
  const bool digitsOnly = !value.empty() && std::all_of(value.begin(), value.end(), [](unsigned char c) {
    return std::isdigit(c);
  });
  long parsed = digitsOnly && value.size() <= 9 ? std::stol(value) : -1;
  if (parsed < minimum || parsed > maximum) {
    throw std::invalid_argument(option + " membutuhkan angka dari " + std::to_string(minimum) + " sampai " +
                                std::to_string(maximum) + ".");
  }
  return parsed;
}

std::string origin(const std::string& option, const std::string& value) {
  const auto scheme = value.find("://");
  if ((value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0) ||
      value.find_first_of("/?#", scheme + 3) != std::string::npos) {
    throw std::invalid_argument(option + " membutuhkan asal web seperti http://127.0.0.1:8787 (tanpa jalur).");
  }
  return value;
}

}  // namespace

// The prefix followed by exactly 31 letters, digits or underscores.
bool isPublishableKey(const std::string& key) {
  static const std::string kPrefix = "sb_publishable_";
  return key.size() == kPrefix.size() + 31 && key.rfind(kPrefix, 0) == 0 &&
         std::all_of(key.begin() + static_cast<long>(kPrefix.size()), key.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

CloudDevOptions parseCloudDevOptions(const std::vector<std::string>& arguments,
                                     const std::function<const char*(const char*)>& environment) {
  CloudDevOptions options;
  options.settings.siteUrl = "http://127.0.0.1:8787";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const auto& option = arguments[i];
    // Reads the next argument and advances i past it, so the loop does not treat it as an option.
    // It throws when the option is last.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw std::invalid_argument(option + " membutuhkan nilai.");
      return arguments[++i];
    };
    if (option == "--help" || option == "-h") {
      options.help = true;
    } else if (option == "--host") {
      options.host = value();
    } else if (option == "--port") {
      options.port = static_cast<int>(number(option, value(), 0, 65535));
    } else if (option == "--database") {
      options.database = value();
    } else if (option == "--data-dir") {
      options.dataDir = std::filesystem::path(value());
    } else if (option == "--publishable-key") {
      options.settings.publishableKey = value();
    } else if (option == "--public-url") {
      options.settings.publicUrl = origin(option, value());
    } else if (option == "--site-url") {
      options.settings.siteUrl = origin(option, value());
    } else if (option == "--redirect-origin") {
      options.settings.redirectOrigins.push_back(origin(option, value()));
    } else if (option == "--allow-origin") {
      const auto& allowed = value();
      // "*" is kept as is; any other value must be a bare origin.
      options.settings.allowOrigin = allowed == "*" ? allowed : origin(option, allowed);
    } else if (option == "--confirm-email") {
      options.settings.confirmEmail = true;
    } else if (option == "--token-lifetime") {
      options.settings.accessTokenSeconds = number(option, value(), 60, 7 * 24 * 3600);
    } else if (option == "--password-iterations") {
      options.settings.passwordIterations = static_cast<int>(number(option, value(), 1000, 5'000'000));
    } else if (option == "--max-rows") {
      options.settings.maxRows = number(option, value(), 1, 1'000'000);
    } else if (option == "--test-hooks") {
      options.testHooks = true;
    } else {
      throw std::invalid_argument("Pilihan tidak dikenal: " + option + ". Lihat pilvo cloud-dev --help.");
    }
  }
  // The two database choices are exclusive. Without either, runCloudDev starts a temporary
  // PostgreSQL.
  if (options.database && options.dataDir) {
    throw std::invalid_argument("Pilih salah satu: --database atau --data-dir.");
  }

  // An empty environment variable counts as unset, like a missing one.
  if (options.settings.publishableKey.empty()) {
    const char* fromEnvironment = environment("PILVO_CLOUD_DEV_PUBLISHABLE_KEY");
    if (fromEnvironment && *fromEnvironment) options.settings.publishableKey = fromEnvironment;
  }
  if (options.settings.publishableKey.empty()) {
    options.settings.publishableKey = "sb_publishable_" + secrets::randomKeyText(31);
    options.generatedKey = true;
  }
  // Every key is checked, including a generated one.
  if (!isPublishableKey(options.settings.publishableKey)) {
    throw std::invalid_argument("Kunci publik harus berupa sb_publishable_ diikuti 31 huruf, angka atau _.");
  }

  // A set secret shorter than 32 characters is an error rather than being replaced. An unset or
  // empty one is replaced by 32 random bytes.
  const char* secret = environment("PILVO_CLOUD_DEV_JWT_SECRET");
  if (secret && *secret) {
    options.settings.jwtSecret = secret;
    if (options.settings.jwtSecret.size() < 32) {
      throw std::invalid_argument("PILVO_CLOUD_DEV_JWT_SECRET harus berisi minimal 32 karakter.");
    }
  } else {
    options.settings.jwtSecret = secrets::base64UrlEncode(secrets::randomBytes(32));
  }
  return options;
}

// Only fills an empty public URL. An IPv6 host, recognised by any ':', is bracketed before the
// port.
void completeAddresses(CloudDevOptions& options, int port) {
  if (options.settings.publicUrl.empty()) {
    const bool ipv6 = options.host.find(':') != std::string::npos;
    options.settings.publicUrl =
        "http://" + (ipv6 ? "[" + options.host + "]" : options.host) + ":" + std::to_string(port);
  }
}

}  // namespace pilvo::cloud
