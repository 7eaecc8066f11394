// The web change body: any bytes posted to the change address get one of
// the answers the page knows, as a JSON object, and the server keeps taking
// changes (a refused or odd change never breaks the journal or the model).
#include "core/state.h"
#include "fuzz/fuzz.h"
#include "json/json.h"
#include "web/change.h"

using fuzz::require;

namespace {

core::ServerState& state() {
  static core::ServerState st = [] {
    auto s = core::open_data_folder(fuzz::Scratch::folder(), false);
    require(s.ok(), "cannot open the scratch data folder");
    return std::move(s.value());
  }();
  return st;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  core::ServerState& st = state();
  web::HttpResponse r =
      web::handle_change(st, "fuzz", fuzz::bytes_of(data, size), "2026-03-09T07:05:00Z");
  require(r.status == 200 || r.status == 400 || r.status == 409 || r.status == 422,
          "an answer the page does not know");
  Result<json::JsonValue> body = json::parse(std::string(web::response_body(r)));
  require(body.ok() && body->is_object(), "an answer that is not a JSON object");
  require(!st.not_accepting, "the server stopped taking changes");
  return 0;
}
