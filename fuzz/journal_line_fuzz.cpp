// The journal line reader, read-only: the entries it gives are the file's
// first lines in order, each formats back to its own bytes, and the last
// one ends a transaction.
#include "fuzz/journal_input.h"
#include "journal/journal.h"
#include "journal/line_format.h"
#include "text/utf8.h"

using fuzz::require;

namespace {

bool plain_digits(std::string_view f) {
  if (f.empty()) return false;
  for (char c : f) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Lines without row numbers come from older files, which the reader takes
// in forms the writer never makes: a number field with a "+" or a leading
// zero, and a raw CR in a text. Such a line reads, but formats back in the
// writer's form. Every line with row numbers must come back byte for byte.
bool accepted_other_form(std::string_view line) {
  if (line.substr(0, 4) != "CV1\t") return false;
  if (line.find('\r') != std::string_view::npos) return true;
  for (std::string_view f : fuzz::split(line, '\t')) {
    if (f.size() >= 2 && f[0] == '+' && plain_digits(f.substr(1))) return true;
    if (f.size() >= 2 && f[0] == '0' && plain_digits(f)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = fuzz::journal_bytes(fuzz::bytes_of(data, size));
  const std::string path = fuzz::Scratch::file("corvane.journal");
  fuzz::put_file(path, file);

  const std::size_t longest =
      fuzz::longest_line(fuzz::bytes_of(data, size), journal::line::LONGEST);
  journal::Journal j = journal::read(
      path, true, [] { return std::time_t{0}; }, longest);
  std::vector<std::string_view> lines = fuzz::file_lines(file);
  require(j.entries.size() <= lines.size(), "more entries than lines");
  for (std::size_t i = 0; i < j.entries.size(); ++i) {
    const journal::JournalEntry& e = j.entries[i];
    require(e.seq == i + 1, "entries not numbered from 1");
    require(lines[i].size() <= longest, "a line longer than the limit was read");
    require(i == 0 || e.txn >= j.entries[i - 1].txn, "transactions out of order");
    require(i == 0 || j.entries[i - 1].commit || e.txn == j.entries[i - 1].txn,
            "a transaction started inside another");
    for (std::size_t k = 0; k < e.texts.size(); ++k) {
      require(text::is_valid_utf8(e.texts[k]), "a text that is not UTF-8");
    }
    std::string formatted = journal::format_line(e);
    if (formatted != lines[i]) {
      require(accepted_other_form(lines[i]), "a verified line formats back to other bytes");
    }
  }
  require(j.entries.empty() || j.entries.back().commit,
          "the last entry does not end a transaction");
  return 0;
}
