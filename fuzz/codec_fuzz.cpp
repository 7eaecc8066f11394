// The line codec: any fields come back from their line, and any received
// line decodes to fields whose line decodes to the same fields again.
#include "fuzz/fuzz.h"
#include "text/codec.h"

using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in = fuzz::bytes_of(data, size);

  // The input as fields, NUL between them.
  std::vector<std::string> fields;
  for (std::string_view f : fuzz::split(in, '\0')) {
    fields.emplace_back(f);
    std::string escaped = text::escape_field(f);
    require(escaped.find_first_of("\t\n\r") == std::string::npos,
            "an escaped field holds a TAB, LF or CR");
    auto back = text::unescape_field(escaped);
    require(back && *back == f, "unescape of escape differs");
  }
  std::string line = text::encode_line(fields);
  require(line.find('\n') == line.size() - 1, "an encoded line holds an LF before its end");
  auto decoded = text::decode_line(line);
  require(decoded && *decoded == fields, "decode of encode differs");

  // The input as a received line.
  auto got = text::decode_line(in);
  if (!got) return 0;
  require(!got->empty(), "a decoded line without fields");
  std::string again = text::encode_line(*got);
  auto twice = text::decode_line(again);
  require(twice && *twice == *got, "a decoded line does not come back from its encoding");
  // Accepted forms the writer never makes: LFs at the end beyond one (all
  // dropped), and a raw LF or CR inside a field (the writer escapes them).
  std::string_view body = in;
  while (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  if (body.find_first_of("\n\r") == std::string_view::npos) {
    require(again == std::string(body) + "\n",
            "a line in the writer's form does not come back byte for byte");
  }
  return 0;
}
