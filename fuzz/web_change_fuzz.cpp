// The web change body: any bytes posted to the change address get one of
// the answers the page knows, as a JSON object, and the server keeps taking
// changes (a refused or odd change never breaks the journal or the model).
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/state.h"
#include "fuzz/fuzz.h"
#include "json/json.h"
#include "web/change_handler.h"

using fuzz::require;

namespace {

// A model grown by millions of accepted inserts holds ever more memory; a
// fresh folder every so often keeps it small without losing what the inputs
// exercise.
constexpr std::uint64_t kFreshAfter = 2000;

struct Live {
  std::string folder;
  std::unique_ptr<core::ServerState> st;
};

Live& live() {
  static Live l;
  static unsigned generation = 0;
  if (l.st && l.st->newest_seq() < kFreshAfter) return l;
  l.st.reset();
  if (!l.folder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(l.folder, ec);
  }
  l.folder = fuzz::Scratch::folder() + "/" + std::to_string(generation++);
  require(::mkdir(l.folder.c_str(), 0700) == 0, "cannot make a data folder");
  auto s = core::open_data_folder(l.folder, false);
  require(s.ok(), "cannot open the scratch data folder");
  l.st = std::make_unique<core::ServerState>(std::move(s.value()));
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  core::ServerState& st = *live().st;
  web::HttpResponse r =
      web::handle_change(st, "fuzz", fuzz::bytes_of(data, size), "2026-03-09T07:05:00Z");
  require(r.status == 200 || r.status == 400 || r.status == 409 || r.status == 422,
          "an answer the page does not know");
  Result<json::JsonValue> body = json::parse(std::string(web::response_body(r)));
  require(body.ok() && body->is_object(), "an answer that is not a JSON object");
  require(!st.not_accepting, "the server stopped taking changes");
  return 0;
}
