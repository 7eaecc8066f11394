// The sample inventory in examples/: the real corvaned imports it into an
// empty folder and gives the same files back, and the consistency checks
// find the faults it was made to hold.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "checks/checks.h"
#include "e2e/client.h"
#include "model/schema.h"
#include "server/jobs.h"

namespace {

using e2e::ServerProcess;
using e2e::TempFolder;

// Puts the sample inventory to two tests: one goes through the server program as an import and an
// export job, the other loads the same files in-process and runs the consistency checks on them.
// Both get the full list of files from server::set_paths, which turns the one CSV name into the
// paths of the whole set. The first compares file contents exactly and the second compares sorted
// messages, so a changed sample row or a reworded message can need a change here.
const std::string SAMPLE = CV_SOURCE_DIR "/examples/inventory.csv";

// Blocks until the process has ended, so the next job on the same folder finds this one's work
// complete. A failed start gives -1 and leaves err as it was.
int run_job(const std::vector<std::string>& args, std::string* err = nullptr) {
  ServerProcess p;
  if (!p.start(args)) return -1;
  const int status = p.wait_exit();
  if (err) *err = p.err();
  return status;
}

TEST(Examples, ImportIntoAnEmptyFolderAndExportTheSameFiles) {
  TempFolder t;
  const std::string data = t.file("data");
  ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
  std::string err;
  ASSERT_EQ(run_job({"-d", data, "-i", SAMPLE}, &err), 0) << err;
  ASSERT_EQ(run_job({"-d", data, "-e", t.file("out.csv")}, &err), 0) << err;
  const auto have = server::set_paths(SAMPLE);
  const auto got = server::set_paths(t.file("out.csv"));
  // The loop below indexes got with positions of have, so the sizes must match first.
  ASSERT_EQ(have.size(), got.size());
  for (std::size_t i = 0; i < have.size(); ++i) {
    EXPECT_EQ(e2e::read_file(got[i]), e2e::read_file(have[i])) << have[i];
  }
}

TEST(Examples, TheChecksFindTheFaultsPutThere) {
  model::TableSet tables;
  const auto paths = server::set_paths(SAMPLE);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Files and tables are paired by position: set_paths has to list its paths in the order of
    // TABLE_ORDER.
    const model::TableId id = model::TABLE_ORDER[i];
    auto read = server::read_table_file(paths[i], id.schema());
    ASSERT_TRUE(read) << paths[i] << ": " << read.error();
    for (auto& row : read->table.rows) {
      ASSERT_TRUE(tables.table_of(id).add_row(std::move(row.values)));
    }
  }
  ASSERT_GE(tables.items.rows.size(), 15u);
  ASSERT_GE(tables.connections.rows.size(), 10u);
  std::vector<std::string> found;
  for (const auto& f : checks::run_checks(tables)) found.push_back(f.msg);
  // Exactly these, and nothing else.
  std::vector<std::string> meant = {
      "C-0013: B device 'isp-handoff' is not in the Inventory",
      "C-0014 is Active but its A device 'N-SRV-07' is in stock, not deployed",
      "C-0015 is Active but its B end has no device",
      "Cat6 patch cable 2 m (Blue, 2 m): 3 on hand, at or below the minimum of 20",
      "10GBASE-SR SFP+ module: out of stock (minimum 4)",
      "N-MON-01 has no serial number recorded",
  };
  // Sorting both sides leaves the order in which run_checks reports its findings out of the
  // comparison.
  std::sort(found.begin(), found.end());
  std::sort(meant.begin(), meant.end());
  EXPECT_EQ(found, meant);
}

}  // namespace
