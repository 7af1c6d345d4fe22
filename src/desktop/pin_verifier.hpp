#pragma once

#include <cstdint>
#include <string>

namespace pilvo {

// A PIN and the stored record it is checked against: salt and hash in
// standard base64, as the device lock and the account PIN keep them.
struct PinRecord {
  std::string pin;
  std::string salt;
  std::string hash;
  std::uint32_t iterations = 0;
};

enum class PinCheck { Match, Mismatch, InvalidData };

inline constexpr std::uint32_t kMinPinIterations = 100000;
inline constexpr std::uint32_t kMaxPinIterations = 1000000;

// Checks the record's format (six ASCII digits, iterations within bounds,
// canonical base64 of a 16-byte salt and a 32-byte hash), then derives
// PBKDF2-HMAC-SHA-256 and compares in constant time. Keeps no state; a wrong
// PIN is an ordinary Mismatch.
PinCheck verifyPin(const PinRecord& record);

}  // namespace pilvo
