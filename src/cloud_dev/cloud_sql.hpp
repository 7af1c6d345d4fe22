#pragma once

#include "cloud_dev/pg.hpp"

#include <string>
#include <vector>

namespace pilvo::cloud_sql {

struct SqlFile {
  const char* name;
  const char* text;
};

// deploy/supabase/local/bootstrap.sql, compiled in.
const char* bootstrap();
// deploy/supabase/migrations/*.sql in name order, compiled in.
const std::vector<SqlFile>& migrations();

// Brings a database up to date: the local stand-in first when the database
// has no auth schema (a plain PostgreSQL), then every migration not yet
// recorded in supabase_migrations.schema_migrations, all in one transaction.
// Returns the names of the migrations applied.
std::vector<std::string> migrate(pg::Connection& connection);

}  // namespace pilvo::cloud_sql
