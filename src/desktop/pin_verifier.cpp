/*
 * Checks a PIN against a stored salt and hash. Every format rule is checked before any key
 * derivation, and any failure returns InvalidData. Derivation failure throws instead, because it
 * is not the record's fault.
 */
#include "desktop/pin_verifier.hpp"

#include "core/strict_base64.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace pilvo {
namespace {

// The decoded sizes a valid record must have: six PIN bytes, a 16-byte salt and a 32-byte SHA-256
// hash.
constexpr std::size_t kPinLength = 6;
constexpr std::size_t kSaltLength = 16;
constexpr std::size_t kHashLength = 32;

bool isSixAsciiDigits(const std::string& pin) {
  if (pin.size() != kPinLength) return false;  // bytes, so a full-width digit is already too long
  for (char c : pin) {
    // `char` may be signed, so a byte of 0x80 or above reads as negative and falls below '0'.
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

PinCheck verifyPin(const PinRecord& record) {
  // The iteration bounds are checked before any decoding or hashing, so a record can never ask for
  // more than 1,000,000 rounds.
  if (!isSixAsciiDigits(record.pin) || record.iterations < kMinPinIterations ||
      record.iterations > kMaxPinIterations) {
    return PinCheck::InvalidData;
  }
  const auto salt = decodeStrictBase64(record.salt);
  const auto hash = decodeStrictBase64(record.hash);
  if (!salt || !hash || salt->size() != kSaltLength || hash->size() != kHashLength) return PinCheck::InvalidData;

  std::array<unsigned char, kHashLength> derived{};
  // The int casts cannot overflow here: the PIN is 6 bytes, the salt 16, and the iterations are at
  // most 1,000,000.
  if (PKCS5_PBKDF2_HMAC(record.pin.data(), static_cast<int>(record.pin.size()),
                        reinterpret_cast<const unsigned char*>(salt->data()), static_cast<int>(salt->size()),
                        static_cast<int>(record.iterations), EVP_sha256(), static_cast<int>(derived.size()),
                        derived.data()) != 1) {
    // The command that calls this turns the exception into a rejected reply carrying this text.
    throw std::runtime_error("PBKDF2 gagal dihitung");
  }
  // CRYPTO_memcmp reads every byte whatever it finds, so timing tells nothing.
  return CRYPTO_memcmp(derived.data(), hash->data(), derived.size()) == 0 ? PinCheck::Match : PinCheck::Mismatch;
}

}  // namespace pilvo
