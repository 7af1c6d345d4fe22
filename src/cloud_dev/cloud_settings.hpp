#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pilvo::cloud {

struct CloudSettings {
  // Checked against the apikey header of every call, as the hosted gateway does.
  std::string publishableKey;
  // Signs access tokens (HS256). Never printed.
  std::string jwtSecret;
  // This server's address as the page sees it: the token issuer and the base
  // of the links in mails.
  std::string publicUrl;
  // Where auth links return when redirect_to is missing or not allowed.
  std::string siteUrl;
  // Further origins that redirect_to may point at.
  std::vector<std::string> redirectOrigins;
  std::int64_t accessTokenSeconds = 3600;
  // A refresh token shown again this soon after its rotation gets the same
  // successor (two tabs refreshing at once); later it ends the session.
  std::int64_t refreshReuseSeconds = 10;
  std::int64_t linkSeconds = 3600;
  int passwordIterations = 600000;
  // Sign-up answers without a session until the mailed link is opened.
  bool confirmEmail = false;
  // Access-Control-Allow-Origin for every answer.
  std::string allowOrigin = "*";
  std::size_t maxUploadBytes = 10 * 1024 * 1024;
  // Rows one table read answers at most, whatever limit it asks for: the
  // hosted REST layer's default, so a client that does not page is caught here.
  long maxRows = 1000;
};

}  // namespace pilvo::cloud
