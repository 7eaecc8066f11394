/*
 * Tests the rules that judge a typed row before it is stored, and the spelling they leave behind.
 * Most tests run a small table of cases through the row check, then compare the problem (a field
 * position and a message) and, for accepted rows, the rewritten values. Whole numbers and places
 * are also tested through their own functions, which rewrite the strings passed to them. Many
 * cases pin the order of the rules as well as their outcome, because only one problem is reported
 * per row.
 */
#include "model/validate.h"

#include <gtest/gtest.h>

#include "validate_fixture.h"

namespace model {
namespace {

using namespace model::testing;

// A site, a room and a rack, with their spellings.
Tables place_tables() {
  // Each site has a room the other lacks. "Store" is a real room, but only at Annex, so asking for
  // it at HQ must fail as a room of that site.
  Tables t;
  t.add(SITES, {{"name", "HQ"}});
  t.add(SITES, {{"name", "Annex"}});
  t.add(ROOMS, {{"site", "HQ"}, {"name", "Server Room"}});
  t.add(ROOMS, {{"site", "Annex"}, {"name", "Store"}});
  t.add(LOCATIONS, {{"site", "HQ"}, {"name", "A1"}, {"room", "Server Room"}, {"kind", "Rack"}});
  return t;
}

// Refusal comes before any look at the values or the row. Seven values, no values with row 3, and
// the None table all get the same message, placed on field 0.
TEST(CheckRow, HistoryIsNeverChanged) {
  TableSet tables;
  std::vector<std::string> v(7, "x");
  EXPECT_EQ(check_row(tables, TableId::History, v, std::nullopt, TODAY),
            err(0, "The history cannot be changed"));
  std::vector<std::string> none;
  EXPECT_EQ(check_row(tables, TableId::History, none, 3, TODAY),
            err(0, "The history cannot be changed"));
  EXPECT_EQ(check_row(tables, TableId::None, v, std::nullopt, TODAY),
            err(0, "The history cannot be changed"));
}

// A wrong number of values is a problem of the whole row, reported on field 0 with both counts.
// Sites has three fields and two values are given, so no field rule gets to run.
TEST(CheckRow, ValuesOfAnotherCountAreNotJudged) {
  TableSet tables;
  std::vector<std::string> v = {"HQ", ""};
  EXPECT_EQ(check_row(tables, SITES, v, std::nullopt, TODAY),
            err(0, "2 values were given; this table has 3"));
}

TEST(CheckRow, ValuesAreCleanedBeforeAnyRule) {
  TableSet tables;
  // Outer spaces go, and the tab inside the name becomes one space. The three bytes before "note"
  // are the UTF-8 byte order mark, which is dropped too.
  Checked c = check(tables, SITES, {{"name", "  Main\tSite  "}, {"notes", "\xEF\xBB\xBFnote"}});
  ASSERT_FALSE(c.problem) << describe(c.problem);
  EXPECT_EQ(c.values[sites::NAME], "Main Site");
  EXPECT_EQ(c.values[sites::NOTES], "note");
}

TEST(CheckRow, Lengths) {
  struct Case {
    TableId table;
    std::string_view key;
    std::string value;
    RowProblem want;
  };
  // One character stored as two bytes in UTF-8. Eighty of them make 160 bytes and still fit a
  // limit of 80, which shows that lengths are counted in characters.
  const std::string e_acute = "\xC3\xA9";
  std::string eighty_accents;
  for (int i = 0; i < 80; ++i) eighty_accents += e_acute;
  const std::string host = std::string(255, 'a') + "." + std::string(4, 'b');  // 260
  const std::vector<Case> cases = {
      {SITES, "name", std::string(81, 'x'),
       err(sites::NAME, "Name is longer than 80 characters (81)")},
      {SITES, "name", std::string(80, 'x'), std::nullopt},
      {SITES, "name", eighty_accents, std::nullopt},
      {SITES, "name", eighty_accents + e_acute,
       err(sites::NAME, "Name is longer than 80 characters (81)")},
      {ITEMS, "hostname", host,
       err(items::HOSTNAME, "Hostname is longer than 253 characters (260)")},
      // A Menu value that is too long is judged by the rules first.
      {ITEMS, "status", std::string(30, 's'),
       err(items::STATUS, "Status must be one of: Deployed, Reserved, Stock, Decommissioned")},
  };
  TableSet tables;
  for (const Case& c : cases) {
    // An item starts out with a tag so that the problem reported is the one on the field under
    // test. The value is then written over its field, and the remaining fields stay as vals left
    // them.
    std::vector<std::string> v =
        c.table == ITEMS ? vals(ITEMS, {{"tag", "T1"}}) : vals(c.table, {});
    v[field(c.table, c.key)] = c.value;
    Checked got = check_values(tables, c.table, v);
    // Prints the size and not the value, since the long values would swamp the message. The size
    // is in bytes, so the accented cases show 160 and 162.
    EXPECT_EQ(got.problem, c.want) << c.value.size() << " bytes: " << describe(got.problem);
  }
}

// The same 70 characters are refused for two reasons. While the site is not listed, the lookup
// fails and says so. Once it is listed, the typed lower case text matches it, and the stored
// spelling is found to be over the limit of 64.
TEST(CheckRow, MenuLengthIsJudgedOnTheStoredSpelling) {
  Tables t = place_tables();
  const std::string long_site(70, 'S');
  Checked unknown = check(t.set, ITEMS, {{"tag", "T1"}, {"site", long_site}});
  EXPECT_EQ(unknown.problem,
            err(items::SITE,
                "'" + long_site + "' is not in the Sites list. Add it under Config (key 6) first"));
  t.add(SITES, {{"name", long_site}});
  std::string typed(70, 's');
  Checked stored = check(t.set, ITEMS, {{"tag", "T1"}, {"site", typed}});
  EXPECT_EQ(stored.problem, err(items::SITE, "Site is longer than 64 characters (70)"));
}

// Both limits are inclusive: with 1 to 100, "100" passes and "101" does not. An empty value passes
// even when the least is 1, so a caller that requires a number must check for that itself. Signs,
// inner spaces and decimals are refused, while outer spaces and leading zeros are removed.
TEST(CheckWholeNumber, CanonicalFormAndLimits) {
  struct Case {
    std::string value;
    std::uint32_t least, greatest;
    std::optional<std::string> stored;  // none: refused
  };
  const std::vector<Case> cases = {
      {"", 1, 100, ""},        {"007", 1, 100, "7"},     {" 12 ", 1, 100, "12"},
      {"0", 0, 99, "0"},       {"000", 0, 99, "0"},      {"0", 1, 100, std::nullopt},
      {"101", 1, 100, std::nullopt}, {"100", 1, 100, "100"}, {"+5", 1, 100, std::nullopt},
      {"5 5", 1, 100, std::nullopt}, {"1.5", 1, 100, std::nullopt},
      {"1000000000", 0, 999999999, std::nullopt}, {"999999999", 0, 999999999, "999999999"},
  };
  for (const Case& c : cases) {
    // The check rewrites its argument, so it gets a copy and the case keeps the typed text for the
    // failure message.
    std::string v = c.value;
    Status s = check_whole_number(v, c.least, c.greatest, "Units");
    if (c.stored) {
      EXPECT_TRUE(s.ok()) << c.value;
      EXPECT_EQ(v, *c.stored) << c.value;
    } else {
      // One message serves bad form and out of range alike, built from the label and the two
      // limits passed in.
      EXPECT_EQ(s.error(), "Units must be a whole number from " + std::to_string(c.least) +
                               " to " + std::to_string(c.greatest))
          << c.value;
    }
  }
}

// Runs the number rule through a whole row. No kind is given, and the range 1 to 100 still applies
// to the units.
TEST(CheckRow, UnitsOfARack) {
  Tables t = place_tables();
  struct Case {
    std::string units;
    RowProblem want;
    std::string stored;
  };
  const std::vector<Case> cases = {
      {"007", std::nullopt, "7"},
      {"", std::nullopt, ""},
      {"0", err(locations::UNITS, "Units must be a whole number from 1 to 100"), ""},
      {"101", err(locations::UNITS, "Units must be a whole number from 1 to 100"), ""},
  };
  for (const Case& c : cases) {
    Checked got = check(t.set, LOCATIONS,
                        {{"site", "HQ"}, {"room", "Server Room"}, {"name", "A9"}, {"units", c.units}});
    EXPECT_EQ(got.problem, c.want) << c.units;
    if (!c.want) {
      EXPECT_EQ(got.values[locations::UNITS], c.stored);
    }
  }
}

// The word "today" is accepted in any case and with outer spaces, and becomes a fixed day, so the
// result doesn't depend on the clock. Slashes and dots work as separators when the year comes
// first, and short months and days are padded to two digits. The three refusals are kept apart:
// bad form, a day missing from the calendar, and a year out of range.
TEST(CheckRow, PurchaseDate) {
  struct Case {
    std::string typed;
    RowProblem want;
    std::string stored;
  };
  const std::vector<Case> cases = {
      {"", std::nullopt, ""},
      {"  TODAY ", std::nullopt, "2026-03-07"},
      {"Today", std::nullopt, "2026-03-07"},
      {"2025/3/9", std::nullopt, "2025-03-09"},
      {"2025.03.09", std::nullopt, "2025-03-09"},
      {"2024-02-29", std::nullopt, "2024-02-29"},
      {"2023-02-29", err(items::DATE, "That day does not exist in the calendar"), ""},
      {"1899-12-31", err(items::DATE, "The year must be between 1900 and 2200"), ""},
      {"09.03.2025", err(items::DATE, "Not a date. Write it as YYYY-MM-DD, for example 2025-03-09"),
       ""},
      {"tomorrow", err(items::DATE, "Not a date. Write it as YYYY-MM-DD, for example 2025-03-09"),
       ""},
  };
  TableSet tables;
  for (const Case& c : cases) {
    Checked got = check(tables, ITEMS, {{"tag", "T1"}, {"date", c.typed}});
    EXPECT_EQ(got.problem, c.want) << c.typed;
    if (!c.want) {
      EXPECT_EQ(got.values[items::DATE], c.stored) << c.typed;
    }
  }
}

// The number in a PlaceError names the part at fault: 0 the site, 1 the room, 2 the location. A
// part given without its parents is reported on itself, so a room with no site gives 1. Messages
// about a failed lookup show the parent as stored: "hq" with "Store" names site 'HQ'.
TEST(ResolvePlace, FindsEachPartAndTakesItsSpelling) {
  Tables t = place_tables();
  struct Case {
    std::string site, room, location;
    std::optional<PlaceError> want;
    std::string site_out = "", room_out = "", location_out = "";
  };
  const std::vector<Case> cases = {
      {"", "", "", std::nullopt, "", "", ""},
      {"hq", "", "", std::nullopt, "HQ", "", ""},
      {"hq", "SERVER room", "a1", std::nullopt, "HQ", "Server Room", "A1"},
      {"", "Server Room", "", PlaceError{1, "Choose the Site first"}},
      {"HQ", "", "A1", PlaceError{2, "Choose the Site and the Room first"}},
      {"", "", "A1", PlaceError{2, "Choose the Site and the Room first"}},
      {"Nowhere", "", "",
       PlaceError{0, "'Nowhere' is not in the Sites list. Add it under Config (key 6) first"}},
      {"hq", "Store", "",
       PlaceError{1, "'Store' is not a room of site 'HQ'. Add it under Config (key 6) first"}},
      {"hq", "server room", "Z9",
       PlaceError{2,
                  "'Z9' is not a rack of room 'Server Room'. Add it under Config (key 6) first"}},
  };
  // Built once, after the tables are complete, and shared by the cases, since nothing below
  // changes the tables.
  const Indexes ix = Indexes::build(t.set);
  for (const Case& c : cases) {
    // Each case runs without prepared indexes and then with them, and both must agree. The cast
    // gives the two list elements one type, without which the loop would not compile.
    for (const Indexes* prepared : {static_cast<const Indexes*>(nullptr), &ix}) {
      // Fresh copies for each pass, because resolve_place rewrites them. Reusing them would hand
      // the second pass spellings that were already corrected.
      std::string site = c.site, room = c.room, location = c.location;
      auto got = resolve_place(t.set, site, room, location, prepared);
      EXPECT_EQ(got, c.want) << c.site << "/" << c.room << "/" << c.location;
      if (!c.want) {
        EXPECT_EQ(site, c.site_out);
        EXPECT_EQ(room, c.room_out);
        EXPECT_EQ(location, c.location_out);
      }
    }
  }
}

// What an empty choice becomes depends on the table. An item's status turns into "Deployed" and a
// port type's class into "Network", but a connection's status stays empty. An empty supply class
// follows the category: "Fiber patch cable" gives "Cable" and "Tools" gives "Supply".
TEST(CheckRow, ChoicesTakeTheirListedSpelling) {
  struct Case {
    TableId table;
    Fields fields;
    std::string_view key;
    std::string typed;
    std::optional<std::string> stored;  // none: refused with message
    std::string message;
  };
  const std::vector<Case> cases = {
      {ITEMS, {{"tag", "T1"}}, "status", "stock", "Stock", ""},
      {ITEMS, {{"tag", "T1"}}, "status", "", "Deployed", ""},
      {ITEMS, {{"tag", "T1"}}, "status", "retired", std::nullopt,
       "Status must be one of: Deployed, Reserved, Stock, Decommissioned"},
      {CONNECTIONS, {{"id", "C1"}}, "status", "", "", ""},
      {CONNECTIONS, {{"id", "C1"}}, "status", "PLANNED", "Planned", ""},
      {CONNECTIONS, {{"id", "C1"}}, "status", "up", std::nullopt,
       "Status must be one of: Active, Planned, Spare, Disabled, Decommissioned"},
      {PORT_TYPES, {{"name", "SFP+"}}, "class", "", "Network", ""},
      {PORT_TYPES, {{"name", "SFP+"}}, "class", "power OUT", "Power out", ""},
      {PORT_TYPES, {{"name", "SFP+"}}, "class", "power", std::nullopt,
       "Class must be one of: Network, Power in, Power out, Console, Management, Other"},
      {SUPPLIES, {{"item", "Cord"}, {"qty", "1"}, {"category", "Fiber patch cable"}}, "class", "",
       "Cable", ""},
      {SUPPLIES, {{"item", "Pliers"}, {"qty", "1"}, {"category", "Tools"}}, "class", "",
       "Supply", ""},
      {SUPPLIES, {{"item", "Pliers"}, {"qty", "1"}}, "class", "part", "Part", ""},
      {SUPPLIES, {{"item", "Pliers"}, {"qty", "1"}}, "class", "kit", std::nullopt,
       "Class must be one of: Supply, Part, Cable"},
  };
  TableSet tables;
  for (const Case& c : cases) {
    // The row is filled with what its table needs first, and the choice is typed over it
    // afterwards, so a refusal must come from that one field.
    std::vector<std::string> v = vals(c.table, c.fields);
    const std::size_t f = field(c.table, c.key);
    v[f] = c.typed;
    Checked got = check_values(tables, c.table, v);
    if (c.stored) {
      EXPECT_FALSE(got.problem) << c.typed << ": " << describe(got.problem);
      EXPECT_EQ(got.values[f], *c.stored) << c.typed;
    } else {
      EXPECT_EQ(got.problem, err(f, c.message)) << c.typed;
    }
  }
}

// The indexes are built before Depot is added and so don't contain it. The duplicate "depot" must
// still be found, which means check_row can't rely on indexes that don't match the tables it was
// given.
TEST(CheckRow, PreparedIndexesOfOtherTablesAreNotTrusted) {
  Tables t = place_tables();
  const Indexes stale = Indexes::build(t.set);
  t.add(SITES, {{"name", "Depot"}});
  std::vector<std::string> v = vals(SITES, {{"name", "depot"}});
  EXPECT_EQ(check_row(t.set, SITES, v, std::nullopt, TODAY, &stale),
            err(sites::NAME, "There is already a site with that name"));
}

}  // namespace
}  // namespace model
