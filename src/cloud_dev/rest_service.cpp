/*
 * Turns one /rest/v1 request into a planned SQL statement or an error, runs it in one transaction
 * as the caller, and shapes the answer. The route decides the plan: names under rpc/ become a
 * procedure call, other names become a select, insert, update or delete on a table. A Problem met
 * while planning is answered before any connection is leased. Table results come back as JSON
 * array text plus a row count, from which the body and the Content-Range and Preference-Applied
 * headers are built.
 */
#include "cloud_dev/rest_service.hpp"

#include "cloud_dev/rest_errors.hpp"
#include "cloud_dev/rest_query.hpp"

namespace pilvo::cloud {

using nlohmann::json;

namespace {

constexpr const char* kSingleObject = "application/vnd.pgrst.object+json";

std::string range(long count) { return count == 0 ? "*/*" : "0-" + std::to_string(count - 1) + "/*"; }

}  // namespace

Answer RestService::handle(const Request& request, const Caller& caller) {
  const std::string route = request.path.substr(std::string("/rest/v1/").size());
  std::variant<rest::Statement, rest::Problem> planned = rest::Problem{404, "PGRST125", "Invalid path specified in request URL"};
  enum class Shape { Rows, Object } shape = Shape::Rows;
  int successStatus = 200;
  bool sendRows = true;
  std::string applied;

  // An empty body parses as JSON null, and a malformed one becomes a discarded value instead of an
  // exception. Only POST and PATCH reject that, so a stray body on GET or DELETE is ignored.
  const auto body = json::parse(request.body.empty() ? "null" : request.body, nullptr, false);
  const bool bodyExpected = request.method == "POST" || request.method == "PATCH";
  if (bodyExpected && body.is_discarded()) {
    return rest::Problem{400, "PGRST102", "Empty or invalid json"}.answer();
  }

  if (route.rfind("rpc/", 0) == 0) {
    const auto* procedure = rest::findProcedure(route.substr(4));
    if (request.method != "POST") return rest::Problem{405, "PGRST101", "Only GET and POST are allowed"}.answer();
    if (!procedure) {
      return rest::Problem{404, "PGRST202",
                           "Could not find the function public." + route.substr(4) + " in the schema cache"}
          .answer();
    }
    planned = rest::call(*procedure, body);
    shape = Shape::Object;
  } else if (const auto* table = rest::findTable(route)) {
    const auto preferences = rest::readPreferences(request.header("prefer"));
    if (request.method == "GET" || request.method == "HEAD") {
      planned = rest::select(*table, request.query, maxRows_);
      // HEAD plans the same select as GET but sends no body, and Content-Range is still set from
      // the count.
      sendRows = request.method == "GET";
    } else if (request.method == "POST") {
      planned = rest::insert(*table, request.query, body, preferences);
      successStatus = 201;
    } else if (request.method == "PATCH") {
      planned = rest::update(*table, request.query, body);
    } else if (request.method == "DELETE") {
      planned = rest::remove(*table, request.query);
    } else {
      return rest::Problem{405, "PGRST117", "Unsupported HTTP method: " + request.method}.answer();
    }
    if (request.method != "GET" && request.method != "HEAD") {
      sendRows = preferences.representation;
      // Without return=representation, PATCH and DELETE answer 204 with no body, while POST keeps
      // 201.
      if (!sendRows && request.method != "POST") successStatus = 204;
      applied = preferences.representation ? "return=representation" : "return=minimal";
      if (request.method == "POST" && preferences.resolution == rest::Preferences::Resolution::MergeDuplicates) {
        applied = "resolution=merge-duplicates, " + applied;
      }
    }
  } else {
    return rest::Problem{404, "PGRST205", "Could not find the table 'public." + route + "' in the schema cache"}.answer();
  }
  // A Problem from planning ends the request here, before a connection is leased.
  if (auto* problem = std::get_if<rest::Problem>(&planned)) return problem->answer();
  const auto& statement = std::get<rest::Statement>(planned);

  auto connection = pool_.lease();
  try {
    CallerTransaction transaction(*connection, caller);
    const auto result = transaction.query(statement.sql.c_str(), statement.params);
    transaction.commit();
    if (shape == Shape::Object) {
      // A procedure that returns one row answers that row as an object.
      return Answer{200, result.rows() ? result.text(0, 0) : "null", "application/json; charset=utf-8", {}};
    }
    // A table statement yields one row: column 0 holds the rows as JSON array text and column 1
    // their count.
    const auto rows = result.text(0, 0);
    const long count = std::stol(result.text(0, 1));
    // A client asking for a single object gets exactly one row unwrapped from the array, or 406
    // when the count is not 1.
    if (request.header("accept") == kSingleObject) {
      if (count != 1) {
        return rest::Problem{406, "PGRST116", "JSON object requested, multiple (or no) rows returned"}.answer();
      }
      const auto array = json::parse(rows);
      return Answer{successStatus, array[0].dump(), std::string(kSingleObject) + "; charset=utf-8", {}};
    }
    Answer answer{successStatus, sendRows ? rows : "", sendRows ? "application/json; charset=utf-8" : "", {}};
    answer.headers.emplace_back("Content-Range", range(count));
    if (!applied.empty()) answer.headers.emplace_back("Preference-Applied", applied);
    return answer;
  } catch (const pg::Error& error) {
    // SQLSTATE class 08 is a connection failure and is passed up. Other database errors become
    // answers that may depend on whether the caller is signed in.
    if (error.sqlstate().rfind("08", 0) == 0) throw;
    return rest::errorAnswer(error, caller.authenticated());
  }
}

}  // namespace pilvo::cloud
