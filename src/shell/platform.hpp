#pragma once

namespace pilvo::shell {

// The operating system's name as native_platform answers it.
#if defined(_WIN32)
inline constexpr const char* kPlatformName = "windows";
#elif defined(__APPLE__)
inline constexpr const char* kPlatformName = "macos";
#else
inline constexpr const char* kPlatformName = "linux";
#endif

}  // namespace pilvo::shell
