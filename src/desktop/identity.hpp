#pragma once

namespace pilvo {

// Names the single-instance lock and socket and the folders of stored page data.
inline constexpr const char* kApplicationIdentifier = "app.pilvo.desktop";
// Pages load from pilvo://localhost/.
inline constexpr const char* kDocumentScheme = "pilvo";

inline constexpr const char* kMainWindow = "main";
inline constexpr const char* kCompanionWindow = "companion";

}  // namespace pilvo
