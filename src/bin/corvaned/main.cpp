// corvaned: the Corvanum server.
#include <csignal>
#include <string>
#include <variant>
#include <vector>

#include "server/options.h"
#include "server/setup.h"
#include "server/startup.h"

int main(int argc, char** argv) {
  // A write to a closed socket or pipe must fail with an error, not end us.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  // The word setup or teardown first hands the whole command line to the
  // script; no option of the server is read.
  if (!args.empty() && server::setup_script_name(args.front())) return server::run_setup(args);
  auto command_line = server::read_command_line(args);
  if (auto* early = std::get_if<server::EarlyExit>(&command_line)) return server::finish(*early);
  return server::run(std::get<server::Options>(command_line));
}
