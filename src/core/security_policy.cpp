/*
 * Builds the Content-Security-Policy header text for pages and workers from the deployment
 * settings. The two settings are pasted into the header verbatim. validateSecuritySettings limits
 * them to letters, digits, dots and hyphens, with an optional port on the origin, so neither can
 * add a directive. contentSecurityPolicy admits each inline script by its digest, and also a nonce
 * from freshNonce when one is given. workerSecurityPolicy returns fixed policies for two worker
 * paths.
 */
#include "core/security_policy.hpp"

#include "core/digest.hpp"

#include <cctype>
#include <stdexcept>
#include <string>

namespace pilvo {
namespace {

bool isHostText(std::string_view text) {
  // A leading or trailing dot is refused, so ".co" or "co." fails while "supabase.co" passes.
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  for (unsigned char c : text) {
    if (!(std::isalnum(c) || c == '.' || c == '-')) return false;
  }
  return true;
}

bool isOrigin(std::string_view text) {
  constexpr std::string_view kScheme = "https://";
  if (text.rfind(kScheme, 0) != 0) return false;
  auto host = text.substr(kScheme.size());
  const auto colon = host.find(':');
  if (colon != std::string_view::npos) {
    const auto port = host.substr(colon + 1);
    // The port may have at most five digits before its value is checked against 65535; the length
    // bound also keeps stoi within int range.
    if (port.empty() || port.size() > 5) return false;
    for (unsigned char c : port) {
      if (!std::isdigit(c)) return false;
    }
    if (std::stoi(std::string(port)) > 65535) return false;
    host = host.substr(0, colon);
  }
  return isHostText(host);
}

}  // namespace

void validateSecuritySettings(const SecuritySettings& settings) {
  if (!isHostText(settings.cloudDomain)) {
    throw std::invalid_argument("Domain layanan cloud tidak valid: \"" + settings.cloudDomain +
                                "\". Contoh yang benar: supabase.co");
  }
  if (!isOrigin(settings.webOrigin)) {
    throw std::invalid_argument("Alamat web produk tidak valid: \"" + settings.webOrigin +
                                "\". Gunakan bentuk https://nama-domain");
  }
}

std::string contentSecurityPolicy(const SecuritySettings& settings, const std::vector<std::string>& scriptDigests,
                                  std::string_view nonce) {
  const std::string connect = "'self' https://*." + settings.cloudDomain + " wss://*." + settings.cloudDomain + " " +
                              settings.webOrigin;

  std::string script = "'self'";
  for (const auto& digest : scriptDigests) script += " '" + digest + "'";
  // An empty nonce adds nothing, and scripts are then admitted only from the same origin or by a
  // listed digest.
  if (!nonce.empty()) script += " 'nonce-" + std::string(nonce) + "'";

  return "base-uri 'self'; connect-src " + connect +
         "; default-src 'self'; font-src 'self' data:; frame-src blob:; img-src 'self' blob: data:; "
         "media-src 'self' blob:; object-src 'none'; script-src " +
         script + "; style-src 'self' 'unsafe-inline'; worker-src 'self'";
}

// Sixteen fresh random bytes, base64-encoded, on each call.
std::string freshNonce() { return base64Encode(randomBytes(16)); }

std::optional<std::string> workerSecurityPolicy(std::string_view path) {
  // Scripts come from the program's own documents; the OCR worker also
  // fetches its core and language data from them.
  constexpr std::string_view kWorker = "default-src 'none'; connect-src 'self'; script-src 'self'";
  // Only the OCR worker gets 'wasm-unsafe-eval'; the PDF worker gets the base policy alone.
  if (path == "/vendor/tesseract/worker.min.js") return std::string(kWorker) + " 'wasm-unsafe-eval'";
  if (path == "/vendor/pdfjs/pdf.worker.min.mjs") return std::string(kWorker);
  return std::nullopt;
}

}  // namespace pilvo
