/*
 * Calls the functions behind the choices and history answers directly, with no request, key or
 * certificate, and checks the JSON they return. The tests first fill the fixture's model and
 * journal, then pass a query as name and value pairs. The choices tests look at which values are
 * offered for a form field and with what note; the history tests look at paging by seq and at what
 * a viewer may see compared with an admin.
 */
#include "web/query.h"

#include <gtest/gtest.h>

#include "json/json.h"
#include "ops/choices.h"
#include "web/fixture.h"

namespace web {
namespace {

using namespace web_test;

class Choices : public StateTest {
 protected:
  // Expects a good answer and returns it parsed. EXPECT is used because ASSERT cannot be used in a
  // function that returns a value; on a parse failure the caller gets an empty value.
  json::JsonValue ok(const NameValues& q) {
    HttpResponse r = choices_json(st.model, q);
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_STREQ(r.content_type, CONTENT_JSON);
    auto v = json::parse(r.body);
    EXPECT_TRUE(v.ok()) << r.body;
    return v.ok() ? *v : json::JsonValue();
  }
  // Keeps the order of the answer, so tests can check order as well as content.
  std::vector<std::string> values_of(const json::JsonValue& v) {
    std::vector<std::string> out;
    for (const auto& c : v.get("choices")->items()) out.push_back(c.get("value")->as_string());
    return out;
  }
};

TEST_F(Choices, Refusals) {
  // The table is checked before the field, and its name is case-sensitive. Items have fields 0 to
  // 17, so 18 is the first one refused, and the twenty-digit number does not fit in 64 bits.
  struct Case {
    NameValues q;
    std::string error;
  } cases[] = {
      {{}, "no such table"},
      {{{"table", "history"}, {"field", "0"}}, "no such table"},
      {{{"table", "Items"}, {"field", "0"}}, "no such table"},
      {{{"table", "items"}}, "no such field"},
      {{{"table", "items"}, {"field", ""}}, "no such field"},
      {{{"table", "items"}, {"field", "x"}}, "no such field"},
      {{{"table", "items"}, {"field", "-1"}}, "no such field"},
      {{{"table", "items"}, {"field", "18"}}, "no such field"},
      {{{"table", "sites"}, {"field", "99999999999999999999"}}, "no such field"},
  };
  for (const Case& c : cases) {
    HttpResponse r = choices_json(st.model, c.q);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, "{\"error\":\"" + c.error + "\"}");
  }
}

TEST_F(Choices, MenuOfFixedChoices) {
  // The stored value Broken must not show up in the menu, which offers only the fixed list.
  put(ITEMS, row_of(ITEMS, {{0, "S1"}, {9, "Broken"}}));
  // A plus sign is accepted, so this is field 9. Of the two tables the first one counts; sites has
  // no such menu.
  auto v = ok({{"table", "items"}, {"field", "+9"}, {"table", "sites"}});
  EXPECT_TRUE(v.get("menu")->as_bool());
  EXPECT_EQ(values_of(v),
            (std::vector<std::string>{"Deployed", "Reserved", "Stock", "Decommissioned"}));
  EXPECT_EQ(v.get("choices")->items()[0].get("note")->as_string(), "");
}

TEST_F(Choices, FormValuesNarrowTheChoicesAndArePaddedOrCut) {
  // Two sites with one room each, so a choice that ignored the site would return both rooms.
  put(SITES, {"HQ", "", ""});
  put(SITES, {"Lab", "", ""});
  put(ROOMS, {"HQ", "R-1", "", ""});
  put(ROOMS, {"Lab", "R-2", "", ""});
  // Items: the site is value 10. Eleven values hold it; fewer than the
  // eighteen fields are padded.
  NameValues q{{"table", "items"}, {"field", "11"}};
  // Ten blanks fill values 0 to 9, which puts HQ at 10.
  for (int i = 0; i < 10; ++i) q.emplace_back("v", "");
  q.emplace_back("v", "HQ");
  auto v = ok(q);
  EXPECT_TRUE(v.get("menu")->as_bool());
  EXPECT_EQ(values_of(v), std::vector<std::string>{"R-1"});
  // Too many values are cut, and the choices are those of the full form.
  for (int i = 0; i < 10; ++i) q.emplace_back("v", "x");
  // There are now 21 values for 18 fields, and the last three are dropped. The site at 10 is
  // untouched, so the answer stays the same.
  EXPECT_EQ(values_of(ok(q)), std::vector<std::string>{"R-1"});
  // Locations: the site is value 0; three values for six fields.
  EXPECT_EQ(values_of(ok({{"table", "racks"}, {"field", "1"}, {"v", "Lab"}, {"v", ""}, {"v", ""}})),
            std::vector<std::string>{"R-2"});
}

TEST_F(Choices, RowNamingNoRowIsIgnored) {
  put(ITEMS, row_of(ITEMS, {{0, "S1"}, {2, "A1"}}));
  put(PORTS, row_of(PORTS, {{0, "A1"}, {1, "eth0"}, {2, "Network"}}));
  // This connection occupies the port. Its row number is kept so the query can name it as the row
  // being edited.
  const auto c = put(CONNS, row_of(CONNS, {{0, "C1"}, {1, "Active"}, {4, "A1"}, {5, "eth0"}}));
  NameValues base{{"table", "connections"}, {"field", "5"}};
  // Four blanks put A1 at value 4, next to the port being chosen at field 5.
  for (int i = 0; i < 4; ++i) base.emplace_back("v", "");
  base.emplace_back("v", "A1");
  auto note = [&](NameValues q) {
    auto v = ok(q);
    return v.get("choices")->items().at(0).get("note")->as_string();
  };
  EXPECT_EQ(note(base), "Network  (used by C1)");
  // With the row given, the connection's own use of the port is left out of the note; otherwise a
  // form would report its own port as taken.
  auto editing = base;
  editing.emplace_back("row", std::to_string(c));
  EXPECT_EQ(note(editing), "Network");
  // No such row, blank and not a number: each is treated as if no row was given, and the answer is
  // still 200 because ok checks that.
  for (std::string bad : {"999", "", "x"}) {
    auto q = base;
    q.emplace_back("row", bad);
    EXPECT_EQ(note(q), "Network  (used by C1)") << bad;
  }
}

TEST_F(Choices, AtMostFiveHundred) {
  // Rows are pushed straight into the model, without journal entries, and numbered from 1.
  for (int i = 0; i < 600; ++i) {
    st.model.tables.list(model::ListId::Manufacturers)
        .push_row(model::Row{{"M" + std::to_string(i), ""}, {}, static_cast<std::uint64_t>(i + 1)});
  }
  auto v = ok({{"table", "items"}, {"field", "3"}});
  // Stops the test on a wrong size, since back() below needs a list that is not empty.
  ASSERT_EQ(v.get("choices")->items().size(), 500u);
  // The first 500 in list order are kept, M0 to M499, and the last hundred are cut.
  EXPECT_EQ(values_of(v).back(), "M499");
}

class History : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    // Seqs 1 to 10: 3 and 7 are audit entries.
    for (int i = 1; i <= 10; ++i) {
      if (i == 3 || i == 7) {
        audit("login", {"web", "viewer"});
      } else {
        put(SITES, {"S" + std::to_string(i), "", ""});
      }
    }
  }
  // Returns the seqs in the order of the answer and, when asked, whether older entries remain.
  std::vector<std::uint64_t> seqs(const std::string& body, bool* more = nullptr) {
    auto v = json::parse(body);
    EXPECT_TRUE(v.ok()) << body;
    std::vector<std::uint64_t> out;
    for (const auto& e : v->get("entries")->items()) {
      out.push_back(static_cast<std::uint64_t>(e.get("seq")->as_number()));
    }
    if (more) *more = v->get("more")->as_bool();
    return out;
  }
  // Only the admin flag is set, so this role shows what that flag gives without the viewer one.
  const core::RoleSet admin{false, false, true};
  const core::RoleSet viewer{true, false, false};
  // The bound itself is excluded, so the largest number means starting from the newest entry.
  const std::uint64_t none = UINT64_MAX;
};

TEST_F(History, PagesNewestFirst) {
  bool more = false;
  // Before 6 with a limit of 2 gives 5 and 4, and 3 to 1 are still to come. Before 3 the page is
  // filled exactly with nothing left, so more must be false there.
  EXPECT_EQ(seqs(history_json(st.journal.entries, admin, 6, 2), &more),
            (std::vector<std::uint64_t>{5, 4}));
  EXPECT_TRUE(more);
  EXPECT_EQ(seqs(history_json(st.journal.entries, admin, 3, 2), &more),
            (std::vector<std::uint64_t>{2, 1}));
  EXPECT_FALSE(more);
  EXPECT_EQ(seqs(history_json(st.journal.entries, admin, 1, 2), &more),
            std::vector<std::uint64_t>{});
  EXPECT_FALSE(more);
  EXPECT_EQ(seqs(history_json(st.journal.entries, admin, none, 500), &more).size(), 10u);
}

TEST_F(History, AuditEntriesOnlyForAdmins) {
  // Starts as true so that the false expected below has to come from the answer.
  bool more = true;
  // Entry 3 is passed over without using up the limit, so the viewer still gets five entries. The
  // admin call with the same numbers gets 7 to 3.
  EXPECT_EQ(seqs(history_json(st.journal.entries, viewer, 8, 5), &more),
            (std::vector<std::uint64_t>{6, 5, 4, 2, 1}));
  EXPECT_FALSE(more) << "aud entries never count towards more";
  EXPECT_EQ(seqs(history_json(st.journal.entries, viewer, 4, 2), &more),
            (std::vector<std::uint64_t>{2, 1}));
  EXPECT_FALSE(more);
  EXPECT_EQ(seqs(history_json(st.journal.entries, admin, 8, 5), &more),
            (std::vector<std::uint64_t>{7, 6, 5, 4, 3}));
  EXPECT_TRUE(more);
}

TEST_F(History, EntryObjects) {
  // Takes entries 3 and 2 and leaves 1, so the text holds one audit entry, one insert and a true
  // more. The audit entry has an empty table and row 0. Comparing the full text also pins the
  // order of the names and that numbers are not quoted.
  const std::string body = history_json(st.journal.entries, admin, 4, 2);
  EXPECT_EQ(body,
            "{\"entries\":[{\"seq\":3,\"txn\":3,\"time\":\"2026-03-09T07:05:00Z\",\"actor\":"
            "\"ann\",\"origin\":\"tui\",\"op\":\"aud\",\"table\":\"\",\"row\":0,\"key\":\"login\","
            "\"fields\":[\"web\",\"viewer\"]},{\"seq\":2,\"txn\":2,\"time\":"
            "\"2026-03-09T07:05:00Z\",\"actor\":\"ann\",\"origin\":\"tui\",\"op\":\"ins\","
            "\"table\":\"sites\",\"row\":2,\"key\":\"S2\",\"fields\":[\"S2\",\"\",\"\"]}],"
            "\"more\":true}");
}

TEST_F(History, Parameters) {
  // A wrong before is reported ahead of a wrong limit. When before comes twice the first counts,
  // so 6 gives entry 5. A plus sign is allowed, and a number past 64 bits is refused, not wrapped.
  struct Case {
    NameValues q;
    int status;
    std::string body_start;
  } cases[] = {
      {{{"before", "x"}, {"limit", ""}}, 400, "{\"error\":\"before must be a number\"}"},
      {{{"before", ""}}, 400, "{\"error\":\"before must be a number\"}"},
      {{{"before", "-1"}}, 400, "{\"error\":\"before must be a number\"}"},
      {{{"before", "18446744073709551616"}}, 400, "{\"error\":\"before must be a number\"}"},
      {{{"limit", ""}}, 400, "{\"error\":\"limit must be 1 to 500\"}"},
      {{{"limit", "0"}}, 400, "{\"error\":\"limit must be 1 to 500\"}"},
      {{{"limit", "501"}}, 400, "{\"error\":\"limit must be 1 to 500\"}"},
      {{{"limit", "500"}}, 200, "{\"entries\":[{\"seq\":10,"},
      {{{"before", "+18446744073709551615"}, {"limit", "1"}}, 200, "{\"entries\":[{\"seq\":10,"},
      {{{"before", "6"}, {"before", "2"}, {"limit", "+1"}}, 200, "{\"entries\":[{\"seq\":5,"},
  };
  for (const Case& c : cases) {
    HttpResponse r = history_answer(st.journal.entries, admin, c.q);
    EXPECT_EQ(r.status, c.status) << r.body;
    // rfind from position 0 tests for a prefix, so the long answers are compared only up to their
    // first seq.
    EXPECT_EQ(r.body.rfind(c.body_start, 0), 0u) << r.body;
  }
  // Without a limit, 200 entries at most.
  for (int i = 0; i < 250; ++i) put(SITES, {"T" + std::to_string(i), "", ""});
  // The journal now holds 260 entries, 10 from SetUp and 250 from the loop, so the default limit
  // is what cuts the answer.
  EXPECT_EQ(seqs(history_answer(st.journal.entries, admin, {}).body).size(), 200u);
}

}  // namespace
}  // namespace web
