/*
 * Wraps libpq. Connection runs statements and, through check, turns every result into either a
 * Result that frees itself or a pg::Error carrying the SQLSTATE, message, detail and hint.
 * Transaction issues begin on construction and rollback on destruction unless commit ran, and its
 * destructor never throws. A missing SQLSTATE is reported as "08006", which the router answers as
 * an unavailable database.
 */
#include "cloud_dev/pg.hpp"

#include <iostream>

namespace pilvo::pg {

namespace {

std::string field(const PGresult* result, int code) {
  const char* value = PQresultErrorField(result, code);
  return value ? value : "";
}

}  // namespace

Connection::Connection(const std::string& conninfo) : connection_(PQconnectdb(conninfo.c_str())) {
  if (!connection_) throw Error("08006", "Tidak cukup memori untuk sambungan basis data.");
  if (PQstatus(connection_.get()) != CONNECTION_OK) {
    throw Error("08006", std::string("Basis data tidak dapat dihubungi: ") + PQerrorMessage(connection_.get()));
  }
  // Notices (for example "relation already exists, skipping") are not errors.
  PQsetNoticeProcessor(connection_.get(), [](void*, const char*) {}, nullptr);
}

void Connection::run(std::string_view sql) { check(PQexec(connection_.get(), std::string(sql).c_str())); }

// Each Param points libpq at its own string's bytes, which stay alive for the call. An empty
// optional is sent as SQL NULL and a binary Param as raw bytes with its length, while results
// always come back as text.
Result Connection::query(const char* sql, const std::vector<Param>& params) {
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  for (const auto& param : params) {
    values.push_back(param.value ? param.value->data() : nullptr);
    lengths.push_back(param.value ? static_cast<int>(param.value->size()) : 0);
    formats.push_back(param.binary ? 1 : 0);
  }
  return check(PQexecParams(connection_.get(), sql, static_cast<int>(params.size()), nullptr, values.data(),
                            lengths.data(), formats.data(), 0));
}

void Connection::reset() { PQreset(connection_.get()); }

Result Connection::check(PGresult* raw) {
  // The Result is built before any check, so the PGresult is cleared even when this throws.
  Result result(raw);
  const auto status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
  // When there is no result at all, the connection's own message is reported with state 08006.
  if (!raw) throw Error("08006", PQerrorMessage(connection_.get()));
  const auto sqlstate = field(raw, PG_DIAG_SQLSTATE);
  auto message = field(raw, PG_DIAG_MESSAGE_PRIMARY);
  if (message.empty()) message = PQerrorMessage(connection_.get());
  throw Error(sqlstate.empty() ? "08006" : sqlstate, message, field(raw, PG_DIAG_MESSAGE_DETAIL),
              field(raw, PG_DIAG_MESSAGE_HINT));
}

Transaction::~Transaction() {
  if (!open_) return;
  try {
    connection_.run("rollback");
  } catch (const Error& error) {
    // A broken connection has no transaction left to roll back; the pool
    // resets it before the next use.
    std::cerr << "rollback: " << error.what() << "\n";
  }
}

std::string decodeByteaHex(std::string_view text) {
  // Only the hex form is read, and hex digits may be either case, so "\x0aFF" gives the two bytes
  // 0x0a and 0xff.
  if (text.substr(0, 2) != "\\x") throw std::invalid_argument("bytea is not in hex form");
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("bytea hex digit");
  };
  std::string bytes;
  bytes.reserve((text.size() - 2) / 2);
  for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<char>(nibble(text[i]) * 16 + nibble(text[i + 1])));
  }
  return bytes;
}

}  // namespace pilvo::pg
