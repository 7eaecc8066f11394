// Field indexes and small row helpers shared by the ops sources; not part of
// the module's interface.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "model/field_index.h"
#include "model/labels.h"
#include "model/model.h"
#include "ops/trial.h"

namespace ops::detail {

using namespace model::fields;

using model::val;

// Writes one value, first widening a short row to its table's fields so
// that the write never lands outside the row. r stands in t.
inline void set_field(model::Row& r, model::Table& t, std::size_t i, std::string value,
                      Trial* trial) {
  note_write(trial, t, r);
  if (i >= r.values.size()) r.values.resize(std::max(i + 1, t.schema->fields.size()));
  r.values[i] = std::move(value);
}

// The name an item's ports and cables carry: its usable Asset Tag, else its
// usable Serial Number, else empty.
inline std::string_view carried_name(model::RowValues item) {
  if (model::is_usable_name(val(item, items::TAG))) return val(item, items::TAG);
  if (model::is_usable_name(val(item, items::SERIAL))) return val(item, items::SERIAL);
  return {};
}

// The four lists whose rows other tables name, and whose new names are
// carried over to those rows.
inline bool cascading_list(model::ListId l) {
  using model::ListId;
  return l == ListId::Sites || l == ListId::Rooms || l == ListId::Locations || l == ListId::Floors;
}

}  // namespace ops::detail
