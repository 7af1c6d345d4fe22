#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pilvo::secrets {

// Random bytes from the system's cryptographic generator.
std::string randomBytes(std::size_t count);
// A random version-4 UUID in lower case.
std::string randomUuid();
// count characters from letters, digits and "_" (the publishable key's tail).
std::string randomKeyText(std::size_t count);

std::string base64UrlEncode(std::string_view bytes);
// Accepts the unpadded URL-safe alphabet only.
std::optional<std::string> base64UrlDecode(std::string_view text);
std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);

std::string sha256Hex(std::string_view bytes);
std::string hmacSha256(std::string_view key, std::string_view message);
bool constantTimeEqual(std::string_view a, std::string_view b);

}  // namespace pilvo::secrets
