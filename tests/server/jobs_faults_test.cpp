// Every system call of an export and of an import made to fail in turn: a
// failed export never leaves a set that imports as part of the inventory,
// and a failed import leaves the data folder empty.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/commit.h"
#include "model/field_index.h"
#include "server/jobs.h"
#include "store/sys.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using model::ListId;
using model::TableId;
using store::SysCall;
using store::SysFaults;

const char kTime[] = "2026-03-09T07:05:00Z";

struct TempFolder : test_support::TempFolder {
  TempFolder() : test_support::TempFolder("cv-job-faults") {}
  ~TempFolder() { SysFaults::clear(); }
  std::string sub(const std::string& name) const {
    fs::create_directories(file(name));
    return file(name);
  }
};

std::vector<SysCall> all_calls() {
  std::vector<SysCall> v;
  for (int i = 0; i < static_cast<int>(SysCall::count_); ++i) v.push_back(static_cast<SysCall>(i));
  return v;
}

std::string fault_name(SysCall c, int skip) {
  return "call kind " + std::to_string(static_cast<int>(c)) + " #" + std::to_string(skip + 1);
}

core::ServerState open_folder(const std::string& data) {
  auto st = core::open_data_folder(data, false);
  EXPECT_TRUE(st.ok()) << st.error();
  return std::move(st.value());
}

// The rows of every table, in canonical order.
std::vector<std::vector<std::vector<std::string>>> all_rows(const core::ServerState& st) {
  std::vector<std::vector<std::vector<std::string>>> out;
  for (TableId id : model::TABLE_ORDER) {
    auto& rows = out.emplace_back();
    for (const model::Row& r : st.model.tables.table_of(id).rows) rows.push_back(r.values);
  }
  return out;
}

// A few rows in three tables, with values a CSV file must quote.
core::ServerState filled(const std::string& data) {
  core::ServerState st = open_folder(data);
  std::vector<core::Change> changes;
  auto add = [&](TableId t, std::size_t field, std::string v) {
    auto& ins = std::get<core::Insert>(changes.emplace_back(std::in_place_type<core::Insert>));
    ins.table = t;
    ins.values.assign(t.schema().fields.size(), "");
    ins.values[field] = std::move(v);
  };
  const TableId sites = TableId::list(ListId::Sites);
  add(sites, model::fields::sites::NAME, "North, \"old\" hall");
  add(sites, model::fields::sites::NAME, "South");
  add(TableId::Items, model::fields::items::SERIAL, "SN-1");
  add(TableId::Items, model::fields::items::SERIAL, "=SN-2");
  add(TableId::Ports, model::fields::ports::DEVICE, "SN-1");
  auto r = core::commit_changes(st, changes, "tester", "tui", kTime);
  EXPECT_TRUE(r.ok()) << core::commit_error_text(*r.error);
  return st;
}

// Imports the set into a new empty data folder: either every row comes
// back, or the import fails and the folder stays empty.
void expect_whole_or_nothing(const TempFolder& tmp, const std::string& file,
                             const core::ServerState& source, const std::string& data_name) {
  std::string data = tmp.sub(data_name);
  core::ServerState st = open_folder(data);
  auto r = server::import_csv(st, file, "tester", kTime);
  core::ServerState again = open_folder(data);
  if (r) {
    EXPECT_EQ(all_rows(again), all_rows(source)) << "a set imported as part of the inventory";
  } else {
    EXPECT_TRUE(again.journal.entries.empty()) << "a failed import left entries: " << r.error();
  }
}

// Runs a job once for each kind of call failing at each of its first 64
// uses, until the job no longer reaches that use and must then succeed.
// Run n is readied before its fault is set; every run the fault reached is
// checked. Gives how many of those runs failed.
template <class Ready, class Run, class Check>
int fail_each_call(Ready ready, Run run, Check check) {
  int failed = 0;
  int n = 0;
  for (SysCall c : all_calls()) {
    for (int skip = 0; skip < 64; ++skip) {
      SCOPED_TRACE(fault_name(c, skip));
      auto job = ready(++n);
      SysFaults::clear();
      SysFaults::fail(c, skip, EIO);
      auto r = run(job);
      bool hit = SysFaults::count(c) > skip;
      SysFaults::clear();
      if (!hit) {
        EXPECT_TRUE(r.ok()) << r.error();
        break;
      }
      failed += !r.ok();
      check(job, r, n);
    }
  }
  return failed;
}

TEST(JobFaults, EachFailedCallOfAnExportLeavesNoSetThatImportsInPart) {
  TempFolder tmp;
  core::ServerState st = filled(tmp.sub("source"));
  const int failed =
      fail_each_call([&](int n) { return tmp.sub("out" + std::to_string(n)) + "/inventory.csv"; },
                     [&](const std::string& file) { return server::export_csv(file, st); },
                     [&](const std::string& file, const auto&, int n) {
                       expect_whole_or_nothing(tmp, file, st, "import" + std::to_string(n));
                     });
  EXPECT_GE(failed, 3);
}

TEST(JobFaults, EachFailedCallOfAnImportLeavesTheFolderEmptyOrWhole) {
  TempFolder tmp;
  core::ServerState source = filled(tmp.sub("source"));
  std::string file = tmp.sub("set") + "/inventory.csv";
  ASSERT_TRUE(server::export_csv(file, source).ok());
  struct Import {
    std::string data;
    core::ServerState st;
  };
  const int failed = fail_each_call(
      [&](int n) {
        std::string data = tmp.sub("data" + std::to_string(n));
        core::ServerState st = open_folder(data);
        return Import{std::move(data), std::move(st)};
      },
      [&](Import& job) { return server::import_csv(job.st, file, "tester", kTime); },
      [&](const Import& job, const auto& r, int) {
        core::ServerState again = open_folder(job.data);
        if (r) {
          EXPECT_EQ(all_rows(again), all_rows(source));
        } else {
          EXPECT_TRUE(again.journal.entries.empty()) << r.error();
          EXPECT_EQ(all_rows(again), all_rows(open_folder(tmp.sub("empty"))));
        }
      });
  EXPECT_GE(failed, 3);
}

}  // namespace
