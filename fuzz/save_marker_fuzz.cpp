// The marker of an interrupted CSV save: a marker that reads as whole
// holds absolute paths, and written again from its pairs reads the same;
// every path comes back from its escaped form, which is plain ASCII.
#include "csv/save_set.h"
#include "fuzz/fuzz.h"

using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in = fuzz::bytes_of(data, size);
  std::string escaped = csv::escape_marker_path(in);
  for (char c : escaped) {
    require(c >= 32 && c <= 126, "an escaped path with a byte outside printable ASCII");
  }
  auto back = csv::unescape_marker_path(escaped);
  require(back && *back == in, "a path does not come back from its escaped form");

  const std::string path = fuzz::Scratch::file("set.saving");
  fuzz::put_file(path, in);
  csv::MarkerRead m = csv::read_marker(path);
  if (m.state != csv::MarkerRead::State::Whole) return 0;
  std::string text = std::string(csv::MARKER_HEADER) + "\n";
  for (const csv::SavePair& p : m.pairs) {
    require(
        !p.temp.empty() && p.temp.front() == '/' && !p.target.empty() && p.target.front() == '/',
        "a marker path that is not absolute");
    text += csv::escape_marker_path(p.temp) + "\t" + csv::escape_marker_path(p.target) + "\n";
  }
  text += std::string(csv::MARKER_END) + "\n";
  fuzz::put_file(path, text);
  csv::MarkerRead again = csv::read_marker(path);
  require(again.state == csv::MarkerRead::State::Whole && again.pairs == m.pairs,
          "a marker written from its pairs reads otherwise");
  return 0;
}
