// The journal file corvane.journal: read and verified at start, its
// unfinished end cut off, replayed into the model, and appended to one
// fully synced transaction at a time.
#pragma once

#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "journal/entry.h"
#include "journal/line_format.h"
#include "model/model.h"
#include "result.h"

namespace journal {

// Reads and verifies the whole journal in one pass, each batch of lines
// parsed side by side and then checked in order. Opened for
// writing, a committed last line gets its missing LF, and lines after the
// last committed transaction are saved to a cut file and cut off. A bad line
// with more after it is damage: the file is then left exactly as it is.
// Every failure is in `problem`.
Journal read(const std::string& path, bool read_only);
// The same with the clock that names cut files given, and for tests a
// smaller longest line than line::LONGEST and the number of threads that
// parse lines side by side (0: one per processor the process may use).
Journal read(const std::string& path, bool read_only, std::time_t (*now)(),
             std::size_t longest_line = line::LONGEST, unsigned threads = 0);

// Applies one committed entry to the model, or refuses it leaving the model
// as it was.
Status apply_entry(model::Model& m, const JournalEntry& e);

// A fresh model with every entry applied in order, or the message of the
// first entry that does not apply.
Result<model::Model> replay(EntrySpan entries);

// Appends the lines of one transaction as one buffer with one full sync.
// On failure the file is cut back to where it ended before, so a change
// reported as not written is never read back as committed.
Status append_lines(const std::string& path, std::span<const JournalEntry> entries);

// Writes the whole buffer, fully syncs and closes the descriptor, also after
// a failure; gives the first error.
Status write_synced(int fd, std::string_view bytes);

// The stamp in cut file names: YYYYMMDDTHHMMSSZ, UTC; times before 1970
// count as 1970-01-01 00:00:00.
std::string cut_stamp(std::time_t t);

}  // namespace journal
