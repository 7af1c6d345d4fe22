// The shipped migrations on a real PostgreSQL: the record procedure's rules
// and the access rules, exercised as role authenticated with a user's claims,
// the way every REST and storage request reaches the database.
#include "cloud_database.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pilvo::testing {
namespace {

using nlohmann::json;

// The one id at which a PIN row may exist. The tests show each account keeps its own PIN row at
// this same id. Another kind at this id, or kind app_pin at any other id, is refused with 23514.
constexpr const char* kPinId = "00000000-0000-4000-8000-000000000001";

// One client change as apply_record_change takes it. Each Change built from scratch calls
// randomUuid for its operation id, but a copy keeps it; that is how the tests send a repeat.
// expected is the revision the sender believes the row holds, 0 meaning no row yet. Aggregate init
// fills fields in order: Change{id} sets only id, and Change{record, op, "attachment"} also sets
// operation and kind.
struct Change {
  std::string id;
  std::string operation = randomUuid();
  std::string kind = "todo";
  std::string payload = R"({"title":"Beli susu"})";
  long expected = 0;
  std::optional<std::string> deletedAt = std::nullopt;
};

// The four columns that apply and stored both select, in that order. deleted comes from
// `deleted_at is not null`, which PostgreSQL returns as the text "t" or "f".
struct Row {
  long revision;
  std::string operation;
  json payload;
  bool deleted;
};

// Members are initialised in declaration order, so db is open before createUser is called for
// alice and bob. Every test therefore starts with two distinct users on one connection.
class CloudSql : public ::testing::Test {
 protected:
  CloudSql() : db(cloudConninfo()), alice(createUser(db)), bob(createUser(db)) {}

  // Runs the record procedure as user through runAs, reading only the first result row. expected
  // goes as text via std::to_string. An absent deletedAt becomes a null parameter, so no tombstone
  // time is sent. A refusal surfaces as a thrown pg::Error, so tests that expect one wrap the call
  // in sqlstateOf or expectRevisionConflict.
  Row apply(const std::string& user, const Change& change) {
    const auto result = runAs(
        db, user,
        "select revision, operation_id, payload, deleted_at is not null"
        " from public.apply_record_change($1, $2, $3, $4::jsonb, $5, $6::timestamptz)",
        {change.id, change.operation, change.kind, change.payload, std::to_string(change.expected),
         change.deletedAt ? pg::Param(*change.deletedAt) : pg::Param()});
    // A deleted flag of "t" marks a tombstone; any other text reads as a live row.
    return {std::stol(result.text(0, 0)), result.text(0, 1), json::parse(result.text(0, 2)), result.text(0, 3) == "t"};
  }

  // The server's own view of a row, ignoring the access rules.
  std::optional<Row> stored(const std::string& user, const std::string& id) {
    // Queries on db directly rather than through runAs, so no user's access rules hide rows. It
    // filters by user_id as well as id because the same id can exist once for each user.
    const auto result = db.query(
        "select revision, operation_id, payload, deleted_at is not null from public.user_records"
        " where user_id = $1 and id = $2",
        {user, id});
    // No row yields nullopt, which tests use to show that a refused change left nothing behind.
    if (!result.rows()) return std::nullopt;
    return Row{std::stol(result.text(0, 0)), result.text(0, 1), json::parse(result.text(0, 2)), result.text(0, 3) == "t"};
  }

  // Used directly for the server's view, and passed to runAs to act as a user.
  pg::Connection db;
  std::string alice, bob;
};

// The REST layer reads the conflict from the JSON in the error's message.
void expectRevisionConflict(const std::function<void()>& call) {
  // The call must throw. If it returns normally, ADD_FAILURE records a non-fatal failure and the
  // helper ends. Exceptions other than pg::Error pass through to the test.
  try {
    call();
    ADD_FAILURE() << "the change was applied";
  } catch (const pg::Error& error) {
    // ASSERT_EQ returns only from this helper, so the JSON parsing below is skipped when the
    // sqlstate is wrong.
    ASSERT_EQ(error.sqlstate(), "PGRST") << error.what();
    const auto problem = json::parse(error.what());
    EXPECT_EQ(problem["code"], "40001");
    EXPECT_NE(problem["message"].get<std::string>().find("revision_conflict"), std::string::npos);
    EXPECT_EQ(json::parse(error.detail())["status"], 409);
  }
}

// Folds an outcome into one string, the error's sqlstate or "applied", so case tables can compare
// every outcome with a single EXPECT_EQ.
std::string sqlstateOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const pg::Error& error) {
    return error.sqlstate();
  }
  return "applied";
}

// Three changes in sequence, each sent with the revision the previous one returned: expected 0
// gives revision 1, then 1 gives 2, then 2 gives 3.
TEST_F(CloudSql, EachAppliedChangeAdvancesTheRevisionByOne) {
  const auto id = randomUuid();
  Change change{id};
  for (long revision = 1; revision <= 3; ++revision) {
    // A fresh operation id is needed on each pass. Reusing the previous one would be answered as a
    // repeat with the stored row, and the revision would stay put.
    change.operation = randomUuid();
    change.payload = json{{"title", "versi " + std::to_string(revision)}}.dump();
    const auto row = apply(alice, change);
    EXPECT_EQ(row.revision, revision);
    EXPECT_EQ(row.operation, change.operation);
    EXPECT_EQ(row.payload["title"], "versi " + std::to_string(revision));
    change.expected = revision;
  }
}

// Covers the repeat rule in three steps. An operation already applied is answered from the stored
// row, whatever it now carries. The answer is the row's current state, not its state when the
// operation first ran. Only applied operations enter the ledger.
TEST_F(CloudSql, AnOperationIsAppliedOnceHoweverOftenItIsSent) {
  const auto id = randomUuid();
  const Change first{id};
  EXPECT_EQ(apply(alice, first).revision, 1);

  // A repeat (its answer was lost) answers the stored row and changes nothing,
  // even if it arrives with other content or after a later change.
  Change repeatWithOtherContent = first;
  repeatWithOtherContent.payload = R"({"title":"lain"})";
  const auto repeated = apply(alice, repeatWithOtherContent);
  EXPECT_EQ(repeated.revision, 1);
  EXPECT_EQ(repeated.payload["title"], "Beli susu");

  Change second{id};
  second.expected = 1;
  EXPECT_EQ(apply(alice, second).revision, 2);
  // first is replayed after second applied, so the answer is the current row: revision 2, carrying
  // second's operation id.
  const auto late = apply(alice, first);
  EXPECT_EQ(late.revision, 2);
  EXPECT_EQ(late.operation, second.operation);

  // Two applied operations, two ledger entries; the two repeats added none.
  EXPECT_EQ(db.query("select count(*) from public.record_operations where user_id = $1", {alice}).text(0, 0), "2");
}

// Reusing an applied operation id on a different record is neither a repeat nor a new change. It
// is refused with 22023 and creates no row.
TEST_F(CloudSql, AnOperationIdCannotChangeASecondRecord) {
  const Change first{randomUuid()};
  apply(alice, first);
  Change reused{randomUuid()};
  reused.operation = first.operation;
  EXPECT_EQ(sqlstateOf([&] { apply(alice, reused); }), "22023");
  EXPECT_FALSE(stored(alice, reused.id));
}

// Each case builds a fresh record to a given revision, then sends a change whose expected revision
// does not match. The refusal must leave the revision, the payload and the ledger as they were.
TEST_F(CloudSql, AStaleExpectedRevisionIsRefusedAndChangesNothing) {
  struct Case {
    const char* name;
    int changesBefore;  // revision the row holds (0: no row)
    long expected;
  };
  const std::vector<Case> cases{
      {"no row, expected 1", 0, 1},
      {"row at 1, expected 0 (another device created it first)", 1, 0},
      {"row at 2, expected 1 (edited elsewhere)", 2, 1},
      {"row at 2, expected 3 (ahead of the server)", 2, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = randomUuid();
    // Applies changes with expected 0, 1, … so the row ends at revision changesBefore. For
    // example, 2 applies expected 0 then 1, leaving revision 2.
    for (int i = 0; i < c.changesBefore; ++i) {
      Change change{id};
      change.expected = i;
      apply(alice, change);
    }
    Change stale{id};
    stale.expected = c.expected;
    stale.payload = R"({"title":"basi"})";
    expectRevisionConflict([&] { apply(alice, stale); });
    const auto row = stored(alice, id);
    // A missing row counts as revision 0, matching the "no row" case.
    EXPECT_EQ(row ? row->revision : 0, c.changesBefore);
    if (row) {
      EXPECT_EQ(row->payload["title"], "Beli susu");
    }
    // A refused operation was not recorded, so it can be sent again later.
    EXPECT_EQ(db.query("select count(*) from public.record_operations where user_id = $1 and operation_id = $2",
                       {alice, stale.operation})
                  .text(0, 0),
              "0");
  }
}

// A deletion is an ordinary change that bumps the revision and keeps the payload. Here expected 1
// on a row at 1 gives a tombstone at revision 2.
TEST_F(CloudSql, ADeletionKeepsATombstoneWithTheLastContent) {
  const auto id = randomUuid();
  apply(alice, Change{id});
  Change deletion{id};
  deletion.expected = 1;
  deletion.deletedAt = "2025-06-01T08:00:00Z";
  const auto tombstone = apply(alice, deletion);
  EXPECT_EQ(tombstone.revision, 2);
  EXPECT_TRUE(tombstone.deleted);
  EXPECT_EQ(tombstone.payload["title"], "Beli susu");

  // Still listed for the owner, so other devices learn of the deletion.
  const auto listed = runAs(db, alice,
                            "select deleted_at from public.user_records where kind <> 'app_pin' and id = $1", {id});
  ASSERT_EQ(listed.rows(), 1);
  EXPECT_EQ(listed.text(0, 0), "2025-06-01 08:00:00+00");

  // A device that edited the record before seeing the deletion is refused.
  Change lateEdit{id};
  // The tombstone is at revision 2, so an edit still based on revision 1 conflicts.
  lateEdit.expected = 1;
  expectRevisionConflict([&] { apply(alice, lateEdit); });
}

// With no row and expected 0, a deletion creates a tombstone at revision 1 instead of being
// refused.
TEST_F(CloudSql, DeletingARecordTheServerNeverHadStoresATombstone) {
  Change deletion{randomUuid()};
  deletion.deletedAt = "2025-06-01T08:00:00Z";
  const auto row = apply(alice, deletion);
  EXPECT_EQ(row.revision, 1);
  EXPECT_TRUE(row.deleted);
}

// All cases share one record id, so the final check shows that none of them left a row.
TEST_F(CloudSql, MalformedChangesAreRefused) {
  struct Case {
    const char* name;
    Change change;
    const char* sqlstate;
  };
  const auto id = randomUuid();
  std::vector<Case> cases{
      {"negative expected revision", Change{id}, "22023"},
      {"payload that is not an object", Change{id}, "23514"},
      {"empty kind", Change{id}, "23514"},
      {"PIN id with another kind", Change{kPinId}, "23514"},
      {"kind app_pin at another id", Change{id}, "23514"},
  };
  // Cases are built from plain Change values and then adjusted by index, so the order of cases
  // above and these indices must stay in step.
  cases[0].change.expected = -1;
  cases[1].change.payload = "[1,2]";
  cases[2].change.kind = "";
  cases[3].change.kind = "todo";
  cases[4].change.kind = "app_pin";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sqlstateOf([&] { apply(alice, c.change); }), c.sqlstate);
  }
  // A null payload is refused with 22023, a different code from the 23514 for a payload that is
  // not an object.
  EXPECT_EQ(sqlstateOf([&] {
              runAs(db, alice, "select public.apply_record_change($1, $2, 'todo', null, 0)", {id, randomUuid()});
            }),
            "22023");
  EXPECT_FALSE(stored(alice, id));
}

// Checks that a repeat arriving while the first call is still uncommitted waits, then answers the
// committed row instead of applying twice.
TEST_F(CloudSql, ConcurrentRepeatsOfOneOperationApplyOnce) {
  const Change change{randomUuid()};
  pg::Connection holder(cloudConninfo());
  // The transaction stays open until commit below, so the first call's effects are invisible to
  // other sessions meanwhile.
  pg::Transaction first(holder);
  // set_config with is_local true scopes the role and claims to this transaction, so they end at
  // commit.
  holder.query("select set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)",
               {R"({"role":"authenticated","sub":")" + alice + "\"}"});
  holder.query("select public.apply_record_change($1, $2, $3, $4::jsonb, 0)",
               {change.id, change.operation, change.kind, change.payload});
  // The repeat waits for the first call's transaction, then sees its result.
  auto repeat = std::async(std::launch::async, [&] {
    pg::Connection other(cloudConninfo());
    return runAs(other, alice, "select revision from public.apply_record_change($1, $2, $3, $4::jsonb, 0)",
                 {change.id, change.operation, change.kind, change.payload})
        .text(0, 0);
  });
  // A timeout after 200 ms shows the repeat is blocked. Had it returned, it would have acted
  // without seeing the first call.
  EXPECT_EQ(repeat.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  first.commit();
  EXPECT_EQ(repeat.get(), "1");
  EXPECT_EQ(stored(alice, change.id)->revision, 1);
}

// Four sessions each send a change based on revision 1 at once. Each builds its own Change, so
// their operation ids differ and none is treated as a repeat. Exactly one should apply and the
// other three get revision conflicts.
TEST_F(CloudSql, ConcurrentChangesFromOneRevisionLetExactlyOneWin) {
  const auto id = randomUuid();
  apply(alice, Change{id});
  std::vector<std::future<std::string>> outcomes;
  for (int device = 0; device < 4; ++device) {
    // device is captured by value so each thread keeps its own loop value.
    outcomes.push_back(std::async(std::launch::async, [&, device] {
      pg::Connection connection(cloudConninfo());
      Change change{id};
      change.expected = 1;
      change.payload = json{{"title", "perangkat " + std::to_string(device)}}.dump();
      return sqlstateOf([&] {
        runAs(connection, alice, "select public.apply_record_change($1, $2, $3, $4::jsonb, $5)",
              {change.id, change.operation, change.kind, change.payload, "1"});
      });
    }));
  }
  int applied = 0, refused = 0;
  for (auto& outcome : outcomes) {
    const auto state = outcome.get();
    // The comparisons add 1 or 0.
    applied += state == "applied";
    refused += state == "PGRST";
  }
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(refused, 3);
  EXPECT_EQ(stored(alice, id)->revision, 2);
}

// Builds the JSON array the batch procedure reads, one object per change in order. The payload is
// parsed and embedded as a JSON value, so invalid JSON text would throw here before reaching the
// server. A non-object such as "[1]" is still sent and refused by the server.
json changeList(const std::vector<Change>& changes) {
  json list = json::array();
  for (const auto& change : changes) {
    list.push_back({{"id", change.id},
                    {"operation_id", change.operation},
                    {"kind", change.kind},
                    {"payload", json::parse(change.payload)},
                    {"expected_revision", change.expected},
                    {"deleted_at", change.deletedAt ? json(*change.deletedAt) : json(nullptr)}});
  }
  return list;
}

// Sends the whole list in one call and parses the returned array. Tests read each entry's "row" or
// "error" by the index of its change.
json applyBatch(pg::Connection& connection, const std::string& user, const std::vector<Change>& changes) {
  return json::parse(
      runAs(connection, user, "select public.apply_record_changes($1::jsonb)", {changeList(changes).dump()}).text(0, 0));
}

// The batch mixes outcomes: a new record, a stale edit, a malformed payload and a tombstone for an
// unknown id. The call itself does not throw; each entry reports its own result, and the applied
// ones stay applied.
TEST_F(CloudSql, ARefusedChangeInABatchUndoesNoneOfTheOthers) {
  const auto kept = randomUuid();
  apply(alice, Change{kept});
  // expected stays 0 while kept is at revision 1, so this change is stale.
  Change stale{kept};
  stale.payload = R"({"title":"basi"})";
  Change malformed{randomUuid()};
  malformed.payload = "[1]";
  Change deletion{randomUuid()};
  deletion.deletedAt = "2025-06-01T08:00:00Z";
  const std::vector<Change> batch{Change{randomUuid()}, stale, malformed, deletion};
  const auto results = applyBatch(db, alice, batch);
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0]["row"]["revision"], 1);
  EXPECT_EQ(results[1]["error"]["code"], "40001");
  EXPECT_EQ(results[2]["error"]["code"], "23514");
  EXPECT_EQ(results[3]["row"]["revision"], 1);
  EXPECT_FALSE(results[3]["row"]["deleted_at"].is_null());

  EXPECT_TRUE(stored(alice, batch[0].id));
  EXPECT_EQ(stored(alice, kept)->payload["title"], "Beli susu");
  EXPECT_FALSE(stored(alice, malformed.id));
  EXPECT_TRUE(stored(alice, deletion.id)->deleted);
  // Only the applied changes count as applied: the refused ones may be sent again.
  EXPECT_EQ(db.query("select count(*) from public.record_operations where user_id = $1 and operation_id in ($2, $3)",
                     {alice, stale.operation, malformed.operation})
                .text(0, 0),
            "0");
}

// Records are per user, so alice naming bob's record id meets no row of her own. Her expected 1
// therefore conflicts, and neither bob's row nor a new row for alice results.
TEST_F(CloudSql, ABatchNamingAnotherUsersRecordsOnlyTouchesTheCallersOwn) {
  const auto id = randomUuid();
  apply(bob, Change{id});
  Change hijack{id};
  hijack.expected = 1;
  hijack.payload = R"({"title":"dibajak"})";
  const auto results = applyBatch(db, alice, {hijack});
  EXPECT_EQ(results[0]["error"]["code"], "40001") << "alice has no such record";
  EXPECT_EQ(stored(bob, id)->payload["title"], "Beli susu");
  EXPECT_FALSE(stored(alice, id));
  // runAs with an empty user, which the access cases below label anonymous, is refused even for an
  // empty batch.
  EXPECT_EQ(sqlstateOf([&] { runAs(db, "", "select public.apply_record_changes('[]'::jsonb)"); }), "42501");
}

// Eight records at revision 1 are edited by two overlapping transactions with the lists in
// opposite orders. Each record should be applied once and refused once (40001). A deadlock would
// make one transaction's query throw, and device.get() would rethrow it.
TEST_F(CloudSql, BatchesOverTheSameRecordsInAnyOrderNeverDeadlock) {
  std::vector<std::string> ids;
  for (int i = 0; i < 8; ++i) {
    ids.push_back(randomUuid());
    apply(alice, Change{ids.back()});
  }
  // Two devices edit the same records, their lists in opposite orders, each in a
  // transaction held open until both have started.
  const auto edits = [&](bool reversed) {
    std::vector<Change> changes;
    for (const auto& id : ids) {
      Change change{id};
      change.expected = 1;
      changes.push_back(change);
    }
    if (reversed) std::reverse(changes.begin(), changes.end());
    return changes;
  };
  std::vector<std::future<json>> devices;
  for (bool reversed : {false, true}) {
    devices.push_back(std::async(std::launch::async, [&, reversed] {
      pg::Connection connection(cloudConninfo());
      pg::Transaction transaction(connection);
      connection.query("select set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)",
                       {R"({"role":"authenticated","sub":")" + alice + "\"}"});
      const auto answer = connection.query("select public.apply_record_changes($1::jsonb)",
                                           {changeList(edits(reversed)).dump()});
      // The pause keeps the transaction and its locks open after the call. Without it, one device
      // could commit before the other starts, and the orders would never contend.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      transaction.commit();
      return json::parse(answer.text(0, 0));
    }));
  }
  int applied = 0, refused = 0;
  for (auto& device : devices) {
    // get() rethrows any exception raised in the device's thread.
    for (const auto& result : device.get()) {
      applied += result.contains("row");
      refused += result.contains("error") && result["error"]["code"] == "40001";
    }
  }
  EXPECT_EQ(applied, 8);
  EXPECT_EQ(refused, 8);
  for (const auto& id : ids) EXPECT_EQ(stored(alice, id)->revision, 2);
}

// The change number the server stamped on a record (the feed a device pulls from).
long changeSeq(pg::Connection& db, const std::string& user, const std::string& id) {
  return std::stol(
      db.query("select change_seq from public.user_records where user_id = $1 and id = $2", {user, id}).text(0, 0));
}

// Tracks alice's change counter step by step. Only applied changes advance it: the edit +1, the
// repeat 0, the stale change 0, bob's change 0 (it counts against bob), the deletion +1, a batch
// of two +2.
TEST_F(CloudSql, EveryAppliedChangeTakesTheUsersNextChangeNumber) {
  const auto id = randomUuid();
  Change change{id};
  apply(alice, change);
  const long first = changeSeq(db, alice, id);

  struct Step {
    const char* name;
    std::function<void()> act;
    long advance;
  };
  // A copy keeps the first change's operation id, so applying it again is a repeat.
  const auto repeated = change;
  Change edit{id};
  edit.expected = 1;
  Change deletion{id};
  deletion.expected = 2;
  deletion.deletedAt = "2026-12-16T03:00:00Z";
  // The stale step builds Change{id} with expected 0 while the row is already past revision 0.
  const std::vector<Step> steps{
      {"an edit", [&] { apply(alice, edit); }, 1},
      {"a repeat of an applied operation", [&] { apply(alice, repeated); }, 0},
      {"a stale change, refused", [&] { expectRevisionConflict([&] { apply(alice, Change{id}); }); }, 0},
      {"another user's change", [&] { apply(bob, Change{id}); }, 0},
      {"a deletion, kept as a tombstone", [&] { apply(alice, deletion); }, 1},
      {"a batch of two new records", [&] { applyBatch(db, alice, {Change{randomUuid()}, Change{randomUuid()}}); }, 2},
  };
  // The walk starts from the counter value the first apply left, assumed equal to that record's
  // change_seq.
  long expected = first;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    expected += step.advance;
    EXPECT_EQ(db.query("select last_seq from public.record_change_counters where user_id = $1", {alice}).text(0, 0),
              std::to_string(expected));
  }
  // The record itself was stamped twice after its creation, by the edit and by the deletion, so it
  // ends at first + 2.
  EXPECT_EQ(changeSeq(db, alice, id), first + 2);
  EXPECT_TRUE(stored(alice, id)->deleted);
  // Bob's first change is numbered 1, independent of alice's counter.
  EXPECT_EQ(changeSeq(db, bob, id), 1);
}

// A reader that has seen change number N must never later meet a committed row below N: a
// change waits for the user's earlier change to commit before it takes its number. Another
// user never waits.
TEST_F(CloudSql, OneUsersChangesCommitInTheOrderOfTheirNumbers) {
  // Holds alice's first change uncommitted in this transaction while other sessions try to change.
  pg::Connection first(cloudConninfo());
  pg::Transaction open(first);
  first.query("select set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)",
              {R"({"role":"authenticated","sub":")" + alice + "\"}"});
  const auto held = randomUuid();
  first.query("select public.apply_record_change($1, $2, 'todo', '{}'::jsonb, 0)", {held, randomUuid()});

  // Applies one change in its own transaction as user. lock_timeout of 200 ms turns a wait on a
  // lock into error 55P03 instead of blocking. Only an applied change is committed.
  const auto tryApply = [&](const std::string& user) {
    pg::Connection other(cloudConninfo());
    pg::Transaction transaction(other);
    other.query("select set_config('lock_timeout', '200ms', true)");
    other.query("select set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)",
                {R"({"role":"authenticated","sub":")" + user + "\"}"});
    const auto state = sqlstateOf([&] {
      other.query("select public.apply_record_change($1, $2, 'todo', '{}'::jsonb, 0)", {randomUuid(), randomUuid()});
    });
    if (state == "applied") transaction.commit();
    return state;
  };
  // This is alice's second change while her first is open.
  EXPECT_EQ(tryApply(alice), "55P03") << "the second change waited on the first one's number";
  // Bob does not wait on alice's open change.
  EXPECT_EQ(tryApply(bob), "applied");
  open.commit();

  const auto later = randomUuid();
  apply(alice, Change{later});
  // The refused attempt took no number, so the next change follows held directly.
  EXPECT_EQ(changeSeq(db, alice, later), changeSeq(db, alice, held) + 1);
}

// Reads through runAs see only the caller's rows, even when asking for a known id.
TEST_F(CloudSql, UsersReadOnlyTheirOwnRecords) {
  const auto id = randomUuid();
  apply(alice, Change{id});
  const char* readAll =
      "select id from public.user_records where kind <> 'app_pin' order by updated_at";
  EXPECT_EQ(runAs(db, alice, readAll).rows(), 1);
  EXPECT_EQ(runAs(db, bob, readAll).rows(), 0);
  EXPECT_EQ(runAs(db, bob, "select id from public.user_records where id = $1", {id}).rows(), 0);
}

// Bob's changes to alice's record id act only on bob's rows. The overwrite conflicts because bob
// has no row. ownCopy then creates bob's own row at the same id, and bob deletes that row.
TEST_F(CloudSql, AChangeAimedAtAnotherUsersRecordOnlyEverTouchesTheCallersOwn) {
  const auto id = randomUuid();
  apply(alice, Change{id});

  Change overwrite{id};
  overwrite.expected = 1;
  overwrite.payload = R"({"title":"dibajak"})";
  expectRevisionConflict([&] { apply(bob, overwrite); });

  Change ownCopy{id};
  ownCopy.payload = R"({"title":"milik bob"})";
  EXPECT_EQ(apply(bob, ownCopy).revision, 1);

  Change deletion{id};
  deletion.expected = 1;
  // A distinct operation id from ownCopy's, so this is not answered as a repeat.
  deletion.operation = randomUuid();
  deletion.deletedAt = "2025-06-01T08:00:00Z";
  apply(bob, deletion);

  const auto alicesRow = stored(alice, id);
  EXPECT_EQ(alicesRow->revision, 1);
  EXPECT_FALSE(alicesRow->deleted);
  EXPECT_EQ(alicesRow->payload["title"], "Beli susu");
}

// The ledger is per user: alice's operation id used by bob is a new change for bob.
TEST_F(CloudSql, AnOperationIdOfAnotherUserIsNotARepeat) {
  const Change alicesChange{randomUuid()};
  apply(alice, alicesChange);
  Change bobsChange{randomUuid()};
  bobsChange.operation = alicesChange.operation;
  EXPECT_EQ(apply(bob, bobsChange).revision, 1);
  EXPECT_TRUE(stored(bob, bobsChange.id));
}

// Each direct path around the procedures is refused with 42501. This differs from the attachment
// and storage tests below, where another user's update or delete raises nothing and simply matches
// no row.
TEST_F(CloudSql, TablesAreOnlyReachableThroughTheirRules) {
  const auto id = randomUuid();
  apply(alice, Change{id});
  struct Case {
    const char* name;
    std::string user;
    const char* sql;
    const char* sqlstate;
  };
  const std::vector<Case> cases{
      {"insert a record directly", alice,
       "insert into public.user_records (id, operation_id, kind, payload, revision)"
       " values (gen_random_uuid(), gen_random_uuid(), 'todo', '{}', 7)",
       "42501"},
      {"update a record directly", alice, "update public.user_records set revision = 99", "42501"},
      {"delete a record directly", alice, "delete from public.user_records", "42501"},
      {"read the operation ledger", alice, "select * from public.record_operations", "42501"},
      {"read the change counters", alice, "select * from public.record_change_counters", "42501"},
      {"reset a change counter", alice, "update public.record_change_counters set last_seq = 0", "42501"},
      {"hold a change counter", alice, "select public.lock_record_change_counter(gen_random_uuid())", "42501"},
      {"anonymous read of records", "", "select * from public.user_records", "42501"},
      {"anonymous read of attachments", "", "select * from public.attachments", "42501"},
      {"anonymous record change", "",
       "select public.apply_record_change(gen_random_uuid(), gen_random_uuid(), 'todo', '{}', 0)", "42501"},
      {"anonymous upload", "",
       "insert into storage.objects (bucket_id, name) values ('pilvo-private', 'x/y/z')", "42501"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sqlstateOf([&] { runAs(db, c.user, c.sql); }), c.sqlstate);
  }
  // None of the refused statements changed alice's record.
  EXPECT_EQ(stored(alice, id)->revision, 1);
}

// A PIN hash record as the devices write it: base64 of a 16-byte salt and a 32-byte hash.
constexpr const char* kPinSalt = "AAECAwQFBgcICQoLDA0ODw==";
// Distinct 32-byte values for each account and for a replacement; the tests only compare them as
// text.
constexpr const char* kAlicesHash = "YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWE=";
constexpr const char* kBobsHash = "YmJiYmJiYmJiYmJiYmJiYmJiYmJiYmJiYmJiYmJiYmI=";
constexpr const char* kNewHash = "Y2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2M=";

// A valid PIN record with the four fields the PIN row requires. Its iterations lie inside the
// accepted 100000 to 1000000 shown below. The validity cases change one field at a time.
json pinRecord(const char* hash) {
  return json{{"version", 2}, {"salt", kPinSalt}, {"hash", hash}, {"iterations", 310000}};
}

// expected defaults to 0, the value for creating the first PIN.
Change pinChange(const char* hash, long expected = 0) {
  Change change{kPinId};
  change.kind = "app_pin";
  change.payload = pinRecord(hash).dump();
  change.expected = expected;
  return change;
}

// Both users create their PIN at kPinId and each gets revision 1, so the rows are kept apart per
// account.
TEST_F(CloudSql, EveryAccountHasItsOwnPinRowAtTheFixedId) {
  EXPECT_EQ(apply(alice, pinChange(kAlicesHash)).revision, 1);
  EXPECT_EQ(apply(bob, pinChange(kBobsHash)).revision, 1);

  // The read the devices make: only the caller's own PIN row.
  const char* readPin = "select payload->>'hash', revision from public.user_records where id = $1 limit 1";
  EXPECT_EQ(runAs(db, bob, readPin, {kPinId}).text(0, 0), kBobsHash);
  EXPECT_EQ(runAs(db, alice, readPin, {kPinId}).text(0, 0), kAlicesHash);
  // The read of all records leaves the PIN out.
  EXPECT_EQ(runAs(db, alice, "select count(*) from public.user_records where kind <> 'app_pin'").text(0, 0), "0");

  // A change is made against the stored revision; one from another account's revision is refused.
  EXPECT_EQ(apply(bob, pinChange(kNewHash, 1)).revision, 2);
  // Alice's row is still at 1, so a change based on bob's revision 2 conflicts.
  expectRevisionConflict([&] { apply(alice, pinChange(kNewHash, 2)); });
  EXPECT_EQ(stored(alice, kPinId)->revision, 1);
  EXPECT_EQ(stored(alice, kPinId)->payload["hash"], kAlicesHash);
}

// Two sessions create alice's first PIN at once, both with expected 0. One applies and the other
// gets the revision conflict.
TEST_F(CloudSql, TwoDevicesCreatingTheFirstPinAtOnceLetExactlyOneWin) {
  std::vector<std::future<std::string>> outcomes;
  for (const char* hash : {kAlicesHash, kNewHash}) {
    outcomes.push_back(std::async(std::launch::async, [&, hash] {
      pg::Connection connection(cloudConninfo());
      const auto change = pinChange(hash);
      return sqlstateOf([&] {
        runAs(connection, alice, "select public.apply_record_change($1, $2, 'app_pin', $3::jsonb, 0)",
              {change.id, change.operation, change.payload});
      });
    }));
  }
  std::vector<std::string> states;
  for (auto& outcome : outcomes) states.push_back(outcome.get());
  // Sorting makes the check independent of which thread won: "PGRST" sorts before "applied"
  // because 'P' precedes 'a' in byte order.
  std::sort(states.begin(), states.end());
  EXPECT_EQ(states, (std::vector<std::string>{"PGRST", "applied"}));
  EXPECT_EQ(stored(alice, kPinId)->revision, 1);

  // The device that lost learns it from the revision conflict, as the REST layer answers it.
  expectRevisionConflict([&] { apply(alice, pinChange(kBobsHash)); });
}

// Each malformed hash record is refused with 23514, leaving no PIN row. Then both iteration bounds
// are accepted. Finally a tombstone and an empty payload are refused, even when sent at the
// current revision.
TEST_F(CloudSql, ThePinRowHoldsOnlyAHashRecord) {
  struct Case {
    const char* name;
    json payload;
  };
  // Each call starts from a fresh copy of the valid record, so cases do not accumulate changes.
  auto with = [](const char* field, json value) {
    auto record = pinRecord(kAlicesHash);
    record[field] = std::move(value);
    return record;
  };
  auto without = [](const char* field) {
    auto record = pinRecord(kAlicesHash);
    record.erase(field);
    return record;
  };
  const std::vector<Case> cases{
      {"the PIN itself beside the hash", with("pin", "123456")},
      {"version 1", with("version", 1)},
      {"version as text", with("version", "2")},
      {"no salt", without("salt")},
      {"no iterations", without("iterations")},
      {"salt of 15 bytes", with("salt", "AAECAwQFBgcICQoLDA0O")},
      {"salt of 17 bytes", with("salt", "AAECAwQFBgcICQoLDA0ODxA=")},
      {"unpadded salt", with("salt", "AAECAwQFBgcICQoLDA0ODw")},
      {"salt with stray bits", with("salt", "AAECAwQFBgcICQoLDA0ODx==")},
      {"URL-safe salt", with("salt", "AAECAwQFBgcICQoLDA0O-_==")},
      {"hash of 31 bytes", with("hash", "YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYQ==")},
      {"hash as a number", with("hash", 7)},
      {"99999 iterations", with("iterations", 99999)},
      {"1000001 iterations", with("iterations", 1000001)},
      {"fractional iterations", with("iterations", 310000.5)},
      {"iterations as text", with("iterations", "310000")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto change = pinChange(kAlicesHash);
    change.payload = c.payload.dump();
    EXPECT_EQ(sqlstateOf([&] { apply(alice, change); }), "23514");
  }
  EXPECT_FALSE(stored(alice, kPinId));

  // The bounds themselves are records a device can check.
  for (const int iterations : {100000, 1000000}) {
    SCOPED_TRACE(iterations);
    // The first bound creates the row (no row, expected 0, giving revision 1). The second updates
    // it (expected 1, giving revision 2).
    auto change = pinChange(kAlicesHash, stored(alice, kPinId) ? stored(alice, kPinId)->revision : 0);
    change.payload = with("iterations", iterations).dump();
    EXPECT_EQ(sqlstateOf([&] { apply(alice, change); }), "applied");
  }

  // Once made, the PIN row is never turned into a tombstone, nor emptied.
  auto deletion = pinChange(kAlicesHash, 2);
  deletion.deletedAt = "2025-06-01T08:00:00Z";
  EXPECT_EQ(sqlstateOf([&] { apply(alice, deletion); }), "23514");
  auto emptied = pinChange(kAlicesHash, 2);
  emptied.payload = "{}";
  EXPECT_EQ(sqlstateOf([&] { apply(alice, emptied); }), "23514");
  const auto row = stored(alice, kPinId);
  EXPECT_EQ(row->revision, 2);
  EXPECT_FALSE(row->deleted);
  EXPECT_EQ(row->payload["iterations"], 1000000);
}

// In a batch, a malformed PIN entry is refused while the following record still applies.
TEST_F(CloudSql, APinRowInABatchFollowsTheSameRules) {
  auto malformed = pinChange(kAlicesHash);
  malformed.payload = R"({"version":2,"pin":"123456"})";
  const Change todo{randomUuid()};
  const auto answer = applyBatch(db, alice, {malformed, todo});
  EXPECT_EQ(answer[0]["error"]["code"], "23514");
  EXPECT_EQ(answer[1]["row"]["revision"], 1);
  EXPECT_FALSE(stored(alice, kPinId));
}

// Adds helpers that write attachment rows and storage objects as a given user through runAs.
class CloudSqlFiles : public CloudSql {
 protected:
  // user_id is not supplied; the test below reads it back as the caller's id. On a repeat of
  // (user_id, id), every other column is replaced. mime_type and size are fixed.
  void upsertAttachment(const std::string& user, const std::string& id, const std::string& record,
                        const std::string& path, const std::string& name = "struk.jpg") {
    runAs(db, user,
          "insert into public.attachments (id, record_id, storage_path, file_name, mime_type, size_bytes)"
          " values ($1, $2, $3, $4, 'image/jpeg', 2048)"
          " on conflict (user_id, id) do update set record_id = excluded.record_id,"
          " storage_path = excluded.storage_path, file_name = excluded.file_name,"
          " mime_type = excluded.mime_type, size_bytes = excluded.size_bytes",
          {id, record, path, name});
  }
  // owner_id is taken from auth.uid() inside the statement. A second upload to the same bucket and
  // name replaces the content in place.
  void upload(const std::string& user, const std::string& bucket, const std::string& name, const std::string& bytes) {
    runAs(db, user,
          "insert into storage.objects (bucket_id, name, owner_id, content) values ($1, $2, auth.uid()::text, $3)"
          " on conflict (bucket_id, name) do update set content = excluded.content, updated_at = now()",
          {bucket, name, pg::Param::bytes(bytes)});
  }
};

// Two writes under one attachment id leave one row, holding the second file name.
TEST_F(CloudSqlFiles, OwnersRecordAndReplaceTheirAttachmentRows) {
  const auto record = randomUuid();
  apply(alice, Change{record, randomUuid(), "attachment"});
  upsertAttachment(alice, record, record, alice + "/" + record + "/struk.jpg");
  upsertAttachment(alice, record, record, alice + "/" + record + "/struk-baru.jpg", "struk-baru.jpg");
  const auto rows = runAs(db, alice, "select file_name, user_id from public.attachments");
  ASSERT_EQ(rows.rows(), 1);
  EXPECT_EQ(rows.text(0, 0), "struk-baru.jpg");
  EXPECT_EQ(rows.text(0, 1), alice);
}

// The storage path must lie in alice's folder under the record named. Otherwise the access rule
// refuses it with 42501. A well-formed path that names a record alice does not own fails the
// foreign key with 23503.
TEST_F(CloudSqlFiles, AttachmentRowsMustPointAtTheOwnersFolderAndRecord) {
  const auto record = randomUuid();
  apply(alice, Change{record, randomUuid(), "attachment"});
  const auto bobsRecord = randomUuid();
  apply(bob, Change{bobsRecord, randomUuid(), "attachment"});
  struct Case {
    const char* name;
    std::string record, path;
    const char* sqlstate;
  };
  const std::vector<Case> cases{
      {"file in another user's folder", record, bob + "/" + record + "/struk.jpg", "42501"},
      {"file under another record", record, alice + "/" + randomUuid() + "/struk.jpg", "42501"},
      {"another user's record", bobsRecord, alice + "/" + bobsRecord + "/struk.jpg", "23503"},
      {"a record nobody has", "0b6f2a8e-0000-4000-8000-000000000000",
       alice + "/0b6f2a8e-0000-4000-8000-000000000000/struk.jpg", "23503"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses a fresh attachment id, so no case replaces another's row.
    EXPECT_EQ(sqlstateOf([&] { upsertAttachment(alice, randomUuid(), c.record, c.path); }), c.sqlstate);
  }
}

TEST_F(CloudSqlFiles, OtherUsersNeitherSeeNorChangeAttachmentRows) {
  const auto record = randomUuid();
  apply(alice, Change{record, randomUuid(), "attachment"});
  upsertAttachment(alice, record, record, alice + "/" + record + "/struk.jpg");
  EXPECT_EQ(runAs(db, bob, "select * from public.attachments where id = $1", {record}).rows(), 0);
  // These are not wrapped in sqlstateOf, so the test expects them to succeed while matching no
  // row.
  runAs(db, bob, "update public.attachments set file_name = 'x' where id = $1", {record});
  runAs(db, bob, "delete from public.attachments where id = $1", {record});
  EXPECT_EQ(db.query("select file_name from public.attachments where user_id = $1", {alice}).text(0, 0), "struk.jpg");
}

// Cases run in order and share one path, so "replacing the same file" depends on the first upload
// having succeeded.
TEST_F(CloudSqlFiles, FilesGoOnlyIntoTheOwnersFolderOfThePrivateBucket) {
  const auto record = randomUuid();
  struct Case {
    const char* name;
    std::string bucket, path;
    const char* outcome;
  };
  const std::vector<Case> cases{
      {"own folder", "pilvo-private", alice + "/" + record + "/struk.jpg", "applied"},
      {"replacing the same file", "pilvo-private", alice + "/" + record + "/struk.jpg", "applied"},
      {"another user's folder", "pilvo-private", bob + "/" + record + "/struk.jpg", "42501"},
      {"top of the bucket", "pilvo-private", "struk.jpg", "42501"},
      {"a bucket with no rules", "lain", alice + "/" + record + "/struk.jpg", "42501"},
  };
  // Created on db with on conflict do nothing, so reruns on the same database do not fail.
  db.query("insert into storage.buckets (id, name) values ('lain', 'lain') on conflict do nothing");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sqlstateOf([&] { upload(alice, c.bucket, c.path, "bytes"); }), c.outcome);
  }
}

// Bob cannot see, overwrite or remove alice's file, and the bucket stays non-public. The stored
// content is read back on db and decoded from bytea hex.
TEST_F(CloudSqlFiles, OtherUsersCannotReadReplaceOrRemoveFiles) {
  const auto path = alice + "/" + randomUuid() + "/struk.jpg";
  upload(alice, "pilvo-private", path, "asli");
  EXPECT_EQ(runAs(db, bob, "select 1 from storage.objects where name = $1", {path}).rows(), 0);
  EXPECT_EQ(sqlstateOf([&] { upload(bob, "pilvo-private", path, "palsu"); }), "42501");
  // As with attachments, these run without error and leave the file untouched.
  runAs(db, bob, "update storage.objects set content = 'palsu' where name = $1", {path});
  runAs(db, bob, "delete from storage.objects where name = $1", {path});
  const auto content = db.query("select content from storage.objects where name = $1", {path});
  ASSERT_EQ(content.rows(), 1);
  EXPECT_EQ(pg::decodeByteaHex(content.text(0, 0)), "asli");
  EXPECT_EQ(runAs(db, alice, "select 1 from storage.objects where name = $1", {path}).rows(), 1);
  EXPECT_EQ(db.query("select public from storage.buckets where id = 'pilvo-private'").text(0, 0), "f");
}

// A second migration run over an already migrated database must return an empty result.
TEST(CloudMigrations, RunningThemAgainChangesNothing) {
  pg::Connection db(cloudConninfo());
  EXPECT_TRUE(cloud_sql::migrate(db).empty());
}

}  // namespace
}  // namespace pilvo::testing
