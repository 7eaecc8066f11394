/*
 * Builds the server's state from a data folder: the journal is read, its entries are replayed into
 * a model, and then both are moved in.
 */
#include "core/state.h"

#include "journal/journal.h"

namespace core {

Result<ServerState> open_data_folder(const std::string& folder, bool read_only) {
  std::string path = folder + "/" + JOURNAL_NAME;
  journal::Journal j = journal::read(path, read_only);
  if (j.problem) return fail(*j.problem);
  auto m = journal::replay(j.entries);
  if (!m) return fail(path + ": " + m.error());
  ServerState st;
  st.model = std::move(m.value());
  st.journal = std::move(j);
  return st;
}

}  // namespace core
