// What the fuzz targets share: a check that stops the run with its reason,
// splitting the input, and a private scratch folder for readers of files.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// A broken invariant is a finding: libFuzzer keeps the input that led here.
inline void require(bool ok, std::string_view what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

inline std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The parts between separators; one part more than separators.
inline std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

// One folder per process, in memory where the system offers it, removed
// when the run ends normally.
class Scratch {
 public:
  static const std::string& folder() {
    static Scratch s;
    return s.path_;
  }
  static std::string file(std::string_view name) { return folder() + "/" + std::string(name); }

 private:
  Scratch() {
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = base + "/cv_fuzz_XXXXXX";
    require(::mkdtemp(tmpl.data()) != nullptr, "cannot make a scratch folder");
    path_ = tmpl;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string path_;
};

// Replaces the file with exactly these bytes and this mode.
inline void put_file(const std::string& path, std::string_view bytes, unsigned mode = 0600) {
  ::unlink(path.c_str());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    require(static_cast<bool>(out), "cannot write a scratch file");
  }
  require(::chmod(path.c_str(), mode) == 0, "cannot set a scratch file's mode");
}

inline std::string get_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fuzz
