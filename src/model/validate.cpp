/*
 * Takes a row through cleaning, a shape check, a length check, the rules of its table and a second
 * length check, stopping at the first problem. Values are rewritten in place along the way, so
 * later steps see the cleaned and normalised text. The table rules compare the row with others
 * through a Finder, which uses prepared indexes when they match the tables and scans otherwise.
 * The helpers in detail turn a failed Status into the field at fault or rewrite a value to its
 * stored spelling.
 */
#include "model/validate.h"

#include "model/indexes.h"
#include "model/validate_internal.h"
#include "text/text.h"

namespace model {

namespace {

// Lets through 0 to 13. The blank slot 14, History (15) and None (255) are refused, which the
// dispatch in check_table_row relies on.
bool is_data_table(TableId t) { return t.is_list() || (t.value >= 10 && t.value <= 13); }

// clean_value leaves most values as they are: printable ASCII with no blank
// at either end. Those are not copied.
bool already_clean(std::string_view s) {
  for (char c : s) {
    // Bytes of 0x80 and above fail whether char is signed or not: they are negative and below
    // 0x20, or else above 0x7E.
    if (c < 0x20 || c > 0x7E) return false;
  }
  return s.empty() || (s.front() != ' ' && s.back() != ' ');
}

// Counts UTF-8 characters by passing over continuation bytes (10xxxxxx). The bytes C3 A9 form one
// letter and count once.
std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace

RowProblem check_lengths(std::span<const FieldSchema> fields,
                         const std::vector<std::string>& values) {
  const std::size_t n = std::min(fields.size(), values.size());
  for (std::size_t i = 0; i < n; ++i) {
    // A value has no more characters than bytes.
    if (values[i].size() <= fields[i].max_len) continue;
    // Only a value with more bytes than the limit needs counting. With a limit of 10, six two-byte
    // letters take 12 bytes but count as 6 and pass.
    const std::size_t len = char_count(values[i]);
    if (len > fields[i].max_len) {
      return FieldError{i, std::string(fields[i].label) + " is longer than " +
                               std::to_string(fields[i].max_len) + " characters (" +
                               std::to_string(len) + ")"};
    }
  }
  return std::nullopt;
}

Status check_whole_number(std::string& value, std::uint32_t least, std::uint32_t greatest,
                          std::string_view label) {
  if (value.empty()) return Status::success();
  const auto n = text::parse_whole(value);
  if (!n || *n < least || *n > greatest) {
    return fail(std::string(label) + " must be a whole number from " + std::to_string(least) +
                " to " + std::to_string(greatest));
  }
  // Storing the parsed number's own digits makes equal numbers equal as text. A refused value is
  // left as it was given.
  value = std::to_string(*n);
  return Status::success();
}

RowProblem check_row(const TableSet& tables, TableId table, std::vector<std::string>& values,
                     std::optional<std::uint64_t> row, const text::Date& today,
                     const Indexes* prepared) {
  for (std::string& v : values) {
    if (!already_clean(v)) v = text::clean_value(v);
  }
  // Only the fourteen data tables hold rows that can be changed.
  if (!is_data_table(table)) return FieldError{0, "The history cannot be changed"};
  const auto fields = table.schema().fields;
  // The rules read every field; a row of another shape is never judged.
  if (values.size() != fields.size()) {
    return FieldError{0, std::to_string(values.size()) + " values were given; this table has " +
                             std::to_string(fields.size())};
  }
  // A Menu value may still be replaced by a stored spelling of another
  // length, so its length is judged after the rules.
  if (RowProblem p = check_lengths(fields, values); p && fields[p->field].kind != FieldKind::Menu) {
    return p;
  }
  if (RowProblem p = check_table_row(tables, table, values, row, today, prepared)) return p;
  // The first pass reports a single problem. If that is a Menu field, a later field that is also
  // too long has not been reported yet, so this pass catches it, along with a Menu value still too
  // long and anything the rules made longer.
  return check_lengths(fields, values);
}

RowProblem check_row(Model& model, TableId table, std::vector<std::string>& values,
                     std::optional<std::uint64_t> row, const text::Date& today) {
  const Indexes& ix = model.rule_indexes();
  return check_row(model.tables, table, values, row, today, &ix);
}

RowProblem check_table_row(const TableSet& tables, TableId table,
                           std::vector<std::string>& values, std::optional<std::uint64_t> row,
                           const text::Date& today, const Indexes* prepared) {
  // Repeated from check_row because this function can be called directly. The rules index values
  // by field number, so the count must be right before they run.
  if (!is_data_table(table)) return FieldError{0, "The history cannot be changed"};
  if (values.size() != table.schema().fields.size()) {
    return FieldError{0, std::to_string(values.size()) + " values were given; this table has " +
                             std::to_string(table.schema().fields.size())};
  }
  // Dropping the indexes changes only the speed: the Finder then scans the tables and finds the
  // same first row.
  if (prepared && !prepared->matches(tables)) prepared = nullptr;
  const detail::Finder f(tables, prepared);
  if (table.is_list()) return detail::check_list_row(f, table.list_id(), values, row);
  if (table == TableId::Ports) return detail::check_port_row(f, values, row);
  if (table == TableId::Items) return detail::check_item_row(f, values, row, today);
  if (table == TableId::Connections) return detail::check_connection_row(f, values, row);
  // Only Supplies is left here, as the lists, Ports, Items and Connections have returned and
  // is_data_table refused the rest.
  return detail::check_supply_row(f, values, row);
}

std::optional<PlaceError> resolve_place(const TableSet& tables, std::string& site,
                                        std::string& room, std::string& location,
                                        const Indexes* prepared) {
  if (prepared && !prepared->matches(tables)) prepared = nullptr;
  return detail::resolve_place(detail::Finder(tables, prepared), site, room, location);
}

Status check_rack_fit(const TableSet& tables, const std::vector<std::string>& item,
                      std::optional<std::uint64_t> row, const Indexes* prepared) {
  if (prepared && !prepared->matches(tables)) prepared = nullptr;
  return detail::check_rack_fit(detail::Finder(tables, prepared), item, row);
}

namespace detail {

Status normalise_choice(std::string& value, std::span<const std::string_view> choices,
                        std::string_view empty_value, std::string_view label) {
  if (value.empty()) {
    // The replacement is not compared with the choices, so a caller may pass an empty empty_value
    // to let the field stay blank.
    value = std::string(empty_value);
    return Status::success();
  }
  for (std::string_view c : choices) {
    if (text::eq_folded(value, c)) {
      value = std::string(c);
      return Status::success();
    }
  }
  std::string message = std::string(label) + " must be one of: ";
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) message += ", ";
    message += choices[i];
  }
  return fail(std::move(message));
}

RowProblem choice_field(TableId table, Values& v, std::size_t field,
                        std::string_view empty_value, std::string_view label) {
  // Neither index is checked: field must exist in the table and v must have its full number of
  // values.
  Status s = normalise_choice(v[field], table.schema().fields[field].choices, empty_value, label);
  if (!s) return FieldError{field, s.error()};
  return std::nullopt;
}

RowProblem whole_number_field(Values& v, std::size_t field, std::uint32_t least,
                              std::uint32_t greatest, std::string_view label) {
  Status s = check_whole_number(v[field], least, greatest, label);
  if (!s) return FieldError{field, s.error()};
  return std::nullopt;
}

std::optional<PlaceError> resolve_place(const Finder& f, std::string& site, std::string& room,
                                        std::string& location) {
  if (!site.empty()) {
    auto h = f.list_row(ListId::Sites, {site});
    if (!h) {
      return PlaceError{
          0, "'" + site + "' is not in the Sites list. Add it under Config (key 6) first"};
    }
    // The stored spelling replaces the typed one before the room is looked up, so the next lookup
    // and its message use it. If the room then fails, the site stays rewritten.
    site = std::string(val(h->row->values, sites::NAME));
  } else if (!room.empty()) {
    return PlaceError{1, "Choose the Site first"};
  }
  if (!room.empty()) {
    auto h = f.list_row(ListId::Rooms, {site, room});
    if (!h) {
      return PlaceError{1, "'" + room + "' is not a room of site '" + site +
                               "'. Add it under Config (key 6) first"};
    }
    room = std::string(val(h->row->values, rooms::NAME));
  }
  if (!location.empty()) {
    // A room that got this far has a site, so testing the room covers both. A location given
    // alone, with site and room empty, is refused here as part 2.
    if (room.empty()) return PlaceError{2, "Choose the Site and the Room first"};
    auto h = f.list_row(ListId::Locations, {site, room, location});
    if (!h) {
      return PlaceError{2, "'" + location + "' is not a rack of room '" + room +
                               "'. Add it under Config (key 6) first"};
    }
    location = std::string(val(h->row->values, locations::NAME));
  }
  return std::nullopt;
}

}  // namespace detail

}  // namespace model
