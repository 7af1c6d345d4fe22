#pragma once

#include "cloud_dev/cloud_sql.hpp"
#include "cloud_dev/pg.hpp"
#include "cloud_dev/postgres_server.hpp"

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace pilvo::testing {

// One throw-away PostgreSQL per test program, brought up to date with the
// shipped migrations on first use and stopped when the program exits. Tests
// stay apart by using fresh users and ids, not fresh databases.
inline const std::string& cloudConninfo() {
  static const auto server = [] {
    auto started = PostgresServer::temporary();
    pg::Connection connection(started->conninfo());
    cloud_sql::migrate(connection);
    return started;
  }();
  static const std::string conninfo = server->conninfo();
  return conninfo;
}

inline std::string randomUuid() {
  static std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<unsigned> hex(0, 15);
  std::string id = "xxxxxxxx-xxxx-4xxx-8xxx-xxxxxxxxxxxx";
  for (char& c : id) {
    if (c == 'x') c = "0123456789abcdef"[hex(generator)];
  }
  return id;
}

// Adds an account the way the auth service would and returns its id.
inline std::string createUser(pg::Connection& connection) {
  const auto id = randomUuid();
  connection.query("insert into auth.users (id, email) values ($1, $2)", {id, id + "@contoh.id"});
  return id;
}

// Runs one statement in its own transaction as the REST layer does: as role
// authenticated with the user's claims, or as anon when the user is empty.
inline pg::Result runAs(pg::Connection& connection, const std::string& user, const char* sql,
                        const std::vector<pg::Param>& params = {}) {
  pg::Transaction transaction(connection);
  const std::string claims = user.empty() ? R"({"role":"anon"})"
                                          : R"({"role":"authenticated","sub":")" + user + "\"}";
  connection.query("select set_config('role', $1, true), set_config('request.jwt.claims', $2, true)",
                   {user.empty() ? "anon" : "authenticated", claims});
  auto result = connection.query(sql, params);
  transaction.commit();
  return result;
}

}  // namespace pilvo::testing
