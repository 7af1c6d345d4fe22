/*
 * Builds parameterized SQL for the REST face from a table, the query pairs and a JSON body. Each
 * builder checks every name against the static tables and procedures and returns a Problem at the
 * first mismatch. Otherwise it assembles one Statement whose values all sit in params. Filters,
 * paging and bodies share one params vector, and each placeholder number is taken from its size
 * when the value is added, so the order of these calls fixes the numbering. Every row-returning
 * statement ends in aggregate, giving one row with the JSON array and its count.
 */
#include "cloud_dev/rest_query.hpp"

#include "cloud_dev/text_split.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

namespace pilvo::cloud::rest {

using nlohmann::json;

namespace {

// Built once; the pointers that findTable and column hand out point into this static list and stay
// valid for the program's life.
const std::vector<Table>& tables() {
  static const std::vector<Table> all{
      {"user_records",
       "public.user_records",
       {"user_id", "id", "operation_id", "kind", "payload", "revision", "deleted_at", "created_at", "updated_at",
        "change_seq"},
       {"user_id", "id"}},
      {"attachments",
       "public.attachments",
       {"user_id", "id", "record_id", "storage_path", "file_name", "mime_type", "size_bytes", "created_at", "updated_at"},
       {"user_id", "id"}},
  };
  return all;
}

// Returns the list's own pointer, not the request text, so only known identifiers reach the SQL;
// nullptr means the name is unknown.
const char* column(const Table& table, const std::string& name) {
  for (const char* candidate : table.columns) {
    if (name == candidate) return candidate;
  }
  return nullptr;
}

// No escaping is done, which holds only because every identifier comes from the fixed lists.
std::string quoted(const char* identifier) { return std::string("\"") + identifier + "\""; }

std::vector<std::string> split(const std::string& text, char separator) {
  const auto parts = splitText(text, separator);
  return {parts.begin(), parts.end()};
}

Problem parseError(const std::string& message) { return {400, "PGRST100", message}; }

Problem unknownColumn(const Table& table, const std::string& name) {
  return {400, "42703", "column " + std::string(table.name) + "." + name + " does not exist"};
}

// These keys steer the statement; every other key is read as a column filter.
bool isReserved(const std::string& key) {
  return key == "select" || key == "order" || key == "limit" || key == "offset" || key == "on_conflict" ||
         key == "columns";
}

// The select list, or every column for "*" or no list.
std::variant<std::vector<const char*>, Problem> selected(const Table& table, const Query& query) {
  // The last select key wins; "" and "*" both select every column.
  std::string list = "*";
  for (const auto& [key, value] : query) {
    if (key == "select") list = value;
  }
  if (list == "*" || list.empty()) return table.columns;
  std::vector<const char*> columns;
  for (const auto& name : split(list, ',')) {
    const char* found = column(table, name);
    if (!found) return unknownColumn(table, name);
    columns.push_back(found);
  }
  return columns;
}

std::string columnList(const std::vector<const char*>& columns, const std::string& prefix = "") {
  std::string out;
  for (const char* name : columns) out += (out.empty() ? "" : ", ") + prefix + quoted(name);
  return out;
}

// "where ..." from the filters, adding their values to params.
std::variant<std::string, Problem> filters(const Table& table, const Query& query, std::vector<pg::Param>& params) {
  static const std::vector<std::pair<std::string, std::string>> kOperators{
      {"eq", "="}, {"neq", "<>"}, {"gt", ">"}, {"gte", ">="}, {"lt", "<"}, {"lte", "<="}, {"like", "like"},
      {"ilike", "ilike"}};
  std::string where;
  // Every non-reserved key must be a column, so an unknown filter name gives 42703 instead of
  // being ignored.
  for (const auto& [key, raw] : query) {
    if (isReserved(key)) continue;
    const char* name = column(table, key);
    if (!name) return unknownColumn(table, key);
    std::string value = raw;
    bool negate = false;
    // e.g. "not.eq.5" sets negate and leaves "eq.5".
    if (value.rfind("not.", 0) == 0) {
      negate = true;
      value = value.substr(4);
    }
    // Only the first dot splits, so "eq.1.5" gives operator eq and operand "1.5".
    const auto dot = value.find('.');
    if (dot == std::string::npos) return parseError("\"failed to parse filter (" + raw + ")\"");
    const auto op = value.substr(0, dot);
    const auto operand = value.substr(dot + 1);
    const std::string target = std::string(table.sqlName) + "." + quoted(name);
    std::string condition;
    // is accepts only the four fixed words and adds no parameter.
    if (op == "is") {
      static const std::vector<std::pair<std::string, std::string>> kIs{
          {"null", "null"}, {"true", "true"}, {"false", "false"}, {"unknown", "unknown"}};
      const auto found = std::find_if(kIs.begin(), kIs.end(), [&](const auto& pair) { return pair.first == operand; });
      if (found == kIs.end()) return parseError("\"failed to parse filter (" + raw + ")\"");
      condition = target + " is " + found->second;
    } else if (op == "in") {
      // in.(a,b,c): the list travels as one array parameter, never as SQL text.
      if (operand.size() < 2 || operand.front() != '(' || operand.back() != ')') {
        return parseError("\"failed to parse filter (" + raw + ")\"");
      }
      // Each element is wrapped in double quotes with quote and backslash escaped, e.g. (x,y)
      // becomes the array literal {"x","y"}.
      std::string array = "{";
      for (const auto& element : split(operand.substr(1, operand.size() - 2), ',')) {
        array += (array.size() > 1 ? ",\"" : "\"");
        for (const char c : element) {
          if (c == '"' || c == '\\') array += '\\';
          array += c;
        }
        array += '"';
      }
      params.emplace_back(array + "}");
      // With id=in.(x,y) as the first filter this gives public.user_records."id" = any($1) with $1
      // = {"x","y"}.
      condition = target + " = any($" + std::to_string(params.size()) + ")";
    } else {
      const auto found =
          std::find_if(kOperators.begin(), kOperators.end(), [&](const auto& pair) { return pair.first == op; });
      if (found == kOperators.end()) return parseError("\"failed to parse filter (" + raw + ")\"");
      params.emplace_back(operand);
      // Like patterns use * for % in the query string.
      std::string placeholder = "$" + std::to_string(params.size());
      // e.g. like.ab* matches as ab%; the replacement happens in SQL on the bound value.
      if (op == "like" || op == "ilike") placeholder = "replace(" + placeholder + ", '*', '%')";
      condition = target + " " + found->second + " " + placeholder;
    }
    where += (where.empty() ? " where " : " and ") + (negate ? "not (" + condition + ")" : condition);
  }
  // Conditions are joined with and; with no filters the string is empty and the statement covers
  // the whole table.
  return where;
}

std::variant<std::string, Problem> ordering(const Table& table, const Query& query) {
  std::string order;
  for (const auto& [key, value] : query) {
    if (key != "order") continue;
    // e.g. order=created_at.desc.nullslast gives order by public.user_records."created_at" desc
    // nulls last; further comma terms and order keys are appended in turn.
    for (const auto& term : split(value, ',')) {
      const auto parts = split(term, '.');
      const char* name = column(table, parts[0]);
      if (!name) return unknownColumn(table, parts[0]);
      std::string clause = std::string(table.sqlName) + "." + quoted(name);
      for (std::size_t i = 1; i < parts.size(); ++i) {
        if (parts[i] == "asc") clause += " asc";
        else if (parts[i] == "desc") clause += " desc";
        else if (parts[i] == "nullsfirst") clause += " nulls first";
        else if (parts[i] == "nullslast") clause += " nulls last";
        else return parseError("\"failed to parse order (" + value + ")\"");
      }
      order += (order.empty() ? " order by " : ", ") + clause;
    }
  }
  return order;
}

// At most 18 digits keeps std::stol within a 64-bit long and rejects signs and blanks.
bool digits(const std::string& text) {
  return !text.empty() && text.size() <= 18 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::variant<std::string, Problem> paging(const Query& query, long maxRows, std::vector<pg::Param>& params) {
  // The smaller of maxRows and the requested limit wins: with maxRows 1000, limit=50 gives 50 and
  // limit=5000 gives 1000. The limit goes in as digits because it is already a checked number.
  long limit = maxRows;
  std::string offset;
  for (const auto& [name, value] : query) {
    if (name != "limit" && name != "offset") continue;
    if (!digits(value)) return parseError("\"failed to parse " + name + " (" + value + ")\"");
    if (name == "limit") {
      limit = std::min(limit, std::stol(value));
    } else {
      // The offset is bound as a parameter and cast to bigint.
      params.emplace_back(value);
      offset = " offset $" + std::to_string(params.size()) + "::bigint";
    }
  }
  return " limit " + std::to_string(limit) + offset;
}

template <typename T>
const Problem* problemIn(const std::variant<T, Problem>& value) {
  return std::get_if<Problem>(&value);
}

// json_agg yields null on zero rows, so coalesce turns that into []; count(*) counts the same
// rows.
std::string aggregate(const std::string& rows) {
  return "select coalesce(json_agg(t), '[]'::json)::text, count(*) from (" + rows + ") t";
}

}  // namespace

// Returns nullptr for a name that is not in tables().
const Table* findTable(const std::string& name) {
  for (const auto& table : tables()) {
    if (name == table.name) return &table;
  }
  return nullptr;
}

// required false lets a caller omit p_deleted_at.
const Procedure* findProcedure(const std::string& name) {
  static const std::vector<Procedure> all{
      {"apply_record_change",
       "public.apply_record_change",
       {{"p_id", "uuid", true},
        {"p_operation_id", "uuid", true},
        {"p_kind", "text", true},
        {"p_payload", "jsonb", true},
        {"p_expected_revision", "bigint", true},
        {"p_deleted_at", "timestamptz", false}}},
      {"apply_record_changes", "public.apply_record_changes", {{"p_changes", "jsonb", true}}},
  };
  for (const auto& procedure : all) {
    if (name == procedure.name) return &procedure;
  }
  return nullptr;
}

Answer Problem::answer() const {
  return jsonAnswer(status, {{"code", code}, {"details", nullptr}, {"hint", nullptr}, {"message", message}});
}

Preferences readPreferences(const std::string& header) {
  Preferences preferences;
  for (auto token : split(header, ',')) {
    // Whitespace is removed inside tokens, so "return = representation" also matches; when both
    // resolution tokens appear, the later one wins.
    token.erase(std::remove_if(token.begin(), token.end(), [](unsigned char c) { return std::isspace(c); }), token.end());
    if (token == "return=representation") preferences.representation = true;
    if (token == "resolution=merge-duplicates") preferences.resolution = Preferences::Resolution::MergeDuplicates;
    if (token == "resolution=ignore-duplicates") preferences.resolution = Preferences::Resolution::IgnoreDuplicates;
  }
  return preferences;
}

std::variant<Statement, Problem> select(const Table& table, const Query& query, long maxRows) {
  Statement statement;
  // Filters run before paging so filter values take the first placeholders and the offset the
  // next, e.g. one eq filter is $1 and the offset $2.
  const auto columns = selected(table, query);
  if (auto* problem = problemIn(columns)) return *problem;
  const auto where = filters(table, query, statement.params);
  if (auto* problem = problemIn(where)) return *problem;
  const auto order = ordering(table, query);
  if (auto* problem = problemIn(order)) return *problem;
  const auto page = paging(query, maxRows, statement.params);
  if (auto* problem = problemIn(page)) return *problem;
  statement.sql = aggregate("select " + columnList(std::get<0>(columns), std::string(table.sqlName) + ".") + " from " +
                            table.sqlName + std::get<std::string>(where) + std::get<std::string>(order) +
                            std::get<std::string>(page));
  return statement;
}

std::variant<Statement, Problem> insert(const Table& table, const Query& query, const json& body,
                                        const Preferences& preferences) {
  // A single object is treated as a one-row array.
  const json rows = body.is_array() ? body : json::array({body});
  if (rows.empty() || !std::all_of(rows.begin(), rows.end(), [](const json& row) { return row.is_object(); })) {
    return Problem{400, "PGRST102", "Empty or invalid json"};
  }
  std::vector<const char*> columns;
  // Columns come from the first row's keys; every row must have exactly those keys, or the result
  // is PGRST102.
  for (const auto& item : rows[0].items()) {
    const char* name = column(table, item.key());
    if (!name) {
      return Problem{400, "PGRST204",
                     "Could not find the '" + item.key() + "' column of '" + table.name + "' in the schema cache"};
    }
    columns.push_back(name);
  }
  for (const auto& row : rows) {
    if (row.size() != columns.size() ||
        !std::all_of(columns.begin(), columns.end(), [&](const char* name) { return row.contains(name); })) {
      return Problem{400, "PGRST102", "All object keys must match"};
    }
  }

  // The conflict target defaults to the primary key; an on_conflict key replaces it.
  std::vector<const char*> target = table.primaryKey;
  for (const auto& [key, value] : query) {
    if (key != "on_conflict") continue;
    target.clear();
    for (const auto& name : split(value, ',')) {
      const char* found = column(table, name);
      if (!found) return unknownColumn(table, name);
      target.push_back(found);
    }
  }
  std::string conflict;
  // Without a resolution preference no on conflict clause is added, so a duplicate key is left to
  // the database to reject.
  if (preferences.resolution != Preferences::Resolution::None) {
    std::string assignments;
    for (const char* name : columns) {
      if (std::find_if(target.begin(), target.end(), [&](const char* t) { return std::strcmp(t, name) == 0; }) !=
          target.end()) {
        continue;
      }
      assignments += (assignments.empty() ? "" : ", ") + quoted(name) + " = excluded." + quoted(name);
    }
    // Merge updates every inserted column outside the target. If every inserted column is a target
    // there is nothing to set, and do nothing is used.
    const bool merge = preferences.resolution == Preferences::Resolution::MergeDuplicates && !assignments.empty();
    conflict = " on conflict (" + columnList(target) + ") do " + (merge ? "update set " + assignments : "nothing");
  }
  const auto returned = selected(table, query);
  if (auto* problem = problemIn(returned)) return *problem;
  Statement statement;
  // The whole array is one parameter; jsonb_populate_recordset turns it into rows of the table's
  // type, and only the listed columns are inserted.
  statement.params.emplace_back(rows.dump());
  statement.sql = "with t as (insert into " + std::string(table.sqlName) + " (" + columnList(columns) + ") select " +
                  columnList(columns) + " from jsonb_populate_recordset(null::" + table.sqlName + ", $1::jsonb)" +
                  conflict + " returning " + columnList(std::get<0>(returned)) + ") " + aggregate("select * from t");
  return statement;
}

std::variant<Statement, Problem> update(const Table& table, const Query& query, const json& body) {
  // An empty object would give an empty set list, so it is refused.
  if (!body.is_object() || body.empty()) return Problem{400, "PGRST102", "Empty or invalid json"};
  Statement statement;
  // The body is $1, so filter values in this statement start at $2.
  statement.params.emplace_back(body.dump());
  std::string assignments;
  for (const auto& item : body.items()) {
    const char* name = column(table, item.key());
    if (!name) {
      return Problem{400, "PGRST204",
                     "Could not find the '" + item.key() + "' column of '" + table.name + "' in the schema cache"};
    }
    // e.g. {"payload": …} gives "payload" = r."payload", read from the body row r.
    assignments += (assignments.empty() ? "" : ", ") + quoted(name) + " = r." + quoted(name);
  }
  const auto where = filters(table, query, statement.params);
  if (auto* problem = problemIn(where)) return *problem;
  const auto returned = selected(table, query);
  if (auto* problem = problemIn(returned)) return *problem;
  statement.sql = "with t as (update " + std::string(table.sqlName) + " set " + assignments +
                  " from jsonb_populate_record(null::" + table.sqlName + ", $1::jsonb) r" +
                  std::get<std::string>(where) + " returning " +
                  columnList(std::get<0>(returned), std::string(table.sqlName) + ".") + ") " +
                  aggregate("select * from t");
  return statement;
}

std::variant<Statement, Problem> remove(const Table& table, const Query& query) {
  Statement statement;
  // With no filters the delete covers every row of the table.
  const auto where = filters(table, query, statement.params);
  if (auto* problem = problemIn(where)) return *problem;
  const auto returned = selected(table, query);
  if (auto* problem = problemIn(returned)) return *problem;
  statement.sql = "with t as (delete from " + std::string(table.sqlName) + std::get<std::string>(where) +
                  " returning " + columnList(std::get<0>(returned), std::string(table.sqlName) + ".") + ") " +
                  aggregate("select * from t");
  return statement;
}

std::variant<Statement, Problem> call(const Procedure& procedure, const json& arguments) {
  // Each named parameter is struck from given. A leftover key, a missing required parameter or
  // non-object arguments all give PGRST202 with the full signature.
  std::set<std::string> given;
  if (arguments.is_object()) {
    for (const auto& item : arguments.items()) given.insert(item.key());
  }
  std::string signature, record, named;
  bool matches = arguments.is_object();
  for (const auto& parameter : procedure.parameters) {
    signature += (signature.empty() ? "" : ", ") + std::string(parameter.name);
    const bool present = given.erase(parameter.name) > 0;
    matches = matches && (present || !parameter.required);
    if (!present) continue;
    // Only the parameters given enter the record definition and the call; omitted optional ones
    // are left out of the call.
    record += (record.empty() ? "" : ", ") + quoted(parameter.name) + " " + parameter.type;
    named += (named.empty() ? "" : ", ") + std::string(parameter.name) + " => x." + quoted(parameter.name);
  }
  if (!matches || !given.empty()) {
    return Problem{404, "PGRST202",
                   "Could not find the function " + std::string(procedure.sqlName) + "(" + signature +
                       ") in the schema cache"};
  }
  Statement statement;
  statement.params.emplace_back(arguments.dump());
  // e.g. {"p_changes": […]} gives jsonb_to_record($1::jsonb) as x("p_changes" jsonb),
  // public.apply_record_changes(p_changes => x."p_changes") r.
  statement.sql = "select to_json(r)::text from jsonb_to_record($1::jsonb) as x(" + record + "), " +
                  procedure.sqlName + "(" + named + ") r";
  return statement;
}

}  // namespace pilvo::cloud::rest
