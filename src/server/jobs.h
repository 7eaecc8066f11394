// The one-shot jobs of the command line: the whole inventory written out as
// a set of fourteen CSV files (-e), and an empty data folder filled from
// such a set (-i).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/change.h"
#include "core/state.h"
#include "csv/csv.h"
#include "journal/entry.h"
#include "model/schema.h"
#include "result.h"

namespace server {

// The files of a set named after FILE, in the tables' canonical order:
// FILE itself for the items, then one beside it per table.
std::vector<std::string> set_paths(const std::string& file);

// Gives the paths written.
Result<std::vector<std::string>> export_csv(const std::string& file, const core::ServerState& st);

// Gives the number of rows imported. `notes` gathers what the CSV reader
// read in an unusual way.
Result<std::size_t> import_csv(core::ServerState& st, const std::string& file,
                               const std::string& actor, const std::string& time,
                               std::vector<std::string>* notes = nullptr);

// The import's rows replayed from the entries that will record them, against
// the Insert changes they were made from (tables in canonical order). Gives
// the replayed model.
Result<model::Model> check_read_back(const std::vector<journal::JournalEntry>& entries,
                                     const std::vector<core::Change>& changes);

// A missing file reads as an empty table.
Result<csv::CsvTable> read_table_file(const std::string& path, const model::TableSchema& schema);

// LOGNAME, else USER (set, UTF-8 and not empty), else "unknown".
std::string import_actor();

// The two roads of main: the exit status, with the result line printed.
int run_export(const std::string& folder, const std::string& file);
int run_import(core::ServerState& st, const std::string& file);

}  // namespace server
