// setup and teardown: the program finds corvane-setup or corvane-teardown
// beside itself and replaces itself with /bin/sh running it. As root the
// script and its folder must be root's alone, so that running the command as
// root never runs code that someone else could change.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "result.h"

namespace server {

// The script for a first argument of exactly "setup" or "teardown".
std::optional<std::string_view> setup_script_name(std::string_view word);

// Nothing when the path may be run as root, else why not.
Status check_root_owned(const std::string& path);

// What /bin/sh is to be given: the script and the arguments after the word.
struct ScriptRun {
  std::string script;
  std::vector<std::string> args;
};

// Works out what to run from the program's own path: the message (without
// the program name) when it will not.
std::variant<ScriptRun, std::string> plan_script(const Result<std::string>& own_path,
                                                 std::string_view word,
                                                 const std::vector<std::string>& rest,
                                                 bool as_root);

// Whether the process runs as root: the owner of /proc/self, else id -u;
// when neither can tell, it counts as root, so that the checks are made.
bool running_as_root();

// The whole road: args are the program's arguments, the word first. Gives
// the exit status when the script could not be run.
int run_setup(const std::vector<std::string>& args);

}  // namespace server
