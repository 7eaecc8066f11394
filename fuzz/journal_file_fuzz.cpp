// A whole journal read for writing, then replayed: the repair keeps every
// byte (the committed lines in the journal, the rest in one cut file), a
// second read finds nothing left to repair, and replay builds the same
// model as applying the entries one at a time, or fails with its message.
#include <dirent.h>

#include <ctime>

#include "fuzz/journal_input.h"
#include "journal/journal.h"
#include "journal/line_format.h"
#include "model/model.h"

using fuzz::require;

namespace {

// Turns the input into journal bytes, lets journal::read repair them in the scratch folder, and
// compares the file, its cut files and the entries with the original. Both reads get the same
// clock and line limit, so a difference comes from the file alone. The first read's entries are
// then applied in two ways and the models compared. The folder outlives a single input, so old cut
// files are deleted first.
std::time_t fixed_now() { return 1700000000; }

const std::string CUT_PREFIX = "corvane.journal.cut-";

std::vector<std::string> cut_files(const std::string& folder) {
  std::vector<std::string> out;
  DIR* d = ::opendir(folder.c_str());
  require(d != nullptr, "cannot list the scratch folder");
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n.rfind(CUT_PREFIX, 0) == 0) out.push_back(folder + "/" + n);
  }
  ::closedir(d);
  return out;
}

// The two counters must match as well: tables with equal rows but another next_row or rows_used_up
// are not the same.
bool same_table(const model::Table& a, const model::Table& b) {
  return a.rows == b.rows && a.extra_columns == b.extra_columns && a.next_row == b.next_row &&
         a.rows_used_up == b.rows_used_up;
}

bool same_model(const model::Model& a, const model::Model& b) {
  // Table numbers 0 to 13 are compared here; history is compared apart, below.
  for (std::uint8_t v = 0; v < 14; ++v) {
    model::TableId t{v};
    if (!same_table(a.tables.table_of(t), b.tables.table_of(t))) return false;
  }
  return same_table(a.tables.history, b.tables.history) && a.versions == b.versions &&
         a.last_row == b.last_row;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string original = fuzz::journal_bytes(fuzz::bytes_of(data, size));
  const std::string& folder = fuzz::Scratch::folder();
  const std::string path = folder + "/corvane.journal";
  for (const std::string& f : cut_files(folder)) ::unlink(f.c_str());
  fuzz::put_file(path, original);

  const std::size_t longest =
      fuzz::longest_line(fuzz::bytes_of(data, size), journal::line::LONGEST);
  journal::Journal j = journal::read(path, false, fixed_now, longest);
  const std::string after = fuzz::get_file(path);
  std::vector<std::string> cuts = cut_files(folder);
  if (j.problem) {
    require(after == original, "a damaged journal was changed");
    require(cuts.empty(), "a damaged journal left a cut file");
    return 0;
  }
  // The committed lines and their LFs.
  std::size_t kept = 0;
  // An entry stands for one line at the start of the file, so stepping over one LF per entry finds
  // where the rest begins: two entries in "a\nb\nxyz" take kept to 2, then 4, and leave "xyz". A
  // last line without an LF takes kept to the end.
  for (std::size_t i = 0; i < j.entries.size(); ++i) {
    std::size_t lf = original.find('\n', kept);
    kept = lf == std::string::npos ? original.size() : lf + 1;
  }
  const std::string committed = original.substr(0, kept);
  const std::string rest = original.substr(kept);
  // Here rest is empty, as the last committed line reached the end of the file.
  if (!committed.empty() && committed.back() != '\n') {
    require(after == committed + "\n", "the last committed line did not get its LF");
    require(cuts.empty(), "a cut file without an unfinished end");
  } else {
    require(after == committed, "the journal does not end after its last committed line");
    require(cuts.size() == (rest.empty() ? 0u : 1u), "not one cut file for the unfinished end");
    // cuts[0] exists because the check before it found exactly one file.
    if (!rest.empty()) require(fuzz::get_file(cuts[0]) == rest, "the cut file lost bytes");
  }

  journal::Journal again = journal::read(path, false, fixed_now, longest);
  require(!again.problem, "a repaired journal does not open");
  require(again.entries == j.entries, "a repaired journal reads other entries");
  require(fuzz::get_file(path) == after, "a second read changed the journal");
  // The cut file from the first read is still there, so the count must stay the same, not drop to
  // zero.
  require(cut_files(folder).size() == cuts.size(), "a second read cut again");

  Result<model::Model> replayed = journal::replay(j.entries);
  model::Model one_by_one;
  std::optional<std::string> refused;
  for (const journal::JournalEntry& e : j.entries) {
    if (Status s = journal::apply_entry(one_by_one, e); !s) {
      refused = s.error();
      break;
    }
  }
  require(replayed.ok() == !refused, "replay and one entry at a time disagree on success");
  // After a refusal one_by_one holds just the entries before it, so the messages are compared and
  // not the models.
  if (refused) {
    require(replayed.error() == *refused, "replay fails with another message");
  } else {
    require(same_model(*replayed, one_by_one), "replay builds another model");
  }
  return 0;
}
