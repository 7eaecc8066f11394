#include "core/state.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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
#if defined(__GLIBC__)
  // Reading and replaying worked on every core, and what they no longer
  // need lies freed in each thread's heap: its pages go back to the system
  // rather than stay counted against the server.
  malloc_trim(0);
#endif
  return st;
}

}  // namespace core
