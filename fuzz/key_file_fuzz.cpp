// Key files: a key is read exactly when the file holds 64 lower-case hex
// digits, with or without one LF after them.
#include "fuzz/fuzz.h"
#include "server/key_file.h"

using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in = fuzz::bytes_of(data, size);
  const std::string path = fuzz::Scratch::file("session.key");
  fuzz::put_file(path, in);
  Result<std::string> key = server::read_key_file(path, true, ::geteuid());

  std::string_view want = in;
  if (!want.empty() && want.back() == '\n') want.remove_suffix(1);
  bool is_key = want.size() == server::KEY_LENGTH &&
                want.find_first_not_of("0123456789abcdef") == std::string_view::npos;
  require(key.ok() == is_key, is_key ? "a key was refused" : "a file that holds no key was read");
  if (key) require(*key == want, "the key read is not the file's");
  return 0;
}
