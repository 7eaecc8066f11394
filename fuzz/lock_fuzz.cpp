// The lock file's text: what it reads as is clean (no control characters,
// nothing blank at either end, never empty), and the text written for it
// reads back the same.
#include "fuzz/fuzz.h"
#include "lock/lock.h"
#include "text/text.h"

using fuzz::require;

namespace {

void require_clean(const std::optional<std::string>& v) {
  if (!v) return;
  require(!v->empty(), "an empty lock value");
  require(text::trim(*v) == *v, "a lock value with blanks at an end");
  for (char c : *v) {
    auto b = static_cast<unsigned char>(c);
    require(b >= 0x20 && b != 0x7F, "a lock value with a control character");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<lock::LockInfo> info = lock::LockInfo::parse(fuzz::bytes_of(data, size));
  if (!info) return 0;
  require_clean(info->host);
  require_clean(info->boot);
  require_clean(info->pidns);
  require_clean(info->start);
  std::optional<lock::LockInfo> back = lock::LockInfo::parse(info->text());
  require(back && *back == *info, "a lock's text does not read back the same");
  return 0;
}
