// Small inventories for the checks tests: rows built from the few fields the
// rules read, and findings written as one line each for exact comparison.
#pragma once

#include <string>
#include <vector>

#include "checks/checks.h"
#include "model/field_index.h"
#include "model/model.h"
#include "support/inventory.h"

namespace checks_test {

using namespace model::fields;

using test_support::Conn;
using test_support::Item;
using test_support::Port;
using test_support::Supply;

class Inv : public test_support::Inventory {
 public:
  std::uint64_t location(std::string site, std::string room, std::string name,
                         std::string units = "", std::string kind = "") {
    return list(model::ListId::Locations, {std::move(site), std::move(room), std::move(name),
                                           std::move(units), "", std::move(kind)});
  }
};

// "error 3/10 #4: text": severity, page, table, row and message.
inline std::string line(const checks::Finding& f) {
  std::string s(checks::severity_word(f.sev));
  s += " " + std::to_string(f.page) + "/" + std::to_string(f.table.value);
  s += " #" + (f.row ? std::to_string(*f.row) : std::string("-"));
  s += ": " + f.msg;
  return s;
}

inline std::vector<std::string> lines(const std::vector<checks::Finding>& fs) {
  std::vector<std::string> out;
  for (const auto& f : fs) out.push_back(line(f));
  return out;
}

inline std::vector<std::string> run(const model::TableSet& t) {
  return lines(checks::run_checks(t));
}

// Only the messages, for tables of cases that look at one rule.
inline std::vector<std::string> messages(const model::TableSet& t) {
  std::vector<std::string> out;
  for (const auto& f : checks::run_checks(t)) out.push_back(f.msg);
  return out;
}

}  // namespace checks_test
