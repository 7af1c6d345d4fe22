#pragma once

#include "cloud_dev/cloud_http.hpp"
#include "cloud_dev/pg.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <variant>
#include <vector>

namespace pilvo::cloud::rest {

// The tables and the procedures that the REST face exposes. Every identifier
// in a statement comes from here; what a request names is only matched
// against these lists, and every value travels as a parameter.
struct Table {
  const char* name;
  const char* sqlName;
  std::vector<const char*> columns;
  std::vector<const char*> primaryKey;
};

struct Procedure {
  struct Parameter {
    const char* name;
    const char* type;
    bool required;
  };
  const char* name;
  const char* sqlName;
  std::vector<Parameter> parameters;
};

const Table* findTable(const std::string& name);
const Procedure* findProcedure(const std::string& name);

// A refusal before the database is asked, in the REST error shape.
struct Problem {
  int status;
  std::string code;
  std::string message;
  Answer answer() const;
};

// One statement whose single row holds the JSON array of affected rows (text)
// and their count.
struct Statement {
  std::string sql;
  std::vector<pg::Param> params;
};

// The client's Prefer header.
struct Preferences {
  bool representation = false;
  enum class Resolution { None, MergeDuplicates, IgnoreDuplicates } resolution = Resolution::None;
};
Preferences readPreferences(const std::string& header);

using Query = std::vector<std::pair<std::string, std::string>>;

// At most maxRows rows, whatever limit the query asks for.
std::variant<Statement, Problem> select(const Table& table, const Query& query, long maxRows);
std::variant<Statement, Problem> insert(const Table& table, const Query& query, const nlohmann::json& body,
                                        const Preferences& preferences);
std::variant<Statement, Problem> update(const Table& table, const Query& query, const nlohmann::json& body);
std::variant<Statement, Problem> remove(const Table& table, const Query& query);
// One row: the procedure's result as a JSON object (text).
std::variant<Statement, Problem> call(const Procedure& procedure, const nlohmann::json& arguments);

}  // namespace pilvo::cloud::rest
