#pragma once

#include <string>
#include <string_view>

namespace pilvo::password {

// PBKDF2-HMAC-SHA-256 with a random 16-byte salt, stored as
// "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>" so the cost can
// change without invalidating older hashes.
std::string hash(std::string_view password, int iterations);
// False for a wrong password and for a stored value of another form.
bool verify(std::string_view password, std::string_view stored);

}  // namespace pilvo::password
