/*
 * Pins down the JSON texts the web side answers with and the rules by which a cached answer may be
 * reused. The texts for the user, the schema and the journal are compared byte for byte or parsed
 * back, while the cache tests set a cached answer against a fresh data_body or checks_body of the
 * same state. Two fixture helpers steer the cache: put commits a row and so forces a build, audit
 * adds an entry that touches no row and must not. The builds() counter tells the two apart, since
 * the texts alone could match either way.
 */
#include "web/answers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "checks/checks.h"
#include "json/json.h"
#include "web/fixture.h"

namespace web {
namespace {

using namespace web_test;

TEST(MeAnswer, RolesAndToken) {
  // The first two flags are false, yet viewer comes back true, so the answer does not simply echo
  // the flags. writes goes with editor: this admin without editor gets false, the editor below
  // gets true.
  EXPECT_EQ(me_json("u1", core::RoleSet{false, false, true}, "00ff"),
            "{\"name\":\"u1\",\"roles\":{\"viewer\":true,\"editor\":false,\"admin\":true},"
            "\"version\":\"v0.1.17a\",\"writes\":false,\"token\":\"00ff\"}");
  EXPECT_EQ(me_json("a\"b", core::RoleSet{true, true, false}, "t"),
            "{\"name\":\"a\\\"b\",\"roles\":{\"viewer\":true,\"editor\":true,\"admin\":false},"
            "\"version\":\"v0.1.17a\",\"writes\":true,\"token\":\"t\"}");
}

TEST(SchemaAnswer, FourteenTablesInOrderWithDefaults) {
  const std::string body = schema_json();
  // Two calls must give the same bytes, so nothing in the text may depend on the moment or on an
  // unstable order.
  EXPECT_EQ(body, schema_json());
  auto v = json::parse(body);
  ASSERT_TRUE(v.ok()) << v.error();
  const auto& tables = v->get("tables")->items();
  // Asserted rather than expected, because the loop and the fixed indexes below would read past
  // the end of a shorter list.
  ASSERT_EQ(tables.size(), 14u);
  const char* codes[] = {"items", "connections", "supplies",      "ports",  "sites",
                         "rooms", "racks",       "manufacturers", "models", "types",
                         "cpus",  "memory",      "porttypes",     "floors"};
  for (std::size_t i = 0; i < 14; ++i) {
    const json::JsonValue& t = tables[i];
    EXPECT_EQ(t.get("code")->as_string(), codes[i]);
    // items is the one table with sort 1; the other thirteen give 0.
    EXPECT_EQ(t.get("sort")->as_number(), i == 0 ? 1 : 0) << codes[i];
    const auto id = *model::TableId::from_code(codes[i]);
    EXPECT_EQ(t.get("fields")->items().size(), id.schema().fields.size());
    EXPECT_EQ(t.get("cols")->items().size(), id.schema().cols.size());
    EXPECT_EQ(t.get("title")->as_string(), id.schema().title);
  }
  // Fields are addressed by position here, and the rows further down use the same positions: index
  // 9 of an item is its status.
  const auto& item_status = tables[0].get("fields")->items()[9];
  EXPECT_EQ(item_status.get("label")->as_string(), "Status");
  EXPECT_EQ(item_status.get("kind")->as_string(), "menu");
  EXPECT_EQ(item_status.get("default")->as_string(), "Deployed");
  EXPECT_EQ(tables[1].get("fields")->items()[1].get("default")->as_string(), "Active");
  EXPECT_EQ(tables[3].get("fields")->items()[2].get("default")->as_string(), "Network");
  EXPECT_EQ(tables[6].get("fields")->items()[3].get("default")->as_string(), "42");
  EXPECT_EQ(tables[12].get("fields")->items()[1].get("default")->as_string(), "Network");
  EXPECT_EQ(tables[4].get("fields")->items()[0].get("default")->as_string(), "");
  EXPECT_NE(body.find("\"align\":\"right\""), std::string::npos);
  // The word must be missing from the whole text, not just from the table codes, so a field or
  // title of that name would fail here too.
  EXPECT_EQ(body.find("\"history\""), std::string::npos);
}

TEST(DefaultValues, OneForEveryField) {
  for (model::TableId id : model::TABLE_ORDER) {
    // The defaults are matched to fields by position, so a list of another length would put values
    // under the wrong fields.
    EXPECT_EQ(default_values(id).size(), id.schema().fields.size());
  }
  EXPECT_EQ(default_values(ITEMS)[9], "Deployed");
}

class Answers : public StateTest {};

TEST_F(Answers, EmptyJournal) {
  EXPECT_EQ(last_json(st.journal), "{\"last\":0}");
  AnswerCache cache;
  EXPECT_EQ(*data_json(cache, st),
            "{\"last\":0,\"tables\":{\"items\":[],\"connections\":[],\"supplies\":[],\"ports\":[],"
            "\"sites\":[],\"rooms\":[],\"racks\":[],\"manufacturers\":[],\"models\":[],"
            "\"types\":[],\"cpus\":[],\"memory\":[],\"porttypes\":[],\"floors\":[]}}");
  AnswerCache checks;
  EXPECT_EQ(*checks_json(checks, st), "{\"checks\":[]}");
}

TEST_F(Answers, RowsWithVersionsAndEscapes) {
  put(SITES, {"HQ", "Main \"street\"\\ 1\t\x1b\xe2\x80\xa8<\xc3\xa9/", ""});
  put(SITES, {"Lab", "", ""});
  // The update names row 2 and the version it was based on, 1; committing it raises the row to
  // version 2, which the body below must show.
  std::vector<core::Change> upd{core::Update{SITES, 2, 1, {"Lab 2", "", ""}}};
  ASSERT_TRUE(core::commit_changes(st, upd, "ann", "tui", "2026-03-09T07:05:00Z").ok());
  // A row the versions map does not know reads as version 1.
  st.model.versions.erase(model::RowKey{SITES, 1});

  AnswerCache cache;
  const std::string body = *data_json(cache, st);
  EXPECT_NE(body.find("\"sites\":[{\"row\":1,\"ver\":1,\"f\":[\"HQ\",\"Main \\\"street\\\"\\\\ "
                      "1\\t\\u001b\\u2028\\u003c\xc3\xa9/\",\"\"]},{\"row\":2,\"ver\":2,\"f\":"
                      "[\"Lab 2\",\"\",\"\"]}]"),
            std::string::npos)
      << body;
  // rfind with position 0 is a prefix test. The seq is 4 because two inserts take one entry apiece
  // and the update takes two, the old row and the new one.
  EXPECT_EQ(body.rfind("{\"last\":4,", 0), 0u) << body;
  EXPECT_EQ(last_json(st.journal), "{\"last\":4}");
  EXPECT_TRUE(json::parse(body).ok());
}

TEST_F(Answers, CachedUntilARowChanges) {
  put(SITES, {"HQ", "", ""});
  AnswerCache cache;
  const auto first = data_json(cache, st);
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache.seq(), 1u);
  EXPECT_EQ(cache.builds(), 1u);
  // Served from the cache: a change behind the journal's back is not seen.
  st.model.tables.list(model::ListId::Sites).rows[0].values[0] = "Elsewhere";
  // Both sides are shared pointers, so this compares addresses: an equal text built a second time
  // would fail.
  EXPECT_EQ(data_json(cache, st), first) << "the same text, shared";
  // Entries that change no row move the newest seq and keep the rows' text,
  // even across a seq with more digits, whether or not an earlier answer
  // still holds the text.
  std::string expected = *first;
  for (int n = 2; n <= 11; ++n) {
    audit("login", {"web", "viewer"});
    // The prefix {"last": is 8 characters long, so the number starts at offset 8. At n = 10 the
    // single digit 9 gives way to two digits, and at n = 11 two digits are replaced by two.
    expected.replace(8, std::to_string(n - 1).size(), std::to_string(n));
    // first still holds the text on the opening pass, while later is let go at the end of its
    // pass, so from n = 3 on no answer holds the newest text when the next is asked for.
    const auto later = data_json(cache, st);
    EXPECT_EQ(*later, expected) << n;
    EXPECT_EQ(cache.seq(), static_cast<std::uint64_t>(n));
  }
  // expected now says 11, which fills offsets 8 and 9; putting 1 there and going on from offset 10
  // gives back the text as first received it.
  EXPECT_EQ(*first, expected.substr(0, 8) + "1" + expected.substr(10)) << "a held answer stays";
  EXPECT_EQ(cache.builds(), 1u);
  std::string built = data_body(st);
  // A fresh build reads the model and so shows the value written behind the journal's back.
  // Putting HQ back makes it comparable with the cached rows.
  built.replace(built.find("Elsewhere"), 9, "HQ");
  EXPECT_EQ(expected, built) << "what a build at this seq gives";
  // A committed row change builds the text again.
  put(SITES, {"Lab", "", ""});
  const std::string rebuilt = *data_json(cache, st);
  EXPECT_EQ(cache.builds(), 2u);
  EXPECT_EQ(rebuilt, data_body(st));
  EXPECT_NE(rebuilt.find("Elsewhere"), std::string::npos);
}

TEST_F(Answers, AHeldAnswerIsNeverWrittenUnderItsReader) {
  put(SITES, {"HQ", "", ""});
  std::mutex mu;  // the locks the pipeline holds while it asks
  AnswerCache cache;
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        std::shared_ptr<const std::string> body;
        {
          std::lock_guard lock(mu);
          // Just the pointer is taken under the lock; the text is read after release. A cache that
          // patched a held text in place would change it during the copy below.
          body = data_json(cache, st);
        }
        // Sent with no lock held, as the answer is.
        const std::string copy = *body;
        EXPECT_TRUE(copy.starts_with("{\"last\":")) << copy;
      }
    });
  }
  for (int n = 0; n < 200; ++n) {
    std::lock_guard lock(mu);
    audit("login", {"web", "viewer"});
    EXPECT_EQ(*data_json(cache, st), data_body(st));
  }
  stop = true;
  // Joining comes before the last read of the cache, which can then go without the lock, and
  // before the locals the threads refer to are destroyed.
  for (auto& t : readers) t.join();
  EXPECT_EQ(cache.builds(), 1u);
}

TEST_F(Answers, ChecksKeptAcrossEntriesThatChangeNoRow) {
  put(ITEMS, row_of(ITEMS, {{0, "S1"}, {2, "T1"}, {9, "Deployed"}}));
  put(ITEMS, row_of(ITEMS, {{0, "S2"}, {2, "T1"}, {9, "Deployed"}}));
  AnswerCache cache;
  const std::string body = *checks_json(cache, st);
  audit("login", {"web", "viewer"});
  audit("denied", {"not let in: no"});
  // This text carries no seq, so unlike the rows answer it must stay the same byte for byte after
  // new entries.
  EXPECT_EQ(*checks_json(cache, st), body);
  EXPECT_EQ(*checks_json(cache, st), checks_body(st));
  EXPECT_EQ(cache.builds(), 1u);
  put(ITEMS, row_of(ITEMS, {{0, "S3"}, {2, "T1"}, {9, "Deployed"}}));
  EXPECT_EQ(*checks_json(cache, st), checks_body(st));
  EXPECT_EQ(cache.builds(), 2u);
}

TEST_F(Answers, ChecksListTheFindingsInOrder) {
  put(LOCATIONS, {"Nowhere", "Lab", "R1", "42", "", "Rack"});
  put(ITEMS, row_of(ITEMS, {{0, "S1"}, {2, "T1"}, {9, "Deployed"}, {10, "Nowhere"}}));
  put(ITEMS, row_of(ITEMS, {{0, "S2"}, {2, "T1"}, {9, "Deployed"}, {10, "Nowhere"}}));
  const auto found = checks::run_checks(st.model.tables);
  // Without a finding the loop below would compare nothing and still pass.
  ASSERT_FALSE(found.empty());
  AnswerCache cache;
  const std::string body = *checks_json(cache, st);
  auto v = json::parse(body);
  ASSERT_TRUE(v.ok()) << v.error();
  const auto& list = v->get("checks")->items();
  ASSERT_EQ(list.size(), found.size());
  bool rack_seen = false;
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(list[i].get("sev")->as_string(), checks::severity_word(found[i].sev));
    EXPECT_EQ(list[i].get("table")->as_string(), found[i].table.code());
    EXPECT_EQ(list[i].get("row")->as_number(), static_cast<double>(*found[i].row));
    EXPECT_EQ(list[i].get("msg")->as_string(), found[i].msg);
    if (found[i].table == LOCATIONS) rack_seen = list[i].get("table")->as_string() == "racks";
  }
  // LOCATIONS goes out under the code racks; this also demands at least one finding on a location,
  // so that the code is really put to the test.
  EXPECT_TRUE(rack_seen) << body;
  EXPECT_EQ(*checks_json(cache, st), body);
}

}  // namespace
}  // namespace web
