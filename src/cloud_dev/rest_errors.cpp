/*
 * Turns database errors into HTTP answers in the hosted REST layer's shape. statusFor maps a
 * SQLSTATE to a status through two special cases and an ordered prefix table. errorAnswer uses it
 * for ordinary errors, but for SQLSTATE PGRST it builds the answer from JSON the database raised
 * itself.
 */
#include "cloud_dev/rest_errors.hpp"

#include <nlohmann/json.hpp>

#include <cctype>

namespace pilvo::cloud::rest {

using nlohmann::json;

namespace {

// An empty detail or hint becomes JSON null rather than "".
json orNull(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

// rfind from position 0 can only match at the start, e.g. "23505" starts with "23".
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

int statusFor(const std::string& sqlstate, bool authenticated) {
  struct Rule {
    const char* prefix;
    int status;
  };
  // Exact codes first, then classes, as the hosted REST layer maps them.
  static const Rule kRules[] = {
      {"23503", 409}, {"23505", 409}, {"25006", 405}, {"P0001", 400}, {"42883", 404}, {"42P01", 404},
      {"53400", 500}, {"08", 503},    {"09", 500},    {"0L", 403},    {"0P", 403},    {"25", 500},
      {"28", 403},    {"2D", 500},    {"38", 500},    {"39", 500},    {"3B", 500},    {"40", 500},
      {"53", 503},    {"54", 413},    {"55", 500},    {"57", 500},    {"58", 500},    {"F0", 500},
      {"HV", 500},    {"P0", 500},    {"XX", 500},
  };
  // Insufficient privilege is 401 without authentication and 403 with it.
  if (sqlstate == "42501") return authenticated ? 403 : 401;
  // The last three characters are the status, e.g. "PT404" gives 404.
  if (sqlstate.size() == 5 && startsWith(sqlstate, "PT") && std::isdigit(static_cast<unsigned char>(sqlstate[2]))) {
    return std::stoi(sqlstate.substr(2));
  }
  // The first match wins, so exact codes come before their classes: "53400" gives 500, while
  // "53100" falls to class "53" and gives 503. A code matching no entry, such as "23502", gives
  // 400.
  for (const auto& rule : kRules) {
    if (startsWith(sqlstate, rule.prefix)) return rule.status;
  }
  return 400;
}

Answer errorAnswer(const pg::Error& error, bool authenticated) {
  if (error.sqlstate() == "PGRST") {
    // Parsing without exceptions yields a discarded value for bad JSON, which fails is_object and
    // leads to the 500 PGRST121 answer.
    const auto body = json::parse(error.what(), nullptr, false);
    const auto detail = json::parse(error.detail(), nullptr, false);
    if (body.is_object() && detail.is_object() && detail.contains("status") && detail["status"].is_number_integer()) {
      json problem{{"code", body.value("code", json(nullptr))},
                   {"details", body.value("details", json(nullptr))},
                   {"hint", body.value("hint", json(nullptr))},
                   {"message", body.value("message", json(nullptr))}};
      // Only string-valued headers are copied; other values are skipped.
      auto answer = jsonAnswer(detail["status"].get<int>(), problem);
      if (detail.contains("headers") && detail["headers"].is_object()) {
        for (const auto& header : detail["headers"].items()) {
          if (header.value().is_string()) answer.headers.emplace_back(header.key(), header.value().get<std::string>());
        }
      }
      return answer;
    }
    return jsonAnswer(500, {{"code", "PGRST121"},
                            {"details", nullptr},
                            {"hint", nullptr},
                            {"message", "Could not parse JSON in the \"RAISE SQLSTATE 'PGRST'\" error"}});
  }
  return jsonAnswer(statusFor(error.sqlstate(), authenticated), {{"code", error.sqlstate()},
                                                                  {"details", orNull(error.detail())},
                                                                  {"hint", orNull(error.hint())},
                                                                  {"message", error.what()}});
}

}  // namespace pilvo::cloud::rest
