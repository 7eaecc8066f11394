// What the rules of the several tables share: field numbers, the lookups
// that compare a row with the others (through the indexes where they serve,
// else by scanning), and the small steps several rules take.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/field_index.h"
#include "model/indexes.h"
#include "model/labels.h"
#include "model/model.h"
#include "model/validate.h"

namespace model::detail {

using namespace fields;

using Values = std::vector<std::string>;

// A row found by a lookup and its position in its table; positions order
// rows as the table does.
struct Hit {
  std::size_t pos = 0;
  const Row* row = nullptr;
};

inline const Hit* earliest(std::initializer_list<const std::optional<Hit>*> hits) {
  const Hit* best = nullptr;
  for (const auto* h : hits) {
    if (*h && (!best || (*h)->pos < best->pos)) best = &**h;
  }
  return best;
}

// Every comparison of a row with the other rows of the tables. Each lookup
// names the condition a row must meet; the indexes, where they serve the
// table, only narrow down the rows that are tested, so that both ways give
// the first such row in table order. skip is the row under check.
class Finder {
 public:
  Finder(const TableSet& tables, const Indexes* ix);

  const TableSet& tables() const { return tables_; }

  // The first row of the list whose key fields equal parts.
  std::optional<Hit> list_row(ListId l, std::span<const std::string_view> parts,
                              std::optional<std::uint64_t> skip = std::nullopt) const;
  std::optional<Hit> list_row(ListId l, std::initializer_list<std::string_view> parts,
                              std::optional<std::uint64_t> skip = std::nullopt) const {
    return list_row(l, std::span<const std::string_view>(parts.begin(), parts.size()), skip);
  }

  // As find_item.
  const Row* find_item(std::string_view name) const;
  bool is_rack(std::string_view site, std::string_view room, std::string_view location) const;
  // Items with a usable Asset Tag, or Serial Number, equal to name.
  std::optional<Hit> item_by_tag(std::string_view name, std::optional<std::uint64_t> skip) const;
  std::optional<Hit> item_by_serial(std::string_view name, std::optional<std::uint64_t> skip) const;
  // ... with this Serial Number and Manufacturer.
  std::optional<Hit> item_by_serial_maker(std::string_view serial, std::string_view maker,
                                          std::optional<std::uint64_t> skip) const;
  // Hostnames equal once trailing dots are dropped from both.
  std::optional<Hit> item_by_host(std::string_view hostname,
                                  std::optional<std::uint64_t> skip) const;
  // An in-service item at the same place as item whose units overlap span.
  std::optional<Hit> rack_occupant(const Values& item, RackSpan span,
                                   std::optional<std::uint64_t> skip) const;

  // Whether any Ports row names this device (an item's name).
  bool has_ports(std::string_view device) const;
  std::optional<Hit> port(std::string_view device, std::string_view port,
                          std::optional<std::uint64_t> skip = std::nullopt) const;

  std::optional<Hit> cable(std::string_view id, std::optional<std::uint64_t> skip) const;
  // A live connection with an end at this device and port.
  std::optional<Hit> live_end(std::string_view device, std::string_view port,
                              std::optional<std::uint64_t> skip) const;

  std::optional<Hit> supply_like(const Values& line, std::optional<std::uint64_t> skip) const;

 private:
  template <class Pred>
  std::optional<Hit> first(const Table& t, const RowSet* candidates,
                           std::optional<std::uint64_t> skip, Pred&& pred) const;
  template <class Pred>
  std::optional<Hit> scan(const Table& t, std::optional<std::uint64_t> skip, Pred&& pred) const;
  bool indexed(const Table& t) const { return ix_ && ix_->serves(t.id()); }

  const TableSet& tables_;
  const Indexes* ix_;
  // Names already looked up by find_item; the tables stand still while a
  // Finder lives.
  mutable std::vector<std::pair<std::string, const Row*>> found_;
};

// Choice normalisation: the value takes the spelling of the first equal
// choice, an empty value takes empty_value; anything else is refused with
// "{label} must be one of: ...".
Status normalise_choice(std::string& value, std::span<const std::string_view> choices,
                        std::string_view empty_value, std::string_view label);
// Choice normalisation of a field by its fixed choices.
RowProblem choice_field(TableId table, Values& v, std::size_t field, std::string_view empty_value,
                        std::string_view label);
RowProblem whole_number_field(Values& v, std::size_t field, std::uint32_t least,
                              std::uint32_t greatest, std::string_view label);
std::optional<PlaceError> resolve_place(const Finder& f, std::string& site, std::string& room,
                                        std::string& location);

inline RowProblem problem(std::size_t field, std::string message) {
  return FieldError{field, std::move(message)};
}

RowProblem check_list_row(const Finder& f, ListId list, Values& v,
                          std::optional<std::uint64_t> row);
RowProblem check_port_row(const Finder& f, Values& v, std::optional<std::uint64_t> row);
RowProblem check_item_row(const Finder& f, Values& v, std::optional<std::uint64_t> row,
                          const text::Date& today);
Status check_rack_fit(const Finder& f, const Values& item, std::optional<std::uint64_t> row);
RowProblem check_connection_row(const Finder& f, Values& v, std::optional<std::uint64_t> row);
RowProblem check_supply_row(const Finder& f, Values& v, std::optional<std::uint64_t> row);

}  // namespace model::detail
