#pragma once

#include <libpq-fe.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pilvo::pg {

// A failed statement, with the server's diagnostic fields kept apart so that
// callers can answer in the REST layer's error shape.
class Error : public std::runtime_error {
 public:
  Error(std::string sqlstate, const std::string& message, std::string detail = {}, std::string hint = {})
      : std::runtime_error(message), sqlstate_(std::move(sqlstate)), detail_(std::move(detail)), hint_(std::move(hint)) {}
  const std::string& sqlstate() const { return sqlstate_; }
  const std::string& detail() const { return detail_; }
  const std::string& hint() const { return hint_; }

 private:
  std::string sqlstate_, detail_, hint_;
};

// One statement parameter: text, binary bytes (bytea) or SQL NULL.
struct Param {
  Param() = default;
  Param(std::nullopt_t) {}
  Param(std::string text) : value(std::move(text)) {}
  Param(const char* text) : value(std::string(text)) {}
  static Param bytes(std::string data) {
    Param p(std::move(data));
    p.binary = true;
    return p;
  }
  std::optional<std::string> value;
  bool binary = false;
};

struct ResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};

class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  int rows() const { return PQntuples(result_.get()); }
  bool isNull(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
  std::string text(int row, int column) const {
    return std::string(PQgetvalue(result_.get(), row, column), PQgetlength(result_.get(), row, column));
  }
  std::optional<std::string> optional(int row, int column) const {
    if (isNull(row, column)) return std::nullopt;
    return text(row, column);
  }

 private:
  std::unique_ptr<PGresult, ResultDeleter> result_;
};

struct ConnectionDeleter {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};

class Connection {
 public:
  // Throws Error with sqlstate "08006" when the server cannot be reached.
  explicit Connection(const std::string& conninfo);

  // Runs one or more statements without parameters (migrations, BEGIN).
  void run(std::string_view sql);
  // One statement with parameters; text results.
  Result query(const char* sql, const std::vector<Param>& params = {});

  bool healthy() const { return PQstatus(connection_.get()) == CONNECTION_OK; }
  void reset();

 private:
  Result check(PGresult* result);
  std::unique_ptr<PGconn, ConnectionDeleter> connection_;
};

// Begins on construction; rolls back on destruction unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& connection) : connection_(connection) { connection_.run("begin"); }
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit() {
    connection_.run("commit");
    open_ = false;
  }

 private:
  Connection& connection_;
  bool open_ = true;
};

// Decodes PostgreSQL's hex text form of bytea ("\x4142").
std::string decodeByteaHex(std::string_view text);

}  // namespace pilvo::pg
