#include "checks/checks.h"

#include <array>

#include "checks/context.h"

namespace checks {

std::string_view severity_word(Severity s) {
  switch (s) {
    case Severity::Error:
      return "error";
    case Severity::Alert:
      return "alert";
    case Severity::Note:
      return "note";
  }
  return "note";
}

std::vector<Finding> run_checks(const model::TableSet& tables) {
  std::vector<Finding> found;
  {
    detail::Run run(tables, found);
    // The order of the steps is part of the result: within a severity,
    // findings stay in the order these produce them.
    detail::check_items_first(run);
    detail::check_connections_first(run);
    detail::check_connection_devices(run);
    detail::check_supplies(run);
    detail::check_items_places(run);
    detail::check_rack_overlaps(run);
    detail::check_lists(run);
    detail::check_ports(run);
    detail::check_connection_ports(run);
  }

  // A stable sort by severity alone, done as one counting pass.
  std::array<std::size_t, 4> start{};
  for (const Finding& f : found) ++start[static_cast<std::size_t>(f.sev) + 1];
  for (std::size_t s = 1; s < start.size(); ++s) start[s] += start[s - 1];
  std::vector<Finding> sorted(found.size());
  for (Finding& f : found) sorted[start[static_cast<std::size_t>(f.sev)]++] = std::move(f);
  return sorted;
}

}  // namespace checks
