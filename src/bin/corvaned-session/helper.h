// corvaned-session, the forced command of a person's SSH key: it names the
// person to the server's session socket, then passes the conversation through.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/version.h"
#include "result.h"
#include "store/sys.h"

namespace helper {

inline constexpr char PROGRAM[] = "corvaned-session";

// The reply line is read through a buffer of this size; what it holds past
// the line belongs to the relay.
inline constexpr std::size_t REPLY_BUFFER = 8192;
// The largest piece passed on at once in either direction.
inline constexpr std::size_t PIECE = 16384;
// sun_path is 104 bytes on macOS, with its final NUL.
inline constexpr std::size_t SOCKET_PATH_MAX = 103;

struct Options {
  std::optional<std::string> socket;
  std::optional<std::string> name;  // already passed the name rule
  std::optional<std::string> key_file;
  bool help = false;
  bool version = false;
};

// How the program ends without relaying (help, version, a usage error or a
// failure before the relay): the texts for standard output and error.
struct Exit {
  int status = 0;
  std::string out;
  std::string err;
};

// The options, or the message of the first usage error.
Result<Options> parse_args(std::span<const std::string> args);
// The options to serve with, or the early end: help, version, usage error.
std::variant<Options, Exit> read_command_line(std::span<const std::string> args);
std::string help_text();
std::string version_line();

// The command that names the account the helper runs as.
std::vector<std::string> id_command();
// Runs command without a shell (input and errors on /dev/null) and gives its
// output as a usable name, or why there is none.
Result<std::string> name_from_command(const std::vector<std::string>& command);

// The SESSION line: its name, and the key when there is one.
std::string session_line(std::string_view name, const std::optional<std::string>& key);

// A connected stream socket to path, or the system error's text.
Result<store::Fd> connect_to(const std::string& path);

// Reads the server's reply line from fd. Gives the bytes that came after the
// line, or the refused message's text (the line read so far, trimmed).
Result<std::string> read_reply(int fd);

enum class RelayEnd { server_done, output_failed };

// Copies the connection to out: first pending, then every piece as it comes,
// until the server ends the stream or a receive or write fails; then closes
// the connection.
RelayEnd relay_from_server(store::Fd conn, std::string pending, int out);

// Passes in to the connection (conn) and, on a thread of its own, the
// connection (reader, a second descriptor of it) to out, until both
// directions are done; then closes both.
void relay(store::Fd conn, store::Fd reader, std::string pending, int in, int out);

// Settles the name, reads the key, connects, says SESSION, checks the reply
// and relays between in and out. Errors come back as the line to print.
Exit run(const Options& options, int in, int out);

// Writes the texts of an early end to standard output and error and gives
// the exit status; a lost help text or version line is not reported as done.
int finish(const Exit& exit);

}  // namespace helper
