// Safe file writes: following symbolic links, temporary siblings, files
// created new with a full sync, and folder syncs that make names durable.
#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace store {

// The path that the last component finally names. A path that cannot be
// looked at (one that does not exist) is given back as it is.
Result<std::string> follow_symlinks(const std::string& path);

// The file's name followed by ".{pid}.tmp", in the same folder; "data"
// stands for a missing name. Touches no file.
std::string temp_path(const std::string& path);

// Creates the file new with these bytes, fully synced, with the given mode.
// A file already there under that name is replaced. On failure no file is
// left behind.
Status write_new_file(const std::string& path, std::string_view bytes, unsigned mode);

// Moves the file to a new name, never over a name already there (a file
// made there meanwhile, or a symbolic link): a rename that does not
// replace where the system has one, else a hard link and an unlink. A name
// already there fails with the system's "file exists".
Status rename_new(const std::string& from, const std::string& to);

// Fully syncs a file or folder ("." for an empty path), ignoring every
// failure: a folder that cannot be synced leaves the write itself standing.
void sync_path(const std::string& path);

// The same sync, for callers that must know it failed.
Status sync_folder(const std::string& path);

// The folder part of a path: "." when it has none, "/" for a top-level name.
std::string folder_of(const std::string& path);

}  // namespace store
