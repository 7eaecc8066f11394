// A folder of its own under /tmp for one test, removed with all it holds
// when the test ends.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

struct TempFolder {
  std::string path;
  explicit TempFolder(const std::string& name = "cv-test") {
    std::string tmpl = "/tmp/" + name + "-XXXXXX";
    // Going on without the folder would write where the test has no business.
    if (::mkdtemp(tmpl.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

}  // namespace test_support
