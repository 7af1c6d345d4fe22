/*
 * Applies the compiled-in SQL inside one transaction, under an advisory lock held until that
 * transaction ends. A failing file therefore rolls back everything, including the bootstrap and
 * any earlier files of the same run.
 */
#include "cloud_dev/cloud_sql.hpp"

#include <string_view>

namespace pilvo::cloud_sql {

std::vector<std::string> migrate(pg::Connection& connection) {
  pg::Transaction transaction(connection);
  // Two servers starting on one database must not apply a file twice.
  connection.query("select pg_advisory_xact_lock(hashtextextended('pilvo.migrations', 0))");
  // libpq returns a boolean in text form as "t" or "f".
  if (connection.query("select to_regnamespace('auth') is null").text(0, 0) == "t") connection.run(bootstrap());
  connection.run(
      "create schema if not exists supabase_migrations;"
      "create table if not exists supabase_migrations.schema_migrations (version text primary key, name text)");
  std::vector<std::string> applied;
  for (const auto& file : migrations()) {
    const std::string_view name(file.name);
    // The version is the name up to the first underscore, so "0003_profiles.sql" gives "0003". A
    // name without an underscore uses the whole name as its version.
    const std::string version(name.substr(0, name.find('_')));
    if (connection.query("select 1 from supabase_migrations.schema_migrations where version = $1", {version}).rows()) {
      continue;
    }
    connection.run(file.text);
    connection.query("insert into supabase_migrations.schema_migrations (version, name) values ($1, $2)",
                     {version, std::string(name)});
    applied.emplace_back(name);
  }
  transaction.commit();
  return applied;
}

}  // namespace pilvo::cloud_sql
