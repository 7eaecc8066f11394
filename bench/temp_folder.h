// The folder a benchmark works in (the tests' temporary folder, named after
// the benchmark) and the server state of a data folder in it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "../tests/support/temp_folder.h"
#include "core/state.h"

namespace bench {

using test_support::TempFolder;

// A data folder opened as the server opens it, or nothing once the reason is
// printed after the benchmark's name.
inline std::optional<core::ServerState> open_state(const std::string& name,
                                                   const std::string& folder) {
  auto opened = core::open_data_folder(folder, false);
  if (!opened) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), opened.error().c_str());
    return std::nullopt;
  }
  return std::move(opened.value());
}

}  // namespace bench
