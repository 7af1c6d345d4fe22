/*
 * Thin OpenSSL helpers for raw SHA-256 digests, standard Base64, lower-case hex, random bytes and
 * entity tags built from them.
 */
#include "core/digest.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace pilvo {

std::string sha256(std::string_view data) {
  std::string out(SHA256_DIGEST_LENGTH, '\0');
  if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(out.data()), nullptr, EVP_sha256(),
                 nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return out;
}

std::string base64Encode(std::string_view bytes) {
  // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte. 4 input bytes need 9
  // bytes here, and resizing to the 8 written drops the NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::string hexEncode(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xf]);
  }
  return out;
}

std::string randomBytes(std::size_t count) {
  std::string out(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    throw std::runtime_error("The system random generator failed");
  }
  return out;
}

std::string entityTag(std::string_view bytes, std::string_view suffix) {
  // The tag is the first 12 digest bytes as 24 hex characters. A suffix such as br is appended
  // after a hyphen, inside the quotes.
  std::string tag = "\"" + hexEncode(sha256(bytes).substr(0, 12));
  if (!suffix.empty()) tag.append("-").append(suffix);
  return tag + "\"";
}

}  // namespace pilvo
