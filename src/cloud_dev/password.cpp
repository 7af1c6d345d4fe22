/*
 * Hashes and checks passwords with PBKDF2-HMAC-SHA-256 through OpenSSL. hash draws a fresh salt on
 * every call, so hashing one password twice gives different strings. verify reads the cost from
 * the stored value, not from settings.
 */
#include "cloud_dev/password.hpp"

#include "cloud_dev/secrets.hpp"
#include "cloud_dev/text_split.hpp"

#include <openssl/evp.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace pilvo::password {

namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr int kHashBytes = 32;

std::string derive(std::string_view password, std::string_view salt, int iterations) {
  std::string out(kHashBytes, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iterations,
                        EVP_sha256(), kHashBytes, reinterpret_cast<unsigned char*>(out.data())) != 1) {
    throw std::runtime_error("PBKDF2 gagal.");
  }
  return out;
}

}  // namespace

std::string hash(std::string_view password, int iterations) {
  const auto salt = secrets::randomBytes(16);
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + secrets::base64Encode(salt) + "$" +
         secrets::base64Encode(derive(password, salt, iterations));
}

bool verify(std::string_view password, std::string_view stored) {
  const auto parts = cloud::splitText(stored, '$');
  // A value that is not four '$'-separated parts beginning with the scheme is treated as a plain
  // mismatch.
  if (parts.size() != 4 || parts[0] != kScheme) return false;
  const std::string iterationText(parts[1]);
  char* end = nullptr;
  const long iterations = std::strtol(iterationText.c_str(), &end, 10);
  // The iteration count must be all digits and within 1 to 10,000,000, so "600000x" or "0" fails.
  // The upper bound also keeps the int cast below in range and limits the work of one check.
  if (iterationText.empty() || *end != '\0' || iterations < 1 || iterations > 10'000'000) return false;
  const auto salt = secrets::base64Decode(parts[2]);
  const auto expected = secrets::base64Decode(parts[3]);
  // The stored hash must decode to exactly 32 bytes, the length that derive produces.
  if (!salt || !expected || expected->size() != kHashBytes) return false;
  return secrets::constantTimeEqual(derive(password, *salt, static_cast<int>(iterations)), *expected);
}

}  // namespace pilvo::password
