/*
 * Decides whether an API request comes from the page opened on this machine by checking the peer
 * address, the Host header, and the browser's Origin and Sec-Fetch-Site headers together. Any one
 * of them disagreeing refuses the request.
 */
#include "server/request_guard.hpp"

#include "core/ascii.hpp"

#include <algorithm>
#include <cctype>

namespace pilvo {

const char* const kForeignRequestMessage =
    "Permintaan ditolak: API lokal Pilvo hanya melayani halaman Pilvo yang dibuka dari komputer ini.";

namespace {

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Four decimal octets of at most three digits each, the first being 127.
bool isLoopbackV4(std::string_view text) {
  int octets = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto dot = text.find('.', start);
    const auto part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (!allDigits(part) || part.size() > 3 || std::stoi(std::string(part)) > 255) return false;
    if (octets == 0 && part != "127") return false;
    ++octets;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return octets == 4;
}

bool isLoopbackAddress(std::string_view address) {
  constexpr std::string_view kMapped = "::ffff:";
  if (address == "::1") return true;
  if (address.rfind(kMapped, 0) == 0) address.remove_prefix(kMapped.size());
  return isLoopbackV4(address);
}

// "localhost:8787", "127.0.0.1:8787", "[::1]:8787"; without a port the
// browser means 80.
bool isLoopbackHostOnPort(const std::string& host, int port) {
  std::string name = host;
  std::string portText;
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string::npos) return false;
    // The brackets stay in the name, so only "[::1]" matches; an unbracketed "::1" splits at its
    // first colon and fails.
    name = host.substr(0, close + 1);
    const auto rest = host.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      portText = rest.substr(1);
      if (portText.empty()) return false;
    }
  } else if (const auto colon = host.find(':'); colon != std::string::npos) {
    name = host.substr(0, colon);
    portText = host.substr(colon + 1);
    if (portText.empty()) return false;
  }
  // Length and digits are checked before stoi, and the port must equal the one the connection
  // arrived on.
  if (!portText.empty() && (!allDigits(portText) || portText.size() > 5 || std::stoi(portText) != port)) return false;
  if (portText.empty() && port != 80) return false;
  return name == "localhost" || name == "[::1]" || isLoopbackV4(name);
}

}  // namespace

std::optional<std::string> refuseForeignRequest(const RequestFacts& facts) {
  const auto host = lowerAscii(facts.host);
  const bool sameMachine = isLoopbackAddress(facts.remoteAddress) && isLoopbackHostOnPort(host, facts.localPort);
  // Browsers send Origin with every cross-origin request and with same-origin
  // POSTs; a same-origin GET may come without it.
  const bool originAgrees = facts.origin.empty() || lowerAscii(facts.origin) == "http://" + host;
  const auto site = lowerAscii(facts.fetchSite);
  // "none" is what browsers send for a navigation the user started, such as typing the address.
  const bool siteAgrees = site.empty() || site == "same-origin" || site == "none";
  if (sameMachine && originAgrees && siteAgrees) return std::nullopt;
  return std::string(kForeignRequestMessage);
}

}  // namespace pilvo
