// The server's command line: its options, the parse, and the help, version
// and usage-error texts that main prints before anything else happens.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/version.h"
#include "result.h"

namespace server {

// Every message of the program starts with this name, never argv[0].
inline constexpr std::string_view kProgramName = "corvaned";
inline constexpr std::string_view kStage = core::STAGE;
inline constexpr std::string_view kBuildDate = core::BUILT;

inline constexpr double kIdlePeopleDefault = 900;
inline constexpr double kIdleAdminsDefault = 600;
inline constexpr double kIdleMax = 86400;

// Paths hold the argument's bytes unchanged; they need not be UTF-8.
struct Options {
  std::optional<std::string> data_dir;          // -d, --dir
  std::optional<std::string> import_file;       // -i, --import
  std::optional<std::string> export_file;       // -e, --export
  std::optional<std::string> web_socket;        // -W, --web
  std::optional<std::string> web_key_file;      // -K, --web-key
  std::optional<std::string> session_key_file;  // -k, --session-key
  bool group = false;                           // -G, --group
  bool help = false;                            // -h, --help
  bool version = false;                         // -V, --version
  // Seconds; the defaults stand until -T gives others (idle_given).
  double idle_people = kIdlePeopleDefault;
  double idle_admins = kIdleAdminsDefault;
  bool idle_given = false;
};

// Parses the arguments after the program name. A failure is a usage error
// message. When help or version is set the combinations of options were not
// tested: the caller prints the help text (which wins) or the version line.
Result<Options> parse_options(const std::vector<std::string>& args);

// The help text, every line ended by LF.
std::string help_text();
// "{name} (Corvanum {version} {stage}, built {date})" and LF.
std::string version_line(std::string_view program = kProgramName);
// The two lines of a usage error: the message and the pointer to -h.
std::string usage_error_text(std::string_view message);

// The command line decides the outcome alone: what to print on standard
// output and standard error, and the exit status.
struct EarlyExit {
  int status = 0;
  std::string out;
  std::string err;
};

// The options to go on with, or how the program ends now (help, version or
// a usage error).
std::variant<Options, EarlyExit> read_command_line(const std::vector<std::string>& args);

// Writes the texts of an early exit to standard output and standard error and
// gives the exit status; a failed write of the output turns it into 1, so that
// a lost help text or version line is never reported as done.
int finish(const EarlyExit& exit);

}  // namespace server
