/*
 * Tests the change endpoint from both ends. The first half sends JSON bodies through handle_change
 * and checks the status, the exact answer, the journal entries and the model, including that
 * refused requests write nothing. The second half runs random operations twice, once on a full
 * copy of the tables and once through an ops::Trial over the live ones, and requires the same
 * success and the same change records. Records that survive the comparison are offered to the
 * journal, so later operations start from tables that have moved on.
 */
#include "web/change_handler.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "core/transaction.h"
#include "json/json.h"
#include "json/write.h"
#include "ops/ops.h"
#include "web/fixture.h"

namespace web {
namespace {

using namespace web_test;

// One fixed time for the requests and commits here, so that the stored entry can be compared with
// it exactly.
const char* TIME = "2026-03-09T08:00:00Z";

// Sends requests as user u1 and reads the answers back. The body builders look up the row's
// version when called, so what they build is current; tests that want a stale or missing version
// write the body by hand.
class Change : public StateTest {
 protected:
  HttpResponse send(const std::string& body) { return handle_change(st, "u1", body, TIME); }
  json::JsonValue answer(const HttpResponse& r) {
    auto v = json::parse(r.body);
    EXPECT_TRUE(v.ok()) << r.body;
    // A body that does not parse is recorded as a failure, but a default value is returned so the
    // test can go on to its other checks.
    return v.ok() ? *v : json::JsonValue();
  }
  std::string message(const HttpResponse& r) {
    auto v = answer(r);
    const json::JsonValue* m = v.get("message");
    // Successes carry message and refusals carry error, so one helper serves both. With neither,
    // the raw body comes back and shows up in the failed comparison.
    if (!m) m = v.get("error");
    return m && m->is_string() ? m->as_string() : r.body;
  }
  // The entries of the newest transaction.
  std::vector<const journal::JournalEntry*> last_txn() {
    std::vector<const journal::JournalEntry*> out;
    const auto& e = st.journal.entries;
    // Walks back from the newest entry while the transaction number stays the same, inserting at
    // the front to restore journal order. On an empty journal the first test ends the loop before
    // back() is reached. The pointers lead into the journal's own entries, so fetch them again
    // after a request that adds some.
    for (std::size_t i = e.size(); i-- > 0 && e[i].txn == e.back().txn;)
      out.insert(out.begin(), &e[i]);
    return out;
  }
  static std::string fields_json(const std::vector<std::string>& v) {
    return json::string_array(v);
  }
  // Without a row the body has neither row nor ver, which asks for an insert. With one, a row
  // missing from the versions map is sent as version 1, the same reading the rows answer uses.
  std::string save(model::TableId t, std::optional<std::uint64_t> row,
                   const std::vector<std::string>& values) {
    std::string out = "{\"op\":\"save\",\"table\":\"" + std::string(t.code()) + "\"";
    if (row)
      out += ",\"row\":" + std::to_string(*row) +
             ",\"ver\":" + std::to_string(st.model.version_of(t, *row).value_or(1));
    return out + ",\"fields\":" + fields_json(values) + "}";
  }
  // The version is dereferenced unchecked, so call this just for a row whose version the model
  // knows.
  std::string del(model::TableId t, std::uint64_t row) {
    return "{\"op\":\"delete\",\"table\":\"" + std::string(t.code()) +
           "\",\"row\":" + std::to_string(row) +
           ",\"ver\":" + std::to_string(*st.model.version_of(t, row)) + "}";
  }
};

TEST_F(Change, MalformedRequests) {
  put(SITES, {"HQ", "", ""});
  // The cases also fix the order of the checks: a bad op on an unknown table reports the table,
  // and the op is named once the table is known. A stock request without a table gets past that
  // check. The row 9007199254740994 is 2^53 + 2, a whole number a double holds exactly, so it is
  // refused for its size and not for rounding.
  struct Case {
    std::string body;
    int status;
    std::string error;
  } cases[] = {
      {"\xff", 400, "the change is not UTF-8"},
      {"", 400, "the change is not JSON: the text ended early at byte 0"},
      {"{}x", 400, "the change is not JSON: unexpected text after the value at byte 2"},
      {" \t\r\n{\"op\":\"save\",\"table\":\"sites\",\"fields\":1} \n", 400,
       "fields must be a list"},
      {"[1]", 400, "no table ''"},
      {"7", 400, "no table ''"},
      {"{\"op\":\"save\"}", 400, "no table ''"},
      {"{\"op\":\"save\",\"table\":\"history\"}", 400, "no table 'history'"},
      {"{\"op\":\"save\",\"table\":\"Sites\"}", 400, "no table 'Sites'"},
      {"{\"op\":\"drop\",\"table\":\"nowhere\"}", 400, "no table 'nowhere'"},
      {"{\"op\":\"drop\",\"table\":\"sites\"}", 400, "op must be save, delete or stock"},
      {"{\"op\":1,\"table\":\"sites\"}", 400, "op must be save, delete or stock"},
      {"{\"op\":\"save\",\"table\":\"sites\",\"row\":\"1\",\"ver\":1}", 400,
       "row must be a number"},
      {"{\"op\":\"save\",\"table\":\"sites\",\"row\":1.5,\"ver\":1}", 400, "row must be a number"},
      {"{\"op\":\"save\",\"table\":\"sites\",\"row\":-1,\"ver\":1}", 400, "row must be a number"},
      {"{\"op\":\"save\",\"table\":\"sites\",\"row\":9007199254740994,\"ver\":1}", 400,
       "row must be a number"},
      {"{\"op\":\"save\",\"table\":\"sites\",\"row\":1}", 400, "ver must be given with row"},
      {"{\"op\":\"save\",\"table\":\"sites\",\"row\":1,\"ver\":\"1\"}", 400,
       "ver must be given with row"},
      {"{\"op\":\"save\",\"table\":\"sites\",\"fields\":[\"a\",1,\"\"]}", 400,
       "every field must be text"},
      {"{\"op\":\"delete\",\"table\":\"sites\"}", 400, "delete needs a row"},
      {"{\"op\":\"stock\"}", 400, "stock needs a row and a delta"},
      {"{\"op\":\"stock\",\"row\":null,\"delta\":1}", 400, "stock needs a row and a delta"},
      {"{\"op\":\"stock\",\"table\":\"sites\",\"row\":1,\"ver\":1,\"delta\":1}", 400,
       "stock changes a supply by one"},
  };
  for (const Case& c : cases) {
    HttpResponse r = send(c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    // The whole body is compared, so a refusal of this sort may not carry further keys such as
    // field or conflict.
    EXPECT_EQ(r.body, "{\"error\":" + json::string_literal(c.error) + "}") << c.body;
  }
  // The single entry is the put at the top.
  EXPECT_EQ(st.journal.entries.size(), 1u);
}

TEST_F(Change, SaveInsertsAndUpdates) {
  // The blanks around the name are there to be trimmed: both the message and the stored field must
  // say HQ.
  HttpResponse r = send(save(SITES, std::nullopt, {" HQ ", "Main St", ""}));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_STREQ(r.content_type, CONTENT_JSON);
  EXPECT_EQ(r.body, "{\"done\":true,\"row\":1,\"last\":1,\"message\":\"Added site HQ\"}");
  const auto& e = st.journal.entries.back();
  EXPECT_EQ(e.origin(), "web");
  EXPECT_EQ(e.actor(), "u1");
  EXPECT_EQ(e.time(), TIME);
  EXPECT_EQ(e.fields()[0], "HQ") << "stored cleaned";

  // A null row inserts as well.
  r = send("{\"op\":\"save\",\"table\":\"sites\",\"row\":null,\"fields\":[\"Lab\",\"\",\"\"]}");
  EXPECT_EQ(r.body, "{\"done\":true,\"row\":2,\"last\":2,\"message\":\"Added site Lab\"}");

  // last jumps from 2 to 4 because an update writes two entries, the row as it was and as it is
  // now.
  r = send(save(SITES, 1, {"HQ", "Side St", ""}));
  EXPECT_EQ(r.body, "{\"done\":true,\"row\":1,\"last\":4,\"message\":\"Saved site HQ\"}");
  EXPECT_EQ(st.model.tables.list(model::ListId::Sites).rows[0].values[1], "Side St");
}

TEST_F(Change, SavingWhatIsStoredChangesNothing) {
  put(SITES, {"HQ", "", ""});
  // Sending the stored values again counts as success, not as an error, but must leave the journal
  // and its newest seq where they were.
  HttpResponse r = send(save(SITES, 1, {"HQ", "", ""}));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body,
            "{\"done\":true,\"unchanged\":true,\"row\":1,\"last\":1,"
            "\"message\":\"Nothing was changed\"}");
  EXPECT_EQ(st.journal.entries.size(), 1u);
}

TEST_F(Change, RenameCarriedToNamingRowsInOneTransaction) {
  put(SITES, {"HQ", "", ""});
  // The room names the site in lower case. It must be carried along all the same, so references
  // are matched without regard to case.
  put(ROOMS, {"hq", "Lab", "", ""});
  put(LOCATIONS, {"HQ", "Lab", "R1", "42", "", "Rack"});
  put(ITEMS, row_of(ITEMS, {{0, "S1"}, {9, "Stock"}, {10, "HQ"}, {11, "Lab"}}));
  // This item names another place and must come through the rename untouched.
  put(ITEMS, row_of(ITEMS, {{0, "S2"}, {9, "Stock"}, {10, "Elsewhere"}}));
  const std::uint64_t before = st.newest_seq();
  HttpResponse r = send(save(SITES, 1, {"Head office", "", ""}));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(message(r), "Saved site Head office; 1 room, 1 location and 1 item updated to match");
  const auto txn = last_txn();
  ASSERT_EQ(txn.size(), 8u);  // old and upd for each of four rows
  // The transaction starts directly after the newest seq from before the request, so nothing was
  // written on the side.
  EXPECT_EQ(txn.front()->seq, before + 1);
  std::vector<std::string> tables;
  for (const auto* e : txn) {
    if (e->op == journal::JournalOp::Upd) tables.emplace_back(e->table());
  }
  // Items first: the tables follow TABLE_ORDER.
  EXPECT_EQ(tables, (std::vector<std::string>{"items", "sites", "rooms", "racks"}));
  EXPECT_EQ(st.model.tables.items.rows[0].values[10], "Head office");
  EXPECT_EQ(st.model.tables.items.rows[1].values[10], "Elsewhere");
  EXPECT_EQ(st.model.tables.list(model::ListId::Rooms).rows[0].values[0], "Head office");
}

TEST_F(Change, DeleteNamedListRowIsRefused) {
  put(SITES, {"HQ", "", ""});
  put(ROOMS, {"HQ", "Lab", "", ""});
  put(ITEMS, row_of(ITEMS, {{0, "S1"}, {9, "Stock"}, {10, "HQ"}}));
  HttpResponse r = send(del(SITES, 1));
  // A refusal that comes from other rows has no field to blame, hence the null in the body.
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(r.body,
            "{\"error\":\"It is still named by 1 room and 1 item; change or delete those "
            "first.\",\"field\":null}");
  // These are the three puts; the refused delete added nothing.
  EXPECT_EQ(st.journal.entries.size(), 3u);
}

TEST_F(Change, DeleteDecommissionsALiveItemThenDeletesIt) {
  put(SITES, {"HQ", "", ""});
  put(ROOMS, {"HQ", "Lab", "", ""});
  put(LOCATIONS, {"HQ", "Lab", "R1", "42", "", "Rack"});
  const auto item = put(ITEMS, row_of(ITEMS, {{0, "S1"},
                                              {2, "SRV-01"},
                                              {9, "Deployed"},
                                              {10, "HQ"},
                                              {11, "Lab"},
                                              {12, "R1"},
                                              {13, "3"}}));
  put(PORTS, row_of(PORTS, {{0, "SRV-01"}, {1, "eth0"}, {2, "Network"}}));
  put(PORTS, row_of(PORTS, {{0, "SRV-01"}, {1, "eth1"}, {2, "Network"}}));
  put(CONNS, row_of(CONNS, {{0, "C1"}, {1, "Active"}, {4, "SRV-01"}, {5, "eth0"}}));
  // C2 names the item at its other end and in lower case, while C3 below is merely planned. The
  // message counts two connections, so C2 is taken along and C3 is not.
  put(CONNS, row_of(CONNS, {{0, "C2"}, {1, "Active"}, {8, "srv-01"}, {9, "eth1"}}));
  put(CONNS, row_of(CONNS, {{0, "C3"}, {1, "Planned"}, {4, "SRV-01"}}));

  HttpResponse r = send(del(ITEMS, item));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(message(r),
            "Moved item SRV-01 to Decom; it left its rack; 2 connections decommissioned with it");
  auto txn = last_txn();
  // Three rows change, the item and two connections, at two entries apiece. The old row comes
  // first, so the odd indexes hold the new values.
  ASSERT_EQ(txn.size(), 6u);
  EXPECT_EQ(txn[1]->table(), "items");
  EXPECT_EQ(txn[1]->fields()[9], "Decommissioned");
  EXPECT_EQ(txn[1]->fields()[12], "");
  EXPECT_EQ(txn[3]->table(), "connections");
  EXPECT_EQ(txn[5]->key(), "C2");

  // The same request again, built afresh because the first one raised the item's version. The item
  // is no longer live, so this time it is really removed.
  r = send(del(ITEMS, item));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(message(r), "Deleted item SRV-01 and its 2 ports");
  txn = last_txn();
  // A delete takes one entry per row, with the item ahead of its two ports.
  ASSERT_EQ(txn.size(), 3u);
  EXPECT_EQ(txn[0]->table(), "items");
  EXPECT_EQ(txn[0]->op, journal::JournalOp::Del);
  EXPECT_EQ(txn[1]->table(), "ports");
  EXPECT_EQ(txn[2]->table(), "ports");
  EXPECT_TRUE(st.model.tables.ports.rows.empty());
  EXPECT_EQ(answer(r).get("row")->as_number(), static_cast<double>(item));
}

TEST_F(Change, Stock) {
  const auto line = put(SUPPLIES, row_of(SUPPLIES, {{0, "Cable"}, {9, "1"}, {10, "0"}}));
  put(SUPPLIES, row_of(SUPPLIES, {{0, "Screws"}, {9, "7 pieces"}}));
  put(SUPPLIES, row_of(SUPPLIES, {{0, "Fans"}, {9, "999999999"}}));
  put(SUPPLIES, row_of(SUPPLIES, {{0, "Disks"}, {9, "5"}, {10, "2"}}));
  // The version is read again on every call, so several steps on one row do not run into a
  // conflict. with_table shows that the table may be given or left out for stock.
  auto stock = [&](std::uint64_t row, int delta, bool with_table = false) {
    std::string b = "{\"op\":\"stock\",";
    if (with_table) b += "\"table\":\"supplies\",";
    return send(b + "\"row\":" + std::to_string(row) +
                ",\"ver\":" + std::to_string(*st.model.version_of(SUPPLIES, row)) +
                ",\"delta\":" + std::to_string(delta) + "}");
  };
  HttpResponse r = stock(line, -1);
  ASSERT_EQ(r.status, 200) << r.body;
  // The minimum is mentioned at 0 with a minimum of 0, but not for Disks below, which stand at 6
  // and 5 over a minimum of 2.
  EXPECT_EQ(message(r), "Cable: 0 on hand (minimum 0)");
  EXPECT_EQ(st.model.tables.supplies.rows[0].values[9], "0");
  r = stock(line, -1, true);
  EXPECT_EQ(r.body, "{\"error\":\"There are none left to take.\",\"field\":null}");
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(message(stock(2, 1)),
            "The quantity on record is not a number; edit the line to fix it.");
  // 999999999 is the highest quantity that can be recorded, so adding one is refused instead of
  // growing the number by a digit.
  EXPECT_EQ(message(stock(3, 1)), "That is as many as can be recorded.");
  EXPECT_EQ(message(stock(4, 1)), "Disks: 6 on hand");
  EXPECT_EQ(message(stock(4, -1)), "Disks: 5 on hand");
  // Version 3 is current here: the row began at 1 and was raised by the two steps above. The
  // refusal is therefore about the delta of 2, not about a conflict.
  EXPECT_EQ(send("{\"op\":\"stock\",\"row\":4,\"ver\":3,\"delta\":2}").body,
            "{\"error\":\"stock changes a supply by one\"}");
}

TEST_F(Change, ConflictsWhenTheRowMovedOnOrIsGone) {
  put(SITES, {"HQ", "", ""});
  // The row stands at version 1 and the request says 2, so a version ahead of the stored one
  // conflicts as well as one behind it.
  HttpResponse r = send(
      "{\"op\":\"save\",\"table\":\"sites\",\"row\":1,\"ver\":2,\"fields\":[\"X\",\"\",\"\"]}");
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.body,
            "{\"error\":\"Someone else changed it first. The page now shows it as it is; "
            "make your change again if it still applies.\",\"conflict\":true}");
  // A gone row is answered before its missing version.
  r = send("{\"op\":\"delete\",\"table\":\"sites\",\"row\":5}");
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.body, "{\"error\":\"That row is gone: someone deleted it.\",\"conflict\":true}");
  EXPECT_EQ(st.journal.entries.size(), 1u);
}

TEST_F(Change, FieldErrorsCarryTheirIndex) {
  put(SITES, {"HQ", "", ""});
  // field is the zero-based index of the value at fault. A list of the wrong length, two values
  // where a site has three, is reported at index 0. F9 is a floor that was not added, so the room
  // fails at index 3.
  struct Case {
    model::TableId table;
    std::vector<std::string> values;
    std::size_t field;
  } cases[] = {
      {SITES, {"a", "b"}, 0},
      {ROOMS, {"", "Lab", "", ""}, 0},
      {ROOMS, {"HQ", "Lab", "", "F9"}, 3},
      {LOCATIONS, {"HQ", "", "R1", "", "", "Rack"}, 1},
  };
  for (const Case& c : cases) {
    HttpResponse r = send(save(c.table, std::nullopt, c.values));
    EXPECT_EQ(r.status, 422) << r.body;
    auto v = answer(r);
    // field may also be null in such an answer, so its kind is asserted before the number is read.
    ASSERT_TRUE(v.get("field") && v.get("field")->is_number()) << r.body;
    EXPECT_EQ(v.get("field")->as_number(), static_cast<double>(c.field)) << r.body;
    EXPECT_EQ(r.body.rfind("{\"error\":", 0), 0u);
  }
  EXPECT_EQ(st.journal.entries.size(), 1u);
}

TEST_F(Change, RefusedWhileTheServerTakesNoChanges) {
  put(SITES, {"HQ", "", ""});
  // A text here stops all changes, and it is quoted at the end of the answer. The request itself
  // is a valid one, so the 503 can come from nothing else.
  st.not_accepting = "cannot write the change history";
  HttpResponse r = send(save(SITES, std::nullopt, {"Lab", "", ""}));
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.body,
            "{\"error\":\"The server is not taking changes: the server is not accepting "
            "changes: cannot write the change history\"}");
  EXPECT_EQ(st.journal.entries.size(), 1u);
  // The model is checked besides the journal, since a row added in memory but not recorded would
  // be lost without notice.
  EXPECT_EQ(st.model.tables.list(model::ListId::Sites).rows.size(), 1u);
}

TEST(ChangeHelpers, Answers) {
  EXPECT_EQ(conflict_response("x").status, 409);
  EXPECT_EQ(field_error_response("bad", 3).body, "{\"error\":\"bad\",\"field\":3}");
  EXPECT_EQ(field_error_response("bad", std::nullopt).body, "{\"error\":\"bad\",\"field\":null}");
  EXPECT_EQ(number_or_text(12, "null"), "12");
  EXPECT_EQ(number_or_text(std::nullopt, "null"), "null");
  const text::Date d = today();
  // The date comes from the clock, so just a lower bound and a round trip through its text can be
  // tested.
  EXPECT_GE(d.year, 2024);
  EXPECT_TRUE(text::parse_date(d.text()).ok());
}

}  // namespace
}  // namespace web

namespace web {
namespace {

using namespace web_test;

// A full copy whose rows hold values of their own, as a plain clone does.
model::TableSet full_clone(const model::TableSet& live) {
  model::TableSet out = live;
  for (model::TableId id : model::TABLE_ORDER) {
    for (model::Row& r : out.table_of(id).rows) {
      // The copied set may still share its values with the live rows. Wrapping a newly built
      // vector parts them, so an operation on the copy cannot reach the live tables.
      r.values = model::SharedValues(std::vector<std::string>(r.values.get()));
    }
  }
  return out;
}

// The records as the plainest reading of the rule gives them.
std::vector<std::string> plain_difference(const model::Model& live, const model::TableSet& copy) {
  // The order is part of what is compared: tables in TABLE_ORDER, and within a table the deletes,
  // then the updates, then the inserts. Inserts carry no row number and no version.
  std::vector<std::string> out;
  auto ver = [&](model::TableId t, std::uint64_t row) {
    // Versions are taken from the live model, as the copy holds just tables; a row unknown to it
    // counts as version 1.
    return std::to_string(live.version_of(t, row).value_or(1));
  };
  for (model::TableId id : model::TABLE_ORDER) {
    const auto& was = live.tables.table_of(id).rows;
    const auto& now = copy.table_of(id).rows;
    // Rows are paired by number and not by position, since a delete shifts the rows after it.
    std::map<std::uint64_t, const model::Row*> was_by, now_by;
    for (const auto& r : was) was_by[r.row] = &r;
    for (const auto& r : now) now_by[r.row] = &r;
    for (const auto& r : was) {
      if (!now_by.count(r.row))
        out.push_back("del " + std::string(id.code()) + " " + std::to_string(r.row) + " " +
                      ver(id, r.row));
    }
    for (const auto& r : now) {
      auto it = was_by.find(r.row);
      // Contents are compared, so a row that was written with the values it already had gives no
      // record.
      if (it != was_by.end() && it->second->values.get() != r.values.get()) {
        out.push_back("upd " + std::string(id.code()) + " " + std::to_string(r.row) + " " +
                      ver(id, r.row) + " " + json::string_array(r.values.get()));
      }
    }
    for (const auto& r : now) {
      if (!was_by.count(r.row))
        out.push_back("ins " + std::string(id.code()) + " " + json::string_array(r.values.get()));
    }
  }
  return out;
}

// Writes records in the very format plain_difference uses; change the two together or equal
// changes will compare as different.
std::vector<std::string> as_text(const std::vector<core::Change>& changes) {
  std::vector<std::string> out;
  for (const core::Change& c : changes) {
    if (auto* d = std::get_if<core::Delete>(&c)) {
      out.push_back("del " + std::string(d->table.code()) + " " + std::to_string(d->row) + " " +
                    std::to_string(d->ver));
    } else if (auto* u = std::get_if<core::Update>(&c)) {
      out.push_back("upd " + std::string(u->table.code()) + " " + std::to_string(u->row) + " " +
                    std::to_string(u->ver) + " " + json::string_array(u->values));
    } else if (auto* i = std::get_if<core::Insert>(&c)) {
      out.push_back("ins " + std::string(i->table.code()) + " " + json::string_array(i->values));
    }
  }
  return out;
}

std::vector<std::vector<model::Row>> snapshot(const model::TableSet& t) {
  std::vector<std::vector<model::Row>> out;
  // Taken from a clone, because with shared values a stray write to a live row would change the
  // snapshot as well and go unnoticed.
  for (model::TableId id : model::TABLE_ORDER) out.push_back(full_clone(t).table_of(id).rows);
  return out;
}

// Fills the tables with rows that refer to one another, draws random operations on them and runs
// one on whichever table set it is given. The test below uses that to run the same operation on
// two sets.
class Equivalence : public StateTest {
 protected:
  // The fixed seed makes a failure repeatable: with the same standard library, the same operations
  // come in the same order.
  std::mt19937 rng{20261219};
  std::size_t pick(std::size_t n) {
    // Both bounds are included, so this gives 0 to n - 1. n must be at least 1, as 0 would wrap
    // round to the largest size.
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  }
  std::string name(const char* stem, std::size_t n) { return stem + std::to_string(pick(n)); }

  void fill() {
    // Rows are added before the rows that name them: sites, then floors, then rooms, locations and
    // items.
    for (int s = 0; s < 3; ++s) put(SITES, {"S" + std::to_string(s), "", ""});
    for (int f = 0; f < 3; ++f) put(FLOORS, {"S" + std::to_string(f), "F1", ""});
    for (int r = 0; r < 6; ++r)
      put(ROOMS, {"S" + std::to_string(r % 3), "R" + std::to_string(r), "", r % 2 ? "F1" : ""});
    // Six is a multiple of three, so site and room agree with the rooms above: location 7 is K7 in
    // S1 and R1, and R1 was put in S1.
    for (int l = 0; l < 8; ++l) {
      put(LOCATIONS, {"S" + std::to_string(l % 3), "R" + std::to_string(l % 6),
                      "K" + std::to_string(l), "42", "", "Rack"});
    }
    for (int i = 0; i < 20; ++i) {
      // Items 4, 9, 14 and 19 get no tag. Their ports below name them by serial instead, SN4 for
      // item 4, so both ways of naming an item occur.
      const std::string tag = i % 5 == 4 ? "" : "A" + std::to_string(i);
      put(ITEMS, row_of(ITEMS, {{0, "SN" + std::to_string(i)},
                                {2, tag},
                                {9, i % 3 ? "Deployed" : "Stock"},
                                {10, "S" + std::to_string(i % 3)},
                                {11, "R" + std::to_string(i % 6)},
                                {12, i % 2 ? "K" + std::to_string(i % 8) : ""}}));
      for (int p = 0; p < 2; ++p) {
        put(PORTS, row_of(PORTS, {{0, tag.empty() ? "SN" + std::to_string(i) : tag},
                                  {1, "eth" + std::to_string(p)},
                                  {2, "Network"}}));
      }
    }
    // The far end is written in lower case to exercise matching across case: C0 runs from A0 to
    // a5. C4 names A4, a tag that was left out above, so there are ends without an item too.
    for (int c = 0; c < 12; ++c) {
      put(CONNS, row_of(CONNS, {{0, "C" + std::to_string(c)},
                                {1, c % 4 ? "Active" : "Planned"},
                                {4, "A" + std::to_string(c)},
                                {5, "eth0"},
                                {8, "a" + std::to_string(c + 5)},
                                {9, "eth1"}}));
    }
    // Quantities run from 0 to 3, so taking one from P0 is refused at first and the refusal path
    // gets its turn.
    for (int s = 0; s < 4; ++s)
      put(SUPPLIES, row_of(SUPPLIES, {{0, "P" + std::to_string(s)}, {9, std::to_string(s)}}));
  }

  // A random row of a table, or none when it has none.
  std::optional<std::uint64_t> some_row(model::TableId t) {
    const auto& rows = st.model.tables.table_of(t).rows;
    if (rows.empty()) return std::nullopt;
    // The position is random but the row's number is returned; the two part ways once rows have
    // been deleted.
    return rows[pick(rows.size())].row;
  }

  // One random operation on tables.
  struct Op {
    std::string word;
    model::TableId table;
    std::optional<std::uint64_t> row;
    std::vector<std::string> values;
    int delta = 0;
  };
  Op random_op() {
    static const model::TableId tables[] = {SITES, ROOMS, LOCATIONS, FLOORS,
                                            ITEMS, CONNS, PORTS,     SUPPLIES};
    Op op;
    // Two of the four outcomes fall to default, so about half the operations are saves.
    switch (pick(4)) {
      case 0:
        op.word = "stock";
        op.table = SUPPLIES;
        op.row = some_row(SUPPLIES);
        op.delta = pick(2) ? 1 : -1;
        return op;
      case 1:
        op.word = "delete";
        op.table = tables[pick(std::size(tables))];
        op.row = some_row(op.table);
        return op;
      default:
        op.word = "save";
        op.table = tables[pick(std::size(tables))];
        // One save in four is an insert, and so is a save on a table that has run empty.
        op.row = pick(4) ? some_row(op.table) : std::nullopt;
        if (op.row) {
          op.values = st.model.tables.table_of(op.table).row_by_number(*op.row)->values.get();
        } else {
          op.values.assign(op.table.schema().fields.size(), "");
        }
        // A new name for the row, or another field, or a case change.
        const std::size_t f = pick(3) ? 0 : pick(op.values.size());
        if (op.table == ITEMS && pick(2)) {
          // Tags run from A0 to A29 while the items start with tags up to A18, so the new one may
          // be free or already in use.
          op.values[2] = name("A", 30);
        } else if (op.table == ROOMS || op.table == LOCATIONS || op.table == FLOORS) {
          // One of the first two fields gets a site or a room name, whichever the field expects.
          // S3, R6 and R7 are not among the names filled in, so references to nothing are tried as
          // well.
          op.values[pick(2) ? 1 : 0] = pick(2) ? name("S", 4) : name("R", 8);
          if (op.table == LOCATIONS) op.values[2] = name("K", 10);
        } else if (!op.values.empty()) {
          // Folding changes no more than the case, which tests whether a rename of that kind is
          // recorded and carried on the same way on both sides.
          op.values[f] = pick(3) ? name("S", 5) : text::fold(op.values[f]);
        }
        return op;
    }
  }

  // Does the operation on t and says whether it succeeded. The plain copy passes null for lookups
  // and trial, the trial side passes both. stock and delete dereference the row, so it must be
  // set.
  static bool run(model::TableSet& t, const Op& op, const model::Indexes* lookups,
                  ops::Trial* trial) {
    const text::Date day{2026, 3, 9};
    if (op.word == "stock") {
      return std::holds_alternative<ops::Changed>(
          ops::apply_stock(t.supplies, *op.row, op.delta, trial));
    }
    if (op.word == "delete") {
      // Deleting a live row decommissions it, the same two-step delete the item test above goes
      // through.
      if (ops::is_live(t, op.table, *op.row)) {
        return std::holds_alternative<ops::DecommissionResult>(
            ops::decommission(t, op.table, *op.row, trial));
      }
      return std::holds_alternative<ops::DeleteResult>(
          ops::delete_row(t, op.table, *op.row, trial));
    }
    return std::holds_alternative<ops::PutResult>(
        ops::put_row(t, op.table, op.row, op.values, day, lookups, trial));
  }
};

TEST_F(Equivalence, TrialGivesTheRecordsOfAFullCopy) {
  fill();
  int worked = 0, committed = 0;
  for (int n = 0; n < 400; ++n) {
    const Op op = random_op();
    if ((op.word != "save" && !op.row)) continue;
    const auto before = snapshot(st.model.tables);

    model::TableSet plain = full_clone(st.model.tables);
    const bool plain_ok = run(plain, op, nullptr, nullptr);
    // A refused operation is expected to give no records, which matches the empty changes on the
    // trial side.
    const auto expected = plain_ok ? plain_difference(st.model, plain) : std::vector<std::string>{};

    std::vector<core::Change> changes;
    {
      // Fetched again on each round, because the commit at the end of the last one may have
      // changed the rows the lookups describe.
      const model::Indexes* lookups = &st.model.rule_indexes();
      // The trial lives in a block of its own, so the check that the live tables are unchanged
      // runs after it is gone and covers its clean-up as well.
      ops::Trial trial(st.model.tables);
      const bool ok = run(trial.tables(), op, lookups, &trial);
      // Stops the test at the first mismatch, since later rounds would build on a state already in
      // doubt.
      ASSERT_EQ(ok, plain_ok) << n << " " << op.word << " " << op.table.code();
      if (ok) changes = change_records(st.model, trial.finish());
    }
    ASSERT_EQ(snapshot(st.model.tables), before) << "the live tables stay as they were: " << n;
    ASSERT_EQ(as_text(changes), expected) << n << " " << op.word << " " << op.table.code();
    if (!plain_ok || changes.empty()) continue;
    ++worked;
    // A commit may still be refused, so successes are counted apart. Those that go through change
    // rows and versions, which gives later rounds tables the fill did not make.
    if (core::apply_transaction(st, changes, "u1", "web", TIME).ok()) ++committed;
  }
  // Guards against a run in which nearly everything was skipped or refused and the comparisons
  // proved little.
  EXPECT_GT(worked, 100);
  EXPECT_GT(committed, 40);
}

}  // namespace
}  // namespace web
