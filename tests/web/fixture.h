// A server state on a temporary data folder, and rows put into it through
// the commit, as a running server holds them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/commit.h"
#include "core/state.h"
#include "model/schema.h"

namespace web_test {

inline constexpr model::TableId SITES = model::TableId::list(model::ListId::Sites);
inline constexpr model::TableId ROOMS = model::TableId::list(model::ListId::Rooms);
inline constexpr model::TableId LOCATIONS = model::TableId::list(model::ListId::Locations);
inline constexpr model::TableId FLOORS = model::TableId::list(model::ListId::Floors);
inline constexpr model::TableId ITEMS = model::TableId::Items;
inline constexpr model::TableId CONNS = model::TableId::Connections;
inline constexpr model::TableId PORTS = model::TableId::Ports;
inline constexpr model::TableId SUPPLIES = model::TableId::Supplies;

struct TempFolder {
  std::string path;
  TempFolder() {
    char tmpl[] = "/tmp/cv-web-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// Values of a table's width with the given fields set.
inline std::vector<std::string> row_of(
    model::TableId t, std::initializer_list<std::pair<std::size_t, std::string>> set) {
  std::vector<std::string> v(t.schema().fields.size());
  for (const auto& [i, s] : set) v.at(i) = s;
  return v;
}

class StateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = core::open_data_folder(dir.path, false);
    ASSERT_TRUE(s.ok()) << s.error();
    st = std::move(s.value());
  }

  // Stores rows as they are, without the row rules: the fixtures say
  // exactly what the tables hold.
  std::uint64_t put(model::TableId t, std::vector<std::string> values) {
    std::vector<core::Change> c{core::Insert{t, std::move(values)}};
    auto r = core::commit_changes(st, c, "ann", "tui", "2026-03-09T07:05:00Z");
    EXPECT_TRUE(r.ok()) << (r.error ? core::commit_error_text(*r.error) : "");
    return r.rows.empty() ? 0 : r.rows.front();
  }
  void audit(std::string key, std::vector<std::string> fields) {
    std::vector<core::Change> c{core::Audit{"", std::move(key), std::move(fields)}};
    ASSERT_TRUE(core::commit_changes(st, c, "ann", "tui", "2026-03-09T07:05:00Z").ok());
  }

  TempFolder dir;
  core::ServerState st;
};

}  // namespace web_test
