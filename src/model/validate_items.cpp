// The rules of Inventory items, with the rack-space test they call.
#include "model/validate_internal.h"
#include "text/text.h"

namespace model::detail {

namespace {

namespace loc {
constexpr std::size_t UNITS = 3;
}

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

std::string span_text(RackSpan s) {
  std::string out = "U" + std::to_string(s.first);
  if (s.last != s.first) out += "-" + std::to_string(s.last);
  return out;
}

void lower_ascii(std::string& s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// An item's tag, serial and hostname against every other item: the first
// other item in table order that shares any of them decides, and for one
// item the tests count in the order hostname, tag, serial.
RowProblem check_names(const Finder& f, const Values& v, std::optional<std::uint64_t> row) {
  const std::string_view host = v[inv::HOSTNAME], tag = v[inv::TAG], serial = v[inv::SERIAL];
  const bool tag_given = is_usable_name(tag), serial_given = is_usable_name(serial);
  const std::optional<Hit> none;
  const auto by_host = !host.empty() ? f.item_by_host(host, row) : none;
  const auto tag_tag = tag_given ? f.item_by_tag(tag, row) : none;
  const auto tag_serial = tag_given ? f.item_by_serial(tag, row) : none;
  const auto serial_tag = serial_given ? f.item_by_tag(serial, row) : none;
  const auto serial_serial =
      serial_given ? f.item_by_serial_maker(serial, v[inv::MANUFACTURER], row) : none;
  const Hit* h = earliest({&by_host, &tag_tag, &tag_serial, &serial_tag, &serial_serial});
  if (!h) return std::nullopt;
  const std::string other = item_name(h->row->values);
  if (by_host && by_host->pos == h->pos) {
    return problem(inv::HOSTNAME, other + " already has that hostname");
  }
  if (tag_tag && tag_tag->pos == h->pos) {
    return problem(inv::TAG, "That Asset Tag is already in use by another item");
  }
  if (tag_serial && tag_serial->pos == h->pos) {
    return problem(inv::TAG, "That Asset Tag is the Serial Number of " + other +
                                 "; a tag may not be another item's serial number");
  }
  if (serial_tag && serial_tag->pos == h->pos) {
    return problem(inv::SERIAL, "That Serial Number is the Asset Tag of " + other +
                                    "; a serial number may not be another item's tag");
  }
  return problem(inv::SERIAL, "An item with this Serial Number and Manufacturer already exists");
}

}  // namespace

Status check_rack_fit(const Finder& f, const Values& item, std::optional<std::uint64_t> row) {
  const auto span = rack_span(item);
  if (!span || val(item, inv::LOCATION).empty()) return Status::success();
  const std::string_view site = val(item, inv::SITE), room = val(item, inv::ROOM),
                         location = val(item, inv::LOCATION);
  if (auto rack = f.list_row(ListId::Locations, {site, room, location})) {
    const auto units = text::parse_whole(val(rack->row->values, loc::UNITS));
    if (units && *units != 0 && *units < span->last) {
      return fail(span_text(*span) + " does not fit: rack " + std::string(location) + " has " +
                  std::to_string(*units) + " units");
    }
  }
  // An item out of service takes no units and is refused none.
  if (out_of_service(val(item, inv::STATUS))) return Status::success();
  if (auto other = f.rack_occupant(item, *span, row)) {
    return fail(span_text(*span) + " is already filled by " +
                row_label(TableId::Items, other->row->values) + " (" +
                span_text(*rack_span(other->row->values)) + ")");
  }
  return Status::success();
}

RowProblem check_item_row(const Finder& f, Values& v, std::optional<std::uint64_t> row,
                          const text::Date& today) {
  // A placeholder counts as given here; it only never names the item.
  if (v[inv::TAG].empty() && v[inv::SERIAL].empty()) {
    return problem(inv::TAG, "Enter an Asset Tag or a Serial Number (or both)");
  }
  if (auto p = date_field(v, inv::DATE, today)) return p;
  if (auto p = choice_field(TableId::Items, v, inv::STATUS, "Deployed", "Status")) return p;

  // An item taken out of service leaves its rack by itself.
  const std::string& status = v[inv::STATUS];
  if ((status == "Stock" || status == "Reserved" || status == "Decommissioned") &&
      f.is_rack(v[inv::SITE], v[inv::ROOM], v[inv::LOCATION])) {
    v[inv::LOCATION].clear();
    v[inv::POSITION].clear();
  }

  if (auto e = resolve_place(f, v[inv::SITE], v[inv::ROOM], v[inv::LOCATION])) {
    return problem(inv::SITE + static_cast<std::size_t>(e->part), e->message);
  }
  if (auto p = whole_number_field(v, inv::POSITION, 1, 9999, "Position")) return p;
  if (!v[inv::POSITION].empty()) {
    if (v[inv::LOCATION].empty()) {
      return problem(inv::POSITION, "A Position needs a rack as its Location");
    }
    if (!f.is_rack(v[inv::SITE], v[inv::ROOM], v[inv::LOCATION])) {
      return problem(inv::POSITION, "Only a rack has units: " + v[inv::LOCATION] +
                                        " is not a rack, so leave Position empty");
    }
  }
  if (auto p = whole_number_field(v, inv::HEIGHT, 1, 100, "Height")) return p;
  if (Status s = check_rack_fit(f, v, row); !s) return problem(inv::POSITION, s.error());

  if (!v[inv::HOSTNAME].empty()) {
    lower_ascii(v[inv::HOSTNAME]);
    if (Status s = text::check_hostname(v[inv::HOSTNAME]); !s) {
      return problem(inv::HOSTNAME, s.error());
    }
  }
  return check_names(f, v, row);
}

}  // namespace model::detail
