/*
 * Provides the random values, Base64 encodings and digests used for keys and tokens, built on
 * OpenSSL's generator, SHA-256 and HMAC. The padded standard and unpadded URL-safe forms share one
 * encoder and one decoder, which differ only in alphabet and padding. base64Decode strips the
 * padding before handing text to the shared decoder. Generator and digest failures throw
 * std::runtime_error, while decoding returns nullopt on bad input.
 */
#include "cloud_dev/secrets.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace pilvo::secrets {

namespace {

constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kBase64Url = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(std::string_view bytes, std::string_view alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Whole three-byte groups become four six-bit characters. For example, 4 input bytes give one
  // group here and leave rest at 1.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out.push_back(alphabet[(n >> shift) & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(alphabet[(n >> 18) & 63]);
    out.push_back(alphabet[(n >> 12) & 63]);
    if (rest == 2) out.push_back(alphabet[(n >> 6) & 63]);
    // One leftover byte yields two characters and "==", two yield three characters and "=". So 4
    // bytes give 8 characters padded and 6 unpadded.
    if (pad) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

std::optional<std::string> decode(std::string_view text, std::string_view alphabet) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    const auto index = alphabet.find(c);
    if (index == std::string_view::npos) return std::nullopt;
    // Bits accumulate six per character, and a byte is emitted whenever eight are available. Bits
    // shifted past the top of buffer were already emitted.
    buffer = (buffer << 6) | static_cast<unsigned>(index);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  // Leftover bits must be zero padding of at most one character's worth.
  if (bits >= 6 || (buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace

std::string randomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    throw std::runtime_error("Pembangkit acak sistem tidak tersedia.");
  }
  return bytes;
}

std::string randomUuid() {
  auto bytes = randomBytes(16);
  // Sets the version nibble of byte 6 to 4 and the top two bits of byte 8 to binary 10. These are
  // the version and variant bits; the rest stay random.
  bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (std::size_t i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) id.push_back('-');
    id.push_back(kHex[(static_cast<unsigned char>(bytes[i]) >> 4) & 15]);
    id.push_back(kHex[static_cast<unsigned char>(bytes[i]) & 15]);
  }
  return id;
}

std::string randomKeyText(std::size_t count) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
  std::string text;
  while (text.size() < count) {
    // Rejection sampling keeps every character equally likely.
    for (unsigned char byte : randomBytes(count)) {
      // 252 is 4 × 63, so each of the 63 characters comes from exactly four byte values. Byte 200
      // gives index 200 % 63 = 11, the letter L. Bytes 252 to 255 are dropped, and the outer loop
      // draws again until count is reached.
      if (byte < 252 && text.size() < count) text.push_back(kAlphabet[byte % 63]);
    }
  }
  return text;
}

std::string base64UrlEncode(std::string_view bytes) { return encode(bytes, kBase64Url, false); }
std::optional<std::string> base64UrlDecode(std::string_view text) { return decode(text, kBase64Url); }
std::string base64Encode(std::string_view bytes) { return encode(bytes, kBase64, true); }

std::optional<std::string> base64Decode(std::string_view text) {
  // Padded text comes in whole four-character groups. At most two trailing "=" are removed before
  // decoding.
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t end = text.size();
  while (end > 0 && text.size() - end < 2 && text[end - 1] == '=') --end;
  return decode(text.substr(0, end), kBase64);
}

std::string sha256Hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 gagal.");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

std::string hmacSha256(std::string_view key, std::string_view message) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
            message.size(), mac.data(), &length)) {
    throw std::runtime_error("HMAC-SHA-256 gagal.");
  }
  return std::string(reinterpret_cast<const char*>(mac.data()), length);
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  // Lengths are compared first, which reveals only the length. Equal-length contents are compared
  // in time that does not depend on where they differ.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace pilvo::secrets
