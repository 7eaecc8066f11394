#include "server/jobs.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <variant>

#include "core/change.h"
#include "core/clock.h"
#include "core/commit.h"
#include "csv/save_set.h"
#include "journal/journal.h"
#include "server/options.h"
#include "store/parallel.h"
#include "store/read_file.h"
#include "store/safe_write.h"
#include "store/sys.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace server {

namespace {

using model::TableId;

std::string shown(const std::string& path) { return text::lossy_utf8(path); }

// The jobs build hundreds of megabytes of small values on every core at
// once. Each thread's heap otherwise grows 128 KB at a time, by a call that
// holds up every other thread's page faults; grown in larger steps, whose
// pages are only used as values fill them, the cores stop waiting on it.
void grow_heaps_in_large_steps() {
#if defined(__GLIBC__)
  static const bool done = [] { return mallopt(M_TOP_PAD, 64 << 20) == 1; }();
  (void)done;
#endif
}

// Each file's target as a save set names it: links followed, absolute.
std::vector<std::string> resolved(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const std::string& p : paths) {
    auto f = store::follow_symlinks(p);
    if (f) f = csv::absolute_path(*f);
    // A path that cannot be resolved still gets an entry, an empty string, so that targets[i] goes
    // on belonging to paths[i].
    out.push_back(f ? *f : std::string());
  }
  return out;
}

// Because lstat is used, a symbolic link answers false even when it leads to a regular file; so
// does a path that cannot be looked up.
bool is_regular_no_follow(const std::string& path) {
  struct stat st {};
  return store::sys_lstat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The table's path, or the temporary file that an interrupted export of the
// set listed for it and did not get to rename.
Result<csv::CsvTable> read_set_file(const std::string& path, const std::string& target,
                                    const std::vector<csv::SavePair>& pairs,
                                    const model::TableSchema& schema) {
  if (!target.empty()) {
    for (const csv::SavePair& p : pairs) {
      if (!csv::same_path(p.target, target)) continue;
      if (is_regular_no_follow(p.temp)) {
        auto t = read_table_file(p.temp, schema);
        // A temporary file that fails to read is passed over without a message, and the table's
        // own path is read instead.
        if (t) return t;
      }
      // Only the first pair for the target counts, even when its temporary file was of no use.
      break;
    }
  }
  return read_table_file(path, schema);
}

std::string joined_names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ", ";
    out += text::lossy_utf8(n);
  }
  return out;
}

// The flush brings out a write error that buffering would hide until exit, such as a full disk,
// while the exit status can still be changed.
bool print_out(const std::string& line) {
  return std::fputs(line.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
}

// Gives 1 so that callers can return the result as the exit status. kProgramName is a string_view,
// which promises no ending NUL, hence the copy made for %s.
int print_error(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", std::string(kProgramName).c_str(),
               text::lossy_utf8(message).c_str());
  return 1;
}

}  // namespace

std::vector<std::string> set_paths(const std::string& file) {
  std::vector<std::string> out;
  for (TableId id : model::TABLE_ORDER) {
    out.push_back(csv::table_file_path(file, id.schema().suffix));
  }
  return out;
}

Result<std::vector<std::string>> export_csv(const std::string& file, const core::ServerState& st) {
  grow_heaps_in_large_steps();
  std::vector<std::string> paths = set_paths(file);
  std::vector<std::string> own;
  for (const std::string& p : paths) {
    if (auto a = csv::absolute_path(p)) own.push_back(*a);
  }
  // An export of this same set that was interrupted is finished first, and
  // its files are then replaced by this one's: they are not in the way.
  const std::vector<std::string> interrupted = csv::interrupted_files(file, own);
  auto of_interrupted = [&interrupted](const std::string& p) {
    auto a = csv::absolute_path(p);
    if (!a) return false;
    for (const std::string& t : interrupted) {
      if (csv::same_path(*a, t)) return true;
    }
    return false;
  };
  for (const std::string& p : paths) {
    // A link at the name counts as there even when it leads nowhere: the
    // export never writes through one.
    struct stat s {};
    const bool there = store::sys_stat(p, &s) == 0 || store::sys_lstat(p, &s) == 0;
    if (there && !of_interrupted(p)) {
      return fail(shown(p) + " is already there; export to a new name or folder");
    }
  }
  std::vector<csv::SaveJob> jobs;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    jobs.push_back(csv::SaveJob{paths[i], &st.model.tables.table_of(model::TABLE_ORDER[i])});
  }
  if (Status s = csv::write_save_set(file, jobs, csv::Placing::NewFiles); !s) {
    return s.failure();
  }
  return paths;
}

Result<csv::CsvTable> read_table_file(const std::string& path, const model::TableSchema& schema) {
  struct stat st {};
  if (store::sys_stat(path, &st) != 0) {
    if (errno == ENOENT) return csv::CsvTable(schema);
    return fail("cannot read " + shown(path) + ": " + store::os_error_text(errno));
  }
  if (!S_ISREG(st.st_mode)) return fail(shown(path) + " is not a regular file");
  auto too_large = [&] {
    return fail(shown(path) + " is larger than " + std::to_string(csv::MAX_FILE_MB) + " MB");
  };
  if (static_cast<std::uint64_t>(st.st_size) > csv::MAX_FILE_BYTES) return too_large();
  store::FileBytes file = store::read_file(path, csv::MAX_FILE_BYTES);
  if (!file.ok()) return fail("cannot read " + shown(path) + ": " + file.error);
  // The file may have grown since it was looked at.
  if (file.bytes.size() > csv::MAX_FILE_BYTES) return too_large();
  auto read = csv::read_table(schema, file.bytes);
  if (auto* e = std::get_if<csv::CsvError>(&read)) return fail(shown(path) + ": " + e->fmt());
  return std::move(std::get<csv::CsvTable>(read));
}

namespace {

// Whether every row holds the values of the insert at its place, compared
// side by side.
bool same_values(const std::vector<model::Row>& rows, std::span<const core::Change> inserts) {
  if (rows.size() != inserts.size()) return false;
  std::vector<char> same(store::part_count(rows.size(), 8192), 1);
  store::for_each_part(same.size(), [&](std::size_t k) {
    const std::size_t to = (k + 1) * rows.size() / same.size();
    for (std::size_t i = k * rows.size() / same.size(); i < to && same[k]; ++i) {
      same[k] = rows[i].values == std::get<core::Insert>(inserts[i]).values;
    }
  });
  return std::find(same.begin(), same.end(), 0) == same.end();
}

}  // namespace

Result<model::Model> check_read_back(const std::vector<journal::JournalEntry>& entries,
                                     const std::vector<core::Change>& changes) {
  auto replayed = journal::replay(entries);
  if (!replayed) return replayed.failure();
  const std::span<const core::Change> all = changes;
  std::size_t next = 0;
  for (TableId id : model::TABLE_ORDER) {
    const std::size_t first = next;
    for (; next < changes.size(); ++next) {
      const auto* ins = std::get_if<core::Insert>(&changes[next]);
      if (!ins || ins->table != id) break;
    }
    if (!same_values(replayed->tables.table_of(id).rows, all.subspan(first, next - first))) {
      return fail("the imported " + std::string(id.schema().plural) + " do not read back the same");
    }
  }
  return replayed;
}

Result<std::size_t> import_csv(core::ServerState& st, const std::string& file,
                               const std::string& actor, const std::string& time,
                               std::vector<std::string>* notes) {
  if (!st.journal.entries.empty()) {
    return fail("the server already holds data; importing is only for an empty server");
  }
  grow_heaps_in_large_steps();
  const std::vector<std::string> paths = set_paths(file);
  const std::vector<std::string> targets = resolved(paths);
  std::vector<csv::SavePair> pairs;
  csv::MarkerRead marker = csv::read_marker(csv::marker_path(file));
  if (marker.state == csv::MarkerRead::State::Whole) {
    std::vector<std::string> own;
    for (const std::string& t : targets) {
      if (!t.empty()) own.push_back(t);
    }
    pairs = csv::trusted_pairs(marker.pairs, own);
  }

  std::vector<csv::CsvTable> tables;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    auto t = read_set_file(paths[i], targets[i], pairs, model::TABLE_ORDER[i].schema());
    if (!t) return t.failure();
    if (notes) notes->insert(notes->end(), t->notes.begin(), t->notes.end());
    tables.push_back(std::move(t.value()));
  }

  std::vector<core::Change> changes;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    model::Table& t = tables[i].table;
    if (!t.extra_columns.empty()) {
      return fail(shown(paths[i]) + " has columns this version does not know (" +
                  joined_names(t.extra_columns) + "); they would be lost, so nothing was imported");
    }
  }
  std::size_t rows = 0;
  for (const csv::CsvTable& ct : tables) rows += ct.table.rows.size();
  changes.reserve(rows);
  for (csv::CsvTable& ct : tables) {
    for (model::Row& r : ct.table.rows) {
      changes.emplace_back(std::in_place_type<core::Insert>);
      auto& ins = std::get<core::Insert>(changes.back());
      ins.table = ct.table.id();
      ins.values = std::move(r.values).take();
    }
    ct.table.rows.clear();
  }
  if (changes.empty()) return fail(shown(file) + " and the files beside it hold no rows");

  core::PreparedCommit prepared = core::prepare_commit(st, changes, actor, "import", time);
  if (!prepared.result.ok()) return fail(core::commit_error_text(*prepared.result.error));
  // Checked before anything is written: a refused import leaves the journal
  // empty, so that it can be tried again.
  auto replayed = check_read_back(prepared.entries, changes);
  if (!replayed) return replayed.failure();
  // The model read back is the one the journal will give: it serves as the
  // server's model, so the rows are not applied a second time.
  const std::size_t imported = changes.size();
  // The changes are not needed from here on: their values are freed while
  // the journal is written.
  std::optional<std::thread> freeing;
  try {
    freeing.emplace([old = std::move(changes)]() mutable { old = {}; });
  } catch (const std::system_error&) {
    // No thread: they were freed here instead.
  }
  core::CommitResult done =
      core::commit_prepared_replayed(st, std::move(prepared), std::move(replayed.value()));
  if (freeing) freeing->join();
  if (!done.ok()) return fail(core::commit_error_text(*done.error));
  return imported;
}

std::string import_actor() {
  for (const char* name : {"LOGNAME", "USER"}) {
    const char* v = std::getenv(name);
    // An empty or badly encoded LOGNAME does not end the search: USER is tried next.
    if (v && *v && text::unicode::is_valid_utf8(v)) return v;
  }
  return "unknown";
}

int run_export(const std::string& folder, const std::string& file) {
  auto st = core::open_data_folder(folder, true);
  if (!st) return print_error(st.error());
  auto written = export_csv(file, *st);
  if (!written) return print_error(written.error());
  // The files are written by now, so status 1 from here on means only that the result line could
  // not be printed.
  const bool said =
      print_out(std::string(kProgramName) + ": wrote " + std::to_string(written->size()) +
                " files: " + shown(file) + " and the files beside it\n");
  return said ? 0 : 1;
}

int run_import(core::ServerState& st, const std::string& file) {
  auto imported = import_csv(st, file, import_actor(), core::now_text());
  if (!imported) return print_error(imported.error());
  // The rows are committed before this line is printed, so status 1 from a failed print does not
  // mean that nothing was imported.
  const bool said =
      print_out(std::string(kProgramName) + ": imported " + std::to_string(*imported) +
                " rows from " + shown(file) + " and the files beside it\n");
  return said ? 0 : 1;
}

}  // namespace server
