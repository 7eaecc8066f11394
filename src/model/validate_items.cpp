// The rules of Inventory items, with the rack-space test they call.
#include "model/validate_internal.h"
#include "text/text.h"

namespace model::detail {

namespace {

// The text is trimmed first and only A to Z are folded, so " ToDay " matches, while "todays"
// already fails on its length.
bool is_today(std::string_view s) {
  s = text::trim(s);
  constexpr std::string_view word = "today";
  if (s.size() != word.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// An empty date stays empty, the word today becomes the caller's date, and any other text is
// rewritten in the form text() gives once it parses. A date that does not parse stays as typed and
// is reported at this field.
RowProblem date_field(Values& v, std::size_t field, const text::Date& today) {
  if (v[field].empty()) return std::nullopt;
  if (is_today(v[field])) {
    v[field] = today.text();
    return std::nullopt;
  }
  Result<text::Date> d = text::parse_date(v[field]);
  if (!d) return problem(field, d.error());
  v[field] = d->text();
  return std::nullopt;
}

// A span of one unit has first equal to last and gives "U5"; first 5 with last 7 gives "U5-7".
std::string span_text(RackSpan s) {
  std::string out = "U" + std::to_string(s.first);
  if (s.last != s.first) out += "-" + std::to_string(s.last);
  return out;
}

// Bytes outside A to Z pass through unchanged, so check_hostname still judges them as typed.
void lower_ascii(std::string& s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// An item's tag, serial and hostname against every other item: the first
// other item in table order that shares any of them decides, and for one
// item the tests count in the order hostname, tag, serial.
RowProblem check_names(const Finder& f, const Values& v, std::optional<std::uint64_t> row) {
  const std::string_view host = v[items::HOSTNAME], tag = v[items::TAG], serial = v[items::SERIAL];
  const bool tag_given = is_usable_name(tag), serial_given = is_usable_name(serial);
  const std::optional<Hit> none;
  // The five lookups run before any of them is reported, because the earliest row decides and not
  // the first test that hits. A tag or serial that is only a placeholder skips its lookups, so two
  // items may carry the same placeholder.
  const auto by_host = !host.empty() ? f.item_by_host(host, row) : none;
  const auto tag_tag = tag_given ? f.item_by_tag(tag, row) : none;
  const auto tag_serial = tag_given ? f.item_by_serial(tag, row) : none;
  const auto serial_tag = serial_given ? f.item_by_tag(serial, row) : none;
  const auto serial_serial =
      serial_given ? f.item_by_serial_maker(serial, v[items::MANUFACTURER], row) : none;
  const Hit* h = earliest({&by_host, &tag_tag, &tag_serial, &serial_tag, &serial_serial});
  if (!h) return std::nullopt;
  const std::string other = item_name(h->row->values);
  // Comparing positions picks out the tests that hit the deciding row. If the hostname hits
  // position 7 and the tag hits position 3, h is at 3, this test fails and the tag is reported.
  if (by_host && by_host->pos == h->pos) {
    return problem(items::HOSTNAME, other + " already has that hostname");
  }
  if (tag_tag && tag_tag->pos == h->pos) {
    return problem(items::TAG, "That Asset Tag is already in use by another item");
  }
  if (tag_serial && tag_serial->pos == h->pos) {
    return problem(items::TAG, "That Asset Tag is the Serial Number of " + other +
                                   "; a tag may not be another item's serial number");
  }
  if (serial_tag && serial_tag->pos == h->pos) {
    return problem(items::SERIAL, "That Serial Number is the Asset Tag of " + other +
                                      "; a serial number may not be another item's tag");
  }
  // With the four tests above ruled out, only serial_serial can have supplied h.
  return problem(items::SERIAL, "An item with this Serial Number and Manufacturer already exists");
}

}  // namespace

// Tests the rack's size first and the other items in it second. An item without a span or without
// a Location passes at once. The row number keeps a stored item from colliding with itself while
// it is edited.
Status check_rack_fit(const Finder& f, const Values& item, std::optional<std::uint64_t> row) {
  const auto span = rack_span(item);
  if (!span || val(item, items::LOCATION).empty()) return Status::success();
  const std::string_view site = val(item, items::SITE), room = val(item, items::ROOM),
                         location = val(item, items::LOCATION);
  // A location that is not on the list has no known size, so only the occupancy test below applies
  // to it. Units that do not parse, or are 0, set no limit either.
  if (auto rack = f.list_row(ListId::Locations, {site, room, location})) {
    const auto units = text::parse_whole(val(rack->row->values, locations::UNITS));
    // Only the upper end matters: in a rack of 42 units, U41-43 is refused because 42 < 43, while
    // U41-42 fits.
    if (units && *units != 0 && *units < span->last) {
      return fail(span_text(*span) + " does not fit: rack " + std::string(location) + " has " +
                  std::to_string(*units) + " units");
    }
  }
  // An item out of service takes no units and is refused none.
  if (out_of_service(val(item, items::STATUS))) return Status::success();
  if (auto other = f.rack_occupant(item, *span, row)) {
    // rack_occupant returns only rows that have a span, so the other item's span can be
    // dereferenced here.
    return fail(span_text(*span) + " is already filled by " +
                row_label(TableId::Items, other->row->values) + " (" +
                span_text(*rack_span(other->row->values)) + ")");
  }
  return Status::success();
}

// Checks the fields in dependency order and rewrites them in v as it goes, so v may be partly
// changed even when a problem is returned. The first problem ends the check.
RowProblem check_item_row(const Finder& f, Values& v, std::optional<std::uint64_t> row,
                          const text::Date& today) {
  // A placeholder counts as given here; it only never names the item.
  if (v[items::TAG].empty() && v[items::SERIAL].empty()) {
    return problem(items::TAG, "Enter an Asset Tag or a Serial Number (or both)");
  }
  if (auto p = date_field(v, items::DATE, today)) return p;
  // Status goes through choice_field first because the comparisons below are exact and would miss
  // another spelling.
  if (auto p = choice_field(TableId::Items, v, items::STATUS, "Deployed", "Status")) return p;

  // An item taken out of service leaves its rack by itself.
  const std::string& status = v[items::STATUS];
  if ((status == "Stock" || status == "Reserved" || status == "Decommissioned") &&
      f.is_rack(v[items::SITE], v[items::ROOM], v[items::LOCATION])) {
    // Position has to go with Location: left behind, it would be refused below for having no rack.
    v[items::LOCATION].clear();
    v[items::POSITION].clear();
  }

  if (auto e = resolve_place(f, v[items::SITE], v[items::ROOM], v[items::LOCATION])) {
    // The part number is added to SITE as an offset, so site, room and location must stay
    // consecutive fields in that order.
    return problem(items::SITE + static_cast<std::size_t>(e->part), e->message);
  }
  // This bound is only a general one; the units of the actual rack are compared in check_rack_fit.
  if (auto p = whole_number_field(v, items::POSITION, 1, 9999, "Position")) return p;
  if (!v[items::POSITION].empty()) {
    if (v[items::LOCATION].empty()) {
      return problem(items::POSITION, "A Position needs a rack as its Location");
    }
    if (!f.is_rack(v[items::SITE], v[items::ROOM], v[items::LOCATION])) {
      return problem(items::POSITION, "Only a rack has units: " + v[items::LOCATION] +
                                          " is not a rack, so leave Position empty");
    }
  }
  if (auto p = whole_number_field(v, items::HEIGHT, 1, 100, "Height")) return p;
  // The span is read from the row's own values, so this runs after Position and Height have both
  // been checked. A bad fit is reported at Position.
  if (Status s = check_rack_fit(f, v, row); !s) return problem(items::POSITION, s.error());

  if (!v[items::HOSTNAME].empty()) {
    // Lowered before the check, so the row keeps the lower-case form and the name comparison works
    // on it.
    lower_ascii(v[items::HOSTNAME]);
    if (Status s = text::check_hostname(v[items::HOSTNAME]); !s) {
      return problem(items::HOSTNAME, s.error());
    }
  }
  return check_names(f, v, row);
}

}  // namespace model::detail
