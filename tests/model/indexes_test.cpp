/*
 * Checks that the indexes behind the model's rules stay in step with the tables they are built
 * from. RowSet and RackGroup are tried alone first; then rows are inserted, updated, removed and
 * put back through the model, and the live indexes are compared with Indexes::build over the same
 * tables. check_row takes either a Model, whose indexes it builds on first use, or bare tables,
 * which it scans, and both ways must report the same problem. The random test joins these checks
 * over 3000 steps.
 */
#include "model/indexes.h"

#include <gtest/gtest.h>

#include <random>

#include "model/validate.h"
#include "validate_fixture.h"

namespace model {
namespace {

using namespace model::testing;

std::vector<std::uint64_t> all(const RowSet& s) {
  std::vector<std::uint64_t> out;
  (void)s.first_where([&](std::uint64_t n) {
    out.push_back(n);
    // Answering false keeps first_where going, so it visits the whole set and finds nothing, which
    // is why its result is dropped.
    return false;
  });
  return out;
}

TEST(RowSet, OneManyAndBack) {
  RowSet s;
  EXPECT_TRUE(s.empty());
  s.insert(7);
  // A second insert of the same number changes nothing.
  s.insert(7);
  EXPECT_EQ(all(s), (std::vector<std::uint64_t>{7}));
  s.insert(3);
  s.insert(9);
  // Rows come out in ascending order, although 7 went in before 3.
  EXPECT_EQ(all(s), (std::vector<std::uint64_t>{3, 7, 9}));
  // The copy needs storage of its own, since the erasing below must not reach it.
  RowSet copy = s;
  s.erase(3);
  s.erase(9);
  EXPECT_EQ(all(s), (std::vector<std::uint64_t>{7}));
  EXPECT_EQ(all(copy), (std::vector<std::uint64_t>{3, 7, 9}));
  // Skips 3 and stops at 7, the lowest number that passes.
  EXPECT_EQ(copy.first_where([](std::uint64_t n) { return n > 3; }), 7u);
  // Erasing a number that is not in the set is allowed and does nothing.
  s.erase(8);
  s.erase(7);
  EXPECT_TRUE(s.empty());
  // A set that once held several rows equals one that was never used. Comparing live indexes with
  // a fresh build depends on this, because the live ones have a history.
  EXPECT_EQ(s, RowSet());
}

TEST(RackGroup, OverlapsReachBelowTheFirstUnit) {
  RackGroup g;
  // The arguments are the first unit, the last unit and the row number.
  g.insert(10, 11, 4);
  g.insert(1, 40, 2);  // a long span far below
  g.insert(41, 41, 9);
  // Row 2 covers units 1 to 40 and so includes 11. A search that looked just at spans starting
  // near 11 would miss it.
  EXPECT_EQ(g.overlapping(11, 11), (std::vector<std::uint64_t>{2, 4}));
  // Row 2 ends at 40, one unit short, which leaves row 9.
  EXPECT_EQ(g.overlapping(41, 42), (std::vector<std::uint64_t>{9}));
  EXPECT_EQ(g.overlapping(42, 50), (std::vector<std::uint64_t>{}));
  // A span is removed by its first unit and row number, and the last unit is not needed.
  g.erase(1, 2);
  EXPECT_EQ(g.overlapping(5, 12), (std::vector<std::uint64_t>{4}));
}

// A model with a few rows of every kind the indexes hold.
Model small_model() {
  Model m;
  // Numbers run on across the tables: site 1, room 2, location 3, SW1 4, SW2 5, port 6, connection
  // 7, supply 8. The tests below find rows by these numbers, so adding a row in the middle would
  // shift them.
  std::uint64_t n = 1;
  auto add = [&](TableId t, const Fields& f) { EXPECT_TRUE(m.insert_row(t, vals(t, f), n++)); };
  add(SITES, {{"name", "HQ"}});
  add(ROOMS, {{"site", "HQ"}, {"name", "R1"}});
  add(LOCATIONS, {{"site", "HQ"}, {"room", "R1"}, {"name", "A1"}, {"units", "42"}});
  add(ITEMS, {{"tag", "SW1"},
              {"serial", "FOC1"},
              {"hostname", "sw1.example."},
              {"site", "HQ"},
              {"room", "R1"},
              {"location", "A1"},
              {"position", "10"}});
  add(ITEMS, {{"tag", "SW2"}, {"serial", "FOC2"}});
  add(PORTS, {{"device", "SW1"}, {"port", "Gi1"}});
  add(CONNECTIONS, {{"id", "C1"}, {"adevice", "SW1"}, {"aport", "Gi1"}});
  add(SUPPLIES, {{"item", "Cord"}, {"qty", "1"}});
  return m;
}

// row tells which stored row the values stand in for, so that a row does not clash with itself.
// Without it the values are checked as a new row.
RowProblem check_in(Model& m, TableId t, const Fields& f,
                    std::optional<std::uint64_t> row = std::nullopt) {
  // check_row takes the values by reference and may rewrite them, so it gets a local copy.
  std::vector<std::string> v = vals(t, f);
  return check_row(m, t, v, row, TODAY);
}

TEST(ModelIndexes, BuiltOnFirstUseAndKeptCurrent) {
  Model m = small_model();
  // Inserting rows does not build the indexes; the first check does.
  EXPECT_FALSE(m.indexes.built());
  EXPECT_EQ(check_in(m, ITEMS, {{"tag", "sw1"}}),
            err(items::TAG, "That Asset Tag is already in use by another item"));
  ASSERT_TRUE(m.indexes.built());

  // Insert, update, delete and insert again; after each the live indexes
  // are what a fresh build gives, and the rules see the change.
  ASSERT_TRUE(m.insert_row(ITEMS, vals(ITEMS, {{"tag", "AP7"}, {"hostname", "ap7"}}), 20));
  EXPECT_EQ(m.indexes, Indexes::build(m.tables));
  // AP7. matches the stored ap7, since case and a trailing dot do not count in hostnames.
  EXPECT_EQ(check_in(m, ITEMS, {{"tag", "T"}, {"hostname", "AP7."}}),
            err(items::HOSTNAME, "AP7 already has that hostname"));

  // Row number 20 is turned into a position in the table, which is what update_row, remove_row and
  // put_back_row take.
  const std::size_t pos = *m.tables.items.find_row(20);
  std::vector<std::string> before =
      m.update_row(ITEMS, pos, vals(ITEMS, {{"tag", "AP8"}, {"hostname", "ap8"}}));
  EXPECT_EQ(before[items::TAG], "AP7");
  EXPECT_EQ(m.indexes, Indexes::build(m.tables));
  // The old tag and hostname must be free again after the update, so the hooks have to drop the
  // old keys as well as add the new ones.
  EXPECT_FALSE(check_in(m, ITEMS, {{"tag", "AP7"}, {"hostname", "ap7"}}));
  EXPECT_EQ(check_in(m, ITEMS, {{"tag", "ap8"}}),
            err(items::TAG, "That Asset Tag is already in use by another item"));

  Row removed = m.remove_row(ITEMS, pos);
  EXPECT_EQ(m.indexes, Indexes::build(m.tables));
  EXPECT_FALSE(check_in(m, ITEMS, {{"tag", "AP8"}}));

  // The row returns to its old position with its old number, as undoing a removal needs.
  m.put_back_row(ITEMS, pos, removed);
  EXPECT_EQ(m.indexes, Indexes::build(m.tables));
  EXPECT_TRUE(check_in(m, ITEMS, {{"tag", "AP8"}}));

  m.remove_row(ITEMS, pos);
  ASSERT_TRUE(m.insert_row(ITEMS, vals(ITEMS, {{"tag", "AP8"}}), 21));
  EXPECT_EQ(m.indexes, Indexes::build(m.tables));
  // Row 21 holds this tag itself, so there is no clash.
  EXPECT_FALSE(check_in(m, ITEMS, {{"tag", "AP8"}}, 21));
  // Row 20 is gone, so standing in for it excuses nothing and row 21 still clashes.
  EXPECT_TRUE(check_in(m, ITEMS, {{"tag", "AP8"}}, 20));
}

TEST(ModelIndexes, RackUnitsFollowStatusAndPlace) {
  Model m = small_model();
  (void)m.rule_indexes();
  const Fields at_u10 = {
      {"tag", "NEW"}, {"site", "HQ"}, {"room", "R1"}, {"location", "A1"}, {"position", "10"}};
  // SW1 fills U10 of rack A1 in the small model.
  EXPECT_EQ(check_in(m, ITEMS, at_u10), err(items::POSITION, "U10 is already filled by SW1 (U10)"));
  // SW1 goes to stock: its units are free.
  const std::size_t sw1 = *m.tables.items.find_row(4);
  // update_row takes a whole row, so the values are copied, changed and handed back complete.
  std::vector<std::string> v = m.tables.items.rows[sw1].values;
  v[items::STATUS] = "Stock";
  m.update_row(ITEMS, sw1, v);
  EXPECT_FALSE(check_in(m, ITEMS, at_u10));
  v[items::STATUS] = "Deployed";
  v[items::LOCATION] = "a1";  // back in service, the rack named in another case
  m.update_row(ITEMS, sw1, v);
  // The stored a1 and the asked A1 must fall into one rack group, or the clash would be missed.
  EXPECT_EQ(check_in(m, ITEMS, at_u10), err(items::POSITION, "U10 is already filled by SW1 (U10)"));
  EXPECT_EQ(m.indexes, Indexes::build(m.tables));
}

TEST(ModelIndexes, ConnectionEndsAndPortsFollowChanges) {
  Model m = small_model();
  (void)m.rule_indexes();
  const Fields on_gi1 = {{"adevice", "SW1"}, {"aport", "Gi1"}};
  EXPECT_EQ(check_in(m, CONNECTIONS, on_gi1),
            err(connections::A_PORT, "Port Gi1 on SW1 is already used by C1"));
  const std::size_t c1 = *m.tables.connections.find_row(7);
  std::vector<std::string> v = m.tables.connections.rows[c1].values;
  // A spare connection no longer occupies its ports, so the update must take both its ends out of
  // the index although the port names are unchanged.
  v[connections::STATUS] = "Spare";
  m.update_row(CONNECTIONS, c1, v);
  EXPECT_FALSE(check_in(m, CONNECTIONS, on_gi1));
  // With no port on record the device takes any port name.
  m.remove_row(PORTS, *m.tables.ports.find_row(6));
  EXPECT_FALSE(check_in(m, CONNECTIONS, {{"adevice", "SW1"}, {"aport", "eth7"}}));
  EXPECT_EQ(m.indexes, Indexes::build(m.tables));
}

TEST(ModelIndexes, RowsAddedAroundTheHooksAreNoticed) {
  Model m = small_model();
  (void)m.rule_indexes();
  // Not through the model: the row counts no longer agree.
  ASSERT_TRUE(m.tables.list(ListId::Sites).insert_at(vals(SITES, {{"name", "Depot"}}), 30));
  // The clash is with the row that went straight into the table, so the check must have noticed
  // the differing count and rebuilt first.
  EXPECT_EQ(check_in(m, SITES, {{"name", "depot"}}),
            err(sites::NAME, "There is already a site with that name"));
  EXPECT_EQ(m.indexes, Indexes::build(m.tables));
}

TEST(ModelIndexes, RowsOutOfNumberOrderAreScanned) {
  Model m;
  ASSERT_TRUE(m.insert_row(SITES, vals(SITES, {{"name", "B"}}), 5));
  (void)m.rule_indexes();
  ASSERT_TRUE(m.insert_row(SITES, vals(SITES, {{"name", "b"}}), 3));
  // Row 3 now stands after row 5. An ordered set of row numbers would name 3 as the first match
  // where a scan finds 5, so this table is no longer served by index, while the others still are.
  EXPECT_FALSE(m.indexes.serves(SITES));
  EXPECT_TRUE(m.indexes.serves(ITEMS));
  // The first such row in table order is row 5, although 3 is lower.
  std::vector<std::string> v = vals(SITES, {{"name", "B"}});
  EXPECT_EQ(check_row(m, SITES, v, 3, TODAY),
            err(sites::NAME, "There is already a site with that name"));
  // Filled again because the first check may have changed the values.
  v = vals(SITES, {{"name", "B"}});
  EXPECT_EQ(check_row(m, SITES, v, 5, TODAY),
            err(sites::NAME, "There is already a site with that name"));
}

// Random changes through the model's hooks, with names drawn from small pools
// so that rows collide often: the live indexes always equal a fresh build,
// and every rule answers the same by index and by scan.
TEST(ModelIndexes, RandomChangesAgreeWithAFreshBuildAndWithScans) {
  std::mt19937 rng(12345);
  auto pick = [&](std::initializer_list<std::string_view> pool) {
    // Both bounds are inclusive, hence the minus one.
    std::uniform_int_distribution<std::size_t> d(0, pool.size() - 1);
    return std::string(pool.begin()[d(rng)]);
  };
  auto random_row = [&](TableId t) -> std::vector<std::string> {
    if (t == ITEMS) {
      // Braced lists are evaluated from left to right, so the draws happen in a fixed order. S1
      // and T2 are in the pools for both tag and serial, so one name can lead to two items.
      return vals(ITEMS, {{"tag", pick({"", "T1", "t1", "T2", "n/a", "S1"})},
                          {"serial", pick({"", "S1", "s2", "T2", "-"})},
                          {"manufacturer", pick({"", "Dell", "dell"})},
                          {"hostname", pick({"", "h1", "H1.", "h2"})},
                          {"status", pick({"", "Deployed", "stock", "Reserved"})},
                          {"site", pick({"HQ", "hq", ""})},
                          {"room", pick({"R1", "r1"})},
                          {"location", pick({"A1", "a1", "B2", ""})},
                          {"position", pick({"", "1", "2", "3", "x", "0"})},
                          {"height", pick({"", "1", "2", "50"})}});
    }
    if (t == CONNECTIONS) {
      return vals(CONNECTIONS, {{"id", pick({"", "C1", "c1", "C2"})},
                                {"status", pick({"", "Active", "spare", "Planned", "Disabled"})},
                                {"adevice", pick({"", "T1", "S1", "s2", "X"})},
                                {"aport", pick({"", "p1", "P1", "p2"})},
                                {"bdevice", pick({"", "T1", "T2", "s1"})},
                                {"bport", pick({"", "p1", "p2"})}});
    }
    if (t == PORTS) {
      return vals(PORTS, {{"device", pick({"T1", "t1", "S1", "T2", ""})},
                          {"port", pick({"p1", "P1", "p2", ""})},
                          {"kind", pick({"", "Network", "Power in", "power out"})}});
    }
    if (t == SUPPLIES) {
      return vals(SUPPLIES, {{"item", pick({"Cord", "cord", "Tie"})},
                             {"color", pick({"", "Aqua", "aqua"})},
                             {"qty", "1"}});
    }
    if (t == LOCATIONS) {
      return vals(LOCATIONS, {{"site", pick({"HQ", "hq"})},
                              {"room", pick({"R1", "r1"})},
                              {"name", pick({"A1", "a1", "B2", "Shelf 1"})},
                              {"units", pick({"", "2", "42"})}});
    }
    if (t == ROOMS) {
      return vals(ROOMS,
                  {{"site", pick({"HQ", "hq", "Annex"})}, {"name", pick({"R1", "r1", "R2"})}});
    }
    return vals(SITES, {{"name", pick({"HQ", "hq", "Annex"})}});
  };
  const std::vector<TableId> tables = {ITEMS,     CONNECTIONS, PORTS, SUPPLIES,
                                       LOCATIONS, ROOMS,       SITES};

  Model m;
  // Numbers just grow, so the tables stay in number order and the indexes keep serving them.
  std::uint64_t next = 1;
  (void)m.rule_indexes();
  for (int step = 0; step < 3000; ++step) {
    const TableId t = tables[std::uniform_int_distribution<std::size_t>(0, tables.size() - 1)(rng)];
    Table& table = m.tables.table_of(t);
    const int op = std::uniform_int_distribution<int>(0, 9)(rng);
    // Of ten draws five insert, three update, one removes and one removes and puts back. An empty
    // table takes an insert whatever was drawn, as there is no row to pick.
    if (op < 5 || table.rows.empty()) {
      ASSERT_TRUE(m.insert_row(t, random_row(t), next++));
    } else if (op < 8) {
      const std::size_t pos =
          std::uniform_int_distribution<std::size_t>(0, table.rows.size() - 1)(rng);
      m.update_row(t, pos, random_row(t));
    } else {
      const std::size_t pos =
          std::uniform_int_distribution<std::size_t>(0, table.rows.size() - 1)(rng);
      Row r = m.remove_row(t, pos);
      if (op == 9) m.put_back_row(t, pos, std::move(r));  // a roll-back
    }
    // A full build walks all the tables, so it is compared at each hundredth step and once more at
    // the end.
    if (step % 100 == 0) {
      // Filled in one pass or side by side, a build is the same.
      ASSERT_EQ(m.indexes, Indexes::build(m.tables, 1)) << "step " << step;
      ASSERT_EQ(m.indexes, Indexes::build(m.tables, 4)) << "step " << step;
    }

    // A probe row, new or standing in for a stored one.
    std::optional<std::uint64_t> self;
    const TableId pt =
        tables[std::uniform_int_distribution<std::size_t>(0, tables.size() - 1)(rng)];
    const Table& ptable = m.tables.table_of(pt);
    // On even steps the probe stands in for a stored row, which tests that both ways leave that
    // row out of the search.
    if (!ptable.rows.empty() && step % 2 == 0) {
      self = ptable.rows[std::uniform_int_distribution<std::size_t>(0, ptable.rows.size() - 1)(rng)]
                 .row;
    }
    std::vector<std::string> probe = random_row(pt);
    // Each check gets its own copy, since a rewrite by the first would otherwise change what the
    // second sees.
    std::vector<std::string> scanned = probe, live = probe;
    // The tables alone carry no indexes, so this form has to scan.
    RowProblem by_scan = check_row(m.tables, pt, scanned, self, TODAY);
    RowProblem by_index = check_row(m, pt, live, self, TODAY);
    ASSERT_EQ(by_scan, by_index) << "step " << step << ", table " << int(pt.value);
    // Rewritten values are compared when the row passes; after a problem just the problem itself
    // has to agree.
    if (!by_scan) {
      ASSERT_EQ(scanned, live) << "step " << step;
    }
  }
  EXPECT_EQ(m.indexes, Indexes::build(m.tables));
}

}  // namespace
}  // namespace model
