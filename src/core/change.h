// One requested change, as the session protocol, the web page, the import
// and the audit records make them.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "model/schema.h"

namespace core {

struct Insert {
  model::TableId table;
  std::vector<std::string> values;
};

struct Update {
  model::TableId table;
  std::uint64_t row = 0;
  std::uint64_t ver = 0;
  std::vector<std::string> values;
};

struct Delete {
  model::TableId table;
  std::uint64_t row = 0;
  std::uint64_t ver = 0;
};

struct Audit {
  std::string table;  // free text, often empty
  std::string key;
  std::vector<std::string> values;
};

using Change = std::variant<Insert, Update, Delete, Audit>;

}  // namespace core
