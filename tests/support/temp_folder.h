// The one temporary folder of the tests and benchmarks: a folder of its own
// under /tmp, mode 0700, removed with all it holds when its owner ends.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace test_support {

class TempFolder {
 public:
  // The folder is /tmp/NAME-XXXXXX: short, so that socket paths in it stay
  // well under the system's limit.
  explicit TempFolder(std::string_view name = "cv-test") {
    std::string tmpl = "/tmp/" + std::string(name) + "-XXXXXX";
    // Going on without the folder would write where the owner has no business.
    if (::mkdtemp(tmpl.data()) == nullptr) {
      std::perror(("mkdtemp " + tmpl).c_str());
      std::abort();
    }
    path_ = tmpl;
    // Where the folder takes the group of /tmp (BSD), hand it our own, which
    // corvaned -G gives to the session socket; only that case depends on it.
    if (::chown(path_.c_str(), static_cast<uid_t>(-1), ::getegid()) != 0) {
    }
  }
  ~TempFolder() {
    std::error_code ec;
    // A test may have left the folder unreadable on purpose.
    ::chmod(path_.c_str(), 0700);
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  // The folder with its symbolic links resolved, as lock messages show it.
  std::string real_path() const {
    std::error_code ec;
    auto p = std::filesystem::canonical(path_, ec);
    return ec ? path_ : p.string();
  }

 private:
  std::string path_;
};

}  // namespace test_support
