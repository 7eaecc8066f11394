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
#include "support/inventory.h"
#include "support/temp_folder.h"

namespace web_test {

using namespace test_support::tables;
using test_support::row_of;
using test_support::TempFolder;

class StateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = core::open_data_folder(dir.path(), false);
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

  TempFolder dir{"cv-web"};
  core::ServerState st;
};

}  // namespace web_test
