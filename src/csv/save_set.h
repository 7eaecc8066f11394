// Save sets: the files of one CSV file set put in place whole, also when the
// program is stopped half way, under a marker file that lists what is still
// to be renamed; and the names of the files of a set.
//
// The marker, UTF-8 text, mode 0600, every line ended by LF:
//   Corvanum save set 1
//   {temporary path} TAB {target path}     one line per file, both absolute
//   end
// Paths are escaped: every byte from 32 to 126 but the backslash stands as
// it is, every other byte is written \xHH (two lower-case hex digits).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"
#include "result.h"

namespace csv {

inline constexpr std::string_view MARKER_HEADER = "Corvanum save set 1";
inline constexpr std::string_view MARKER_END = "end";
inline constexpr std::string_view MARKER_NOT_WHOLE = "not a whole save set";

// One file of a save set; the table must outlive the save.
struct SaveJob {
  std::string path;
  const model::Table* table = nullptr;
};

struct SavePair {
  std::string temp;
  std::string target;
  friend bool operator==(const SavePair&, const SavePair&) = default;
};

// The file of a table beside the main file: the main file's stem (its name
// less a final ".csv"), the suffix and ".csv"; the main file itself for an
// empty suffix.
std::string table_file_path(const std::string& main, std::string_view suffix);
// The stem followed by ".saving", beside the main file.
std::string marker_path(const std::string& main);

std::string escape_marker_path(std::string_view path);
std::optional<std::string> unescape_marker_path(std::string_view escaped);

struct MarkerRead {
  enum class State { Whole, Missing, NotWhole, Unreadable };
  State state = State::Missing;
  std::vector<SavePair> pairs;  // Whole only
  std::string error;            // the reason, for every other state
};
MarkerRead read_marker(const std::string& path);

// The pairs of a marker that may be acted on: those whose target is one of
// `own` (this set's own files, absolute) and whose temporary file is that
// target's own temporary name (".{pid}.tmp" after its name) in its folder.
// A marker is a plain file anyone who can write the folder could have put
// there; without this it could rename any file onto any other.
std::vector<SavePair> trusted_pairs(std::span<const SavePair> pairs,
                                    std::span<const std::string> own);

// How files are put in place: over what is there, or only as new names.
enum class Placing { Replace, NewFiles };

// A file that a save put in place, as the folder held it just after: with
// NewFiles a later save of the same set may replace exactly this file, and
// nothing that has taken its name since.
struct PlacedFile {
  std::string target;
  dev_t dev = 0;
  ino_t ino = 0;
};

// Renames every listed temporary file that is still there onto its target;
// with every rename done, removes the marker. Gives the number renamed.
// With NewFiles, a target listed in `replaceable` is replaced while it
// still holds that very file.
Result<std::size_t> finish_save_set(const std::string& marker, std::span<const SavePair> pairs,
                                    Placing placing = Placing::Replace,
                                    std::span<const PlacedFile> replaceable = {});

// The files that an interrupted save of `main` (a whole marker, its trusted
// pairs) had already put in place before it stopped. A new save of the same
// set may replace them once it has finished the rest.
std::vector<std::string> interrupted_files(const std::string& main,
                                           std::span<const std::string> own);

// Writes every job's table as CSV through a temporary sibling and puts the
// files in place together, after finishing (or discarding) a save of the
// same main file that was interrupted. With NewFiles no file already at a
// target's name is replaced or written through, but for the files that
// finishing the interrupted save has just put in place: the new set takes
// their place, as the set they belong to is saved again.
Status write_save_set(const std::string& main, std::span<const SaveJob> jobs,
                      Placing placing = Placing::Replace);

// The path joined to the current folder when it is relative.
Result<std::string> absolute_path(const std::string& path);
// Whether two paths name the same place, compared component by component
// (repeated slashes and "." components aside).
bool same_path(std::string_view a, std::string_view b);

}  // namespace csv
