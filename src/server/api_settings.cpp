/*
 * Validates addresses taken from the settings. parseUpstreamAddress accepts an http or https URL,
 * checks its characters and authority, keeps the lowercased scheme plus authority as the origin,
 * and normalizes the path to end in the kind's endpoint. validateCloudSettings requires an https
 * host under the cloud domain and a key in publishable form. The anonymous helpers check ports,
 * host names and authorities character by character.
 */
#include "server/api_settings.hpp"

#include "core/ascii.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string_view>

namespace pilvo {
namespace {

constexpr std::string_view kPublishablePrefix = "sb_publishable_";

bool isPort(std::string_view text) {
  // More than five digits is refused before std::stoi, so the conversion cannot overflow. "65536"
  // is parsed and then rejected, and so is "0".
  if (text.empty() || text.size() > 5) return false;
  if (!std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) return false;
  const int port = std::stoi(std::string(text));
  return port >= 1 && port <= 65535;
}

bool isHostName(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == '_';
  });
}

// host, [v6] or either with ":port"
bool isAuthority(std::string_view authority) {
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    // A close bracket at index 1 means "[]", an empty IPv6 host.
    if (close == std::string_view::npos || close == 1) return false;
    const auto inner = authority.substr(1, close - 1);
    if (!std::all_of(inner.begin(), inner.end(), [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; }))
      return false;
    const auto rest = authority.substr(close + 1);
    // "[::1]" with no port is accepted as it stands.
    if (rest.empty()) return true;
    if (rest.front() != ':') return false;
    return isPort(rest.substr(1));
  }
  // The first colon splits host from port, so "a:b:c" gives the port "b:c", which isPort rejects.
  if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (!isPort(port)) return false;
  }
  // An empty host, as in ":8080", fails here.
  return isHostName(host);
}

}  // namespace

UpstreamAddress parseUpstreamAddress(const std::string& url, const UpstreamKind& kind) {
  const auto invalid = [&url, &kind] {
    return std::invalid_argument("Alamat " + std::string(kind.noun) + " tidak valid: \"" + url +
                                 "\". Gunakan bentuk http://host:port/v1, misalnya " + std::string(kind.example) + ".");
  };
  const auto lower = lowerAscii(url);
  std::size_t schemeLength = 0;
  if (lower.rfind("http://", 0) == 0) {
    schemeLength = 7;
  } else if (lower.rfind("https://", 0) == 0) {
    schemeLength = 8;
  } else {
    throw invalid();
  }
  // Credentials, queries and fragments are refused so that nothing secret can
  // hide in an address that is printed in messages.
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) {
        return c <= 0x20 || c >= 0x7f || c == '@' || c == '?' || c == '#' || c == '\\';
      })) {
    throw invalid();
  }
  // The search for the first slash starts after the scheme, so the slashes in "://" are never
  // found.
  const auto slash = url.find('/', schemeLength);
  const auto authority = std::string_view(url).substr(schemeLength, slash == std::string::npos ? std::string::npos
                                                                                               : slash - schemeLength);
  if (!isAuthority(authority)) throw invalid();

  UpstreamAddress address;
  address.origin = lower.substr(0, schemeLength) + std::string(authority);
  std::string path = slash == std::string::npos ? "" : url.substr(slash);
  while (!path.empty() && path.back() == '/') path.pop_back();
  const auto endpoint = kind.endpoint;
  if (path.empty()) {
    address.path = "/v1" + std::string(endpoint);
  } else if (path.size() >= endpoint.size() &&
             path.compare(path.size() - endpoint.size(), endpoint.size(), endpoint) == 0) {
    address.path = path;
  } else {
    address.path = path + std::string(endpoint);
  }
  return address;
}

void validateCloudSettings(const CloudSettings& cloud, const std::string& cloudDomain) {
  // Both values empty means the cloud is not configured, which is allowed.
  if (cloud.url.empty() && cloud.publishableKey.empty()) return;
  if (cloud.url.empty() || cloud.publishableKey.empty()) {
    throw std::invalid_argument(
        "Alamat cloud dan kunci publishable harus diisi bersama (--cloud-url dan --cloud-key, atau PILVO_CLOUD_URL "
        "dan PILVO_CLOUD_PUBLISHABLE_KEY).");
  }
  constexpr std::string_view kScheme = "https://";
  const auto url = lowerAscii(cloud.url);
  const auto suffix = "." + lowerAscii(cloudDomain);
  const bool underDomain = url.size() > kScheme.size() + suffix.size() &&
                           url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0;
  // isHostName allows no slash or colon, so the URL can carry neither a path nor a port.
  if (url.rfind(kScheme, 0) != 0 || !underDomain || !isHostName(std::string_view(url).substr(kScheme.size()))) {
    throw std::invalid_argument("Alamat cloud tidak valid: \"" + cloud.url + "\". Gunakan alamat proyek tanpa jalur, "
                                "misalnya https://nama-proyek." + cloudDomain);
  }
  // Never repeat the key itself: a secret key pasted by mistake must not end
  // up in a terminal log.
  const auto& key = cloud.publishableKey;
  // The key needs at least one character after the prefix, and only letters, digits and
  // underscores may follow it.
  const bool publishable =
      key.size() > kPublishablePrefix.size() && key.rfind(kPublishablePrefix, 0) == 0 &&
      std::all_of(key.begin() + static_cast<std::ptrdiff_t>(kPublishablePrefix.size()), key.end(),
                  [](unsigned char c) { return std::isalnum(c) || c == '_'; });
  if (!publishable) {
    throw std::invalid_argument(
        "Kunci cloud harus kunci publishable yang diawali sb_publishable_. Jangan memakai kunci rahasia: kunci ini "
        "dikirim ke peramban.");
  }
}

}  // namespace pilvo
