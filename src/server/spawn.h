// Running a command without a shell: its input and error output on
// /dev/null, no descriptor of the server passed on, its output collected.
#pragma once

#include <string>
#include <vector>

#include "result.h"

namespace server {

struct CommandResult {
  int exit_status = -1;  // -1 when it did not exit normally
  std::string output;
};

// program is found through PATH when it holds no "/".
Result<CommandResult> run_command(const std::string& program,
                                  const std::vector<std::string>& args);

}  // namespace server
