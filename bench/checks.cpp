// run_checks over an inventory of the size users keep, with a share of
// faults of every kind, as the web page asks for it after each change.
#include "checks/checks.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "inventory.h"
#include "model/model.h"

int main() {
  const model::TableSet tables = bench::build_inventory();
  std::vector<double> ms;
  std::size_t findings = 0;
  std::size_t by_severity[3] = {0, 0, 0};
  for (int i = 0; i < 7; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const auto found = checks::run_checks(tables);
    const auto stop = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    findings = found.size();
    by_severity[0] = by_severity[1] = by_severity[2] = 0;
    for (const auto& f : found) ++by_severity[static_cast<int>(f.sev)];
  }
  std::sort(ms.begin(), ms.end());
  std::printf("checks_run_median: %.1f ms\n", ms[ms.size() / 2]);
  std::printf("checks_run_best: %.1f ms\n", ms.front());
  std::printf("checks_findings: %zu findings\n", findings);
  std::printf("checks_errors: %zu findings\n", by_severity[0]);
  std::printf("checks_alerts: %zu findings\n", by_severity[1]);
  std::printf("checks_notes: %zu findings\n", by_severity[2]);
  return 0;
}
