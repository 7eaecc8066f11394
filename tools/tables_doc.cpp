// Writes the reference of the tables and their fields (docs/tables.md) from
// the field catalogue. Whether a field is required is not written down
// anywhere: it is found by asking the row rules themselves.
//
//   tables_doc            the reference on standard output
//   tables_doc FILE       writes it to FILE
//   tables_doc --check FILE   fails when FILE differs from it
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/field_index.h"
#include "model/model.h"
#include "model/schema.h"
#include "model/validate.h"

namespace {

using model::ChoiceSource;
using model::FieldKind;
using model::ListId;
using model::TableId;
using model::TableSet;

const text::Date TODAY{2024, 1, 1};

// The tables a row of another table may point at, so that a sample row of
// each is stored before the tables that need it are tried.
constexpr TableId BUILD_ORDER[] = {
    TableId::list(ListId::Sites),
    TableId::list(ListId::Floors),
    TableId::list(ListId::Rooms),
    TableId::list(ListId::Locations),
    TableId::list(ListId::Manufacturers),
    TableId::list(ListId::Models),
    TableId::list(ListId::Types),
    TableId::list(ListId::Cpus),
    TableId::list(ListId::Memory),
    TableId::list(ListId::PortTypes),
    TableId::Items,
    TableId::Ports,
    TableId::Connections,
    TableId::Supplies,
};

// The value a sample row gives a field: a name of a stored row where the
// field names one, else something of the field's kind.
std::vector<std::string> candidates(const TableSet& tables, const model::FieldSchema& f) {
  std::vector<std::string> out;
  auto first_of = [&](TableId t, std::size_t field) {
    const auto& rows = tables.table_of(t).rows;
    if (!rows.empty()) out.emplace_back(rows.front().values[field]);
  };
  namespace fx = model::fields;
  switch (f.source) {
    case ChoiceSource::Sites:
      first_of(TableId::list(ListId::Sites), fx::sites::NAME);
      break;
    case ChoiceSource::Rooms:
      first_of(TableId::list(ListId::Rooms), fx::rooms::NAME);
      break;
    case ChoiceSource::Floors:
      first_of(TableId::list(ListId::Floors), fx::floors::NAME);
      break;
    case ChoiceSource::Locations:
      first_of(TableId::list(ListId::Locations), fx::locations::NAME);
      break;
    case ChoiceSource::Items:
      first_of(TableId::Items, fx::items::TAG);
      break;
    default:
      break;
  }
  if (!f.choices.empty()) out.emplace_back(f.choices.front());
  out.emplace_back(f.kind == FieldKind::Date ? "2024-01-01" : "1");
  out.emplace_back("sample");
  return out;
}

struct Finding {
  // The rule's words when the field alone is left empty.
  std::vector<std::optional<std::string>> refused;
  // Fields that, filled instead, let the row pass without this one.
  std::vector<std::vector<std::size_t>> instead;
  std::vector<std::string> sample;
};

std::optional<model::FieldError> check(const TableSet& tables, TableId t,
                                       std::vector<std::string> v) {
  return model::check_row(tables, t, v, std::nullopt, TODAY);
}

// Fills a row field by field as the rules ask, until they pass it.
std::optional<std::vector<std::string>> sample_row(const TableSet& tables, TableId t,
                                                   std::string& why) {
  const auto fields = t.schema().fields;
  std::vector<std::string> v(fields.size());
  std::vector<std::size_t> tried(fields.size(), 0);
  for (int step = 0; step < 200; ++step) {
    auto p = check(tables, t, v);
    if (!p) return v;
    const auto c = candidates(tables, fields[p->field]);
    if (tried[p->field] >= c.size()) {
      why = std::string(fields[p->field].label) + ": " + p->message;
      return std::nullopt;
    }
    v[p->field] = c[tried[p->field]++];
  }
  why = "no passing row found";
  return std::nullopt;
}

Finding find_required(const TableSet& tables, TableId t, const std::vector<std::string>& row) {
  const auto fields = t.schema().fields;
  Finding out;
  out.sample = row;
  out.refused.resize(fields.size());
  out.instead.resize(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (row[i].empty()) continue;
    auto v = row;
    v[i].clear();
    auto p = check(tables, t, v);
    if (!p || p->field != i) continue;
    out.refused[i] = p->message;
    for (std::size_t j = 0; j < fields.size(); ++j) {
      if (j == i || !v[j].empty()) continue;
      for (const std::string& c : candidates(tables, fields[j])) {
        auto w = v;
        w[j] = c;
        auto q = check(tables, t, w);
        if (!q) {
          out.instead[i].push_back(j);
          break;
        }
      }
    }
  }
  return out;
}

std::string cell(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '|')
      out += "\\|";
    else if (c == '\n')
      out += ' ';
    else
      out += c;
  }
  return out;
}

std::string_view source_name(ChoiceSource s) {
  switch (s) {
    case ChoiceSource::Items:
      return "the Inventory's items";
    case ChoiceSource::Places:
      return "places in use";
    case ChoiceSource::Optics:
      return "optics in use";
    case ChoiceSource::Sites:
      return "the Sites list";
    case ChoiceSource::Rooms:
      return "the Rooms list";
    case ChoiceSource::Locations:
      return "the Locations list";
    case ChoiceSource::Floors:
      return "the Floors list";
    case ChoiceSource::Manufacturers:
      return "the Manufacturers list";
    case ChoiceSource::Models:
      return "the Models list";
    case ChoiceSource::Types:
      return "the Types list";
    case ChoiceSource::Cpus:
      return "the CPUs list";
    case ChoiceSource::Memory:
      return "the Memory list";
    case ChoiceSource::PortTypes:
      return "the Port Types list";
    case ChoiceSource::Ports:
      return "the device's ports";
    case ChoiceSource::None:
      break;
  }
  return "";
}

void write_table(std::ostream& out, TableId t, const Finding& f) {
  const auto& s = t.schema();
  const auto fields = s.fields;
  out << "## " << s.title << " (`" << t.code() << "`)\n\n";
  out << "| # | Key | Label | Kind | Required | Choices | Help |\n";
  out << "|---|---|---|---|---|---|---|\n";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto& fd = fields[i];
    std::string required;
    if (f.refused[i]) {
      if (f.instead[i].empty()) {
        required = "yes";
      } else {
        required = "unless ";
        for (std::size_t k = 0; k < f.instead[i].size(); ++k) {
          if (k > 0) required += k + 1 == f.instead[i].size() ? " or " : ", ";
          required += fields[f.instead[i][k]].label;
        }
        required += " is given";
      }
    }
    std::string choices;
    for (std::size_t k = 0; k < fd.choices.size(); ++k) {
      if (k > 0) choices += ", ";
      choices += fd.choices[k];
    }
    if (fd.source != ChoiceSource::None) {
      if (!choices.empty()) choices += "; ";
      choices += "offered from ";
      choices += source_name(fd.source);
    }
    out << "| " << i << " | `" << fd.key << "` | " << cell(fd.label) << " | "
        << model::field_kind_name(fd.kind) << " | " << required << " | " << cell(choices) << " | "
        << cell(fd.help) << " |\n";
  }
  bool any = false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!f.refused[i]) continue;
    if (!any) out << "\nWhat the server says when a required field is left empty:\n\n";
    any = true;
    out << "- " << fields[i].label << ": \"" << *f.refused[i] << "\"\n";
  }
  out << "\n";
}

std::optional<std::string> reference(std::string& why) {
  TableSet tables;
  std::vector<std::optional<Finding>> found(16);
  for (TableId t : BUILD_ORDER) {
    auto row = sample_row(tables, t, why);
    if (!row) {
      why = std::string(t.schema().title) + ": " + why;
      return std::nullopt;
    }
    found[t.value] = find_required(tables, t, *row);
    if (!tables.table_of(t).add_row(*row)) {
      why = "cannot store a sample row";
      return std::nullopt;
    }
  }
  std::ostringstream out;
  out << "# Tables and fields\n\n"
         "Written by `tools/tables_doc.cpp` from the field catalogue; do not edit by hand.\n"
         "Fields are listed in their order, which is the order of the values in every "
         "INS and UPD line,\nevery journal entry and every CSV file. A field is required "
         "when the server refuses a row\nthat leaves it empty; a Menu or a Number left "
         "empty may be given a default instead.\n\n";
  for (TableId t : model::TABLE_ORDER) write_table(out, t, *found[t.value]);
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::string why;
  const auto doc = reference(why);
  if (!doc) {
    std::cerr << "tables_doc: " << why << "\n";
    return 1;
  }
  const std::string regenerate =
      "regenerate it with: cmake --build build/plain --target tables_doc && "
      "build/plain/tables_doc docs/tables.md";
  if (argc == 3 && std::string_view(argv[1]) == "--check") {
    std::ifstream in(argv[2], std::ios::binary);
    std::ostringstream have;
    have << in.rdbuf();
    if (!in || have.str() != *doc) {
      std::cerr << argv[2] << " is out of date with the field catalogue; " << regenerate << "\n";
      return 1;
    }
    return 0;
  }
  if (argc == 2) {
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << *doc;
    return out ? 0 : 1;
  }
  if (argc != 1) {
    std::cerr << "usage: tables_doc [FILE | --check FILE]\n";
    return 2;
  }
  std::cout << *doc;
  return 0;
}
