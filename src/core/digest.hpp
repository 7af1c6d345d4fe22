#pragma once

#include <string>
#include <string_view>

namespace pilvo {

std::string sha256(std::string_view data);            // 32 raw bytes
std::string base64Encode(std::string_view bytes);      // standard alphabet, padded
std::string hexEncode(std::string_view bytes);
std::string randomBytes(std::size_t count);            // from the system's CSPRNG

// A strong entity tag for a stored representation, quoted as HTTP wants it.
std::string entityTag(std::string_view bytes, std::string_view suffix = {});

}  // namespace pilvo
