// corvaned-session: the SSH helper.
#include <csignal>
#include <string>
#include <variant>
#include <vector>

#include "bin/corvaned-session/helper.h"

int main(int argc, char** argv) {
  // A write to a closed connection or output fails instead of ending us.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto command_line = helper::read_command_line(args);
  if (auto* early = std::get_if<helper::Exit>(&command_line)) return helper::finish(*early);
  return helper::finish(helper::run(std::get<helper::Options>(command_line), 0, 1));
}
