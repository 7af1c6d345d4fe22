// The translation of REST requests into statements, for what it refuses and
// for keeping every value out of the statement text. What the statements
// return is tested against the database in the router tests.
#include "cloud_dev/rest_query.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace pilvo::cloud::rest {
namespace {

using nlohmann::json;

// Dereferences the lookup without a check; the first test shows that findTable finds this name.
const Table& records() { return *findTable("user_records"); }

// Folds a plan into one Problem. An accepted plan becomes status 0 with code "accepted", so a
// single comparison on code can expect either a refusal or acceptance.
Problem problemOf(const std::variant<Statement, Problem>& planned) {
  const auto* problem = std::get_if<Problem>(&planned);
  return problem ? *problem : Problem{0, "accepted", ""};
}

TEST(RestQuery, OnlyTheExposedTablesAndProceduresExist) {
  EXPECT_TRUE(findTable("user_records"));
  EXPECT_TRUE(findTable("attachments"));
  EXPECT_TRUE(findProcedure("apply_record_change"));
  EXPECT_TRUE(findProcedure("apply_record_changes"));
  // The names include a table name with a trailing semicolon and an empty string. The test expects
  // both lookups to refuse each of them, so a name must match exactly to be found.
  for (const char* hidden : {"record_operations", "users", "pg_authid", "user_records;", ""}) {
    SCOPED_TRACE(hidden);
    EXPECT_FALSE(findTable(hidden));
    EXPECT_FALSE(findProcedure(hidden));
  }
}

TEST(RestQuery, ReadsRefuseWhatTheyCannotName) {
  struct Case {
    const char* name;
    Query query;
    int status;
    const char* code;
  };
  // The expected codes split the refusals. 42703 marks a column the table does not have, whether
  // in select, a filter or order. PGRST100 marks a filter, order or limit that is malformed.
  const std::vector<Case> cases{
      {"unknown column in select", {{"select", "id,secret"}}, 400, "42703"},
      {"unknown column in a filter", {{"owner", "eq.x"}}, 400, "42703"},
      {"filter without operator", {{"kind", "todo"}}, 400, "PGRST100"},
      {"unknown operator", {{"kind", "regex.x"}}, 400, "PGRST100"},
      {"is with a value", {{"deleted_at", "is.yesterday"}}, 400, "PGRST100"},
      {"unknown order direction", {{"order", "updated_at.sideways"}}, 400, "PGRST100"},
      {"order by an unknown column", {{"order", "secret.asc"}}, 400, "42703"},
      {"limit not a number", {{"limit", "1;"}}, 400, "PGRST100"},
      {"in without its list", {{"id", "in.a,b"}}, 400, "PGRST100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto problem = problemOf(select(records(), c.query, 1000));
    EXPECT_EQ(problem.status, c.status);
    EXPECT_EQ(problem.code, c.code);
  }
  // Only known columns, a known operator and a known direction are accepted. This shows that each
  // case above was refused for its one bad part.
  EXPECT_EQ(problemOf(select(records(), {{"select", "id,operation_id,kind,payload,revision,deleted_at,updated_at"},
                                         {"kind", "neq.app_pin"},
                                         {"order", "updated_at.asc"}},
                                        1000))
                .code,
            "accepted");
}

TEST(RestQuery, ValuesTravelAsParametersNeverAsStatementText) {
  // The text holds a quote, a statement terminator and a comment marker. It would change the
  // statement if it were pasted into the SQL.
  const std::string hostile = "x'; drop table public.user_records; --";
  const auto planned = select(records(), {{"kind", "eq." + hostile}, {"id", "neq." + hostile}, {"limit", "5"}}, 1000);
  ASSERT_TRUE(std::holds_alternative<Statement>(planned));
  const auto& statement = std::get<Statement>(planned);
  // Two filters give exactly two parameters, so the limit adds none. The first parameter carries
  // the hostile text unchanged after its "eq." prefix.
  EXPECT_EQ(statement.sql.find("drop table"), std::string::npos);
  ASSERT_EQ(statement.params.size(), 2u);
  EXPECT_EQ(*statement.params[0].value, hostile);

  // A list travels as one array parameter; a quote or backslash in it stays inside its element.
  const auto listed = select(records(), {{"id", "in.(a\"b,c\\d," + hostile + ")"}}, 1000);
  ASSERT_TRUE(std::holds_alternative<Statement>(listed));
  EXPECT_EQ(std::get<Statement>(listed).sql.find("drop table"), std::string::npos);
  ASSERT_EQ(std::get<Statement>(listed).params.size(), 1u);
  // The list becomes an array literal with each element double-quoted. A quote becomes \" and a
  // backslash becomes \\, so a"b turns into "a\"b" and c\d into "c\\d".
  EXPECT_EQ(*std::get<Statement>(listed).params[0].value, "{\"a\\\"b\",\"c\\\\d\",\"" + hostile + "\"}");

  // Write bodies follow the same rule: a value in the body never reaches the statement text.
  const auto inserted = insert(*findTable("attachments"), {}, json{{"file_name", hostile}}, {});
  ASSERT_TRUE(std::holds_alternative<Statement>(inserted));
  EXPECT_EQ(std::get<Statement>(inserted).sql.find("drop table"), std::string::npos);
}

TEST(RestQuery, WritesRefuseBodiesThatDoNotFitTheTable) {
  const auto& attachments = *findTable("attachments");
  struct Case {
    const char* name;
    json body;
    const char* code;
  };
  // PGRST204 means a body key that is not a column. PGRST102 means a body of the wrong shape: not
  // an object, an empty array, or rows whose key sets differ.
  const std::vector<Case> cases{
      {"unknown column", {{"id", "x"}, {"owner_secret", 1}}, "PGRST204"},
      {"not an object", json::array({1, 2}), "PGRST102"},
      {"empty list", json::array(), "PGRST102"},
      {"rows with different keys", json::array({{{"id", "a"}}, {{"file_name", "b"}}}), "PGRST102"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(problemOf(insert(attachments, {}, c.body, {})).code, c.code);
  }
  // on_conflict is checked against the table's columns like a read filter, so an unknown name
  // gives 42703.
  EXPECT_EQ(problemOf(insert(attachments, {{"on_conflict", "user_id,secret"}}, json{{"id", "a"}}, {})).code, "42703");
  // An update with nothing to set is refused as a bad body.
  EXPECT_EQ(problemOf(update(attachments, {}, json::object())).code, "PGRST102");
}

TEST(RestQuery, TheProcedureTakesExactlyItsNamedArguments) {
  const auto& procedure = *findProcedure("apply_record_change");
  // Every argument the procedure takes. The test accepts the set with p_deleted_at removed, so
  // that argument is optional.
  const json full{{"p_id", "a"},      {"p_operation_id", "b"},      {"p_kind", "todo"},
                  {"p_payload", json::object()}, {"p_expected_revision", 0}, {"p_deleted_at", nullptr}};
  EXPECT_EQ(problemOf(call(procedure, full)).code, "accepted");
  auto withoutOptional = full;
  withoutOptional.erase("p_deleted_at");
  EXPECT_EQ(problemOf(call(procedure, withoutOptional)).code, "accepted");

  auto missing = full;
  missing.erase("p_expected_revision");
  auto extra = full;
  extra["p_user_id"] = "someone-else";
  // A required argument missing, an argument the procedure lacks, or a non-object body all get the
  // 404 PGRST202 refusal. So a call must match the procedure's names exactly.
  for (const auto& [name, arguments] : std::vector<std::pair<const char*, json>>{
           {"a required argument missing", missing}, {"an argument it does not have", extra}, {"not an object", json::array()}}) {
    SCOPED_TRACE(name);
    const auto problem = problemOf(call(procedure, arguments));
    EXPECT_EQ(problem.status, 404);
    EXPECT_EQ(problem.code, "PGRST202");
  }
}

TEST(RestQuery, PreferencesAreReadFromTheHeader) {
  // The header is split on commas, so the order of entries does not matter. The next case shows
  // that a space after a comma is tolerated.
  const auto merge = readPreferences("resolution=merge-duplicates,return=minimal");
  EXPECT_EQ(merge.resolution, Preferences::Resolution::MergeDuplicates);
  EXPECT_FALSE(merge.representation);
  const auto represent = readPreferences("return=representation, resolution=ignore-duplicates");
  EXPECT_TRUE(represent.representation);
  EXPECT_EQ(represent.resolution, Preferences::Resolution::IgnoreDuplicates);
  // An empty header leaves the resolution at None.
  EXPECT_EQ(readPreferences("").resolution, Preferences::Resolution::None);
}

}  // namespace
}  // namespace pilvo::cloud::rest
