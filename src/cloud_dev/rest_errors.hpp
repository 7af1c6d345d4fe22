#pragma once

#include "cloud_dev/cloud_http.hpp"
#include "cloud_dev/pg.hpp"

namespace pilvo::cloud::rest {

// A database error as the hosted REST layer answers it: the HTTP status of
// its SQLSTATE table, and {"code","details","hint","message"}. SQLSTATE
// PGRST carries its own answer as JSON in the message (body) and the detail
// (status and headers); PTnnn means HTTP status nnn.
Answer errorAnswer(const pg::Error& error, bool authenticated);

int statusFor(const std::string& sqlstate, bool authenticated);

}  // namespace pilvo::cloud::rest
