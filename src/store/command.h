// Running the few programs the server asks (id, uname, ps, sh): without a
// shell of our own, input and error output on /dev/null, no descriptor of
// the server passed on.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace store {

struct Ran {
  int exit_status = -1;  // -1 when the program did not exit normally
  std::string output;    // empty unless asked for
};

struct Command {
  std::string program;  // found through PATH when it holds no "/"
  std::vector<std::string> args;
  // "NAME=value" entries that replace those of the same name.
  std::vector<std::string> env;
  // Standard output into Ran::output; otherwise to /dev/null.
  bool capture = false;
};

// None when the program could not be started or waited for.
std::optional<Ran> run_command(const Command& cmd);

}  // namespace store
