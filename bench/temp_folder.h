// The folder a benchmark works in, under /tmp and gone with all it holds
// when the benchmark ends, and the server state of a data folder in it.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "core/state.h"

namespace bench {

class TempFolder {
 public:
  // The benchmark's name goes into the folder's name and before any error
  // printed.
  explicit TempFolder(std::string name) : name_(std::move(name)) {
    std::string tmpl = "/tmp/cv-bench-" + name_ + "-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) {
      std::perror((name_ + ": mkdtemp").c_str());
      return;
    }
    path_ = tmpl;
  }
  ~TempFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // False when the folder could not be made; the reason is printed.
  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

  // This folder opened as a data folder; nothing when it was not made.
  std::optional<core::ServerState> open_state() const {
    if (!ok()) return std::nullopt;
    return open_state(path_);
  }
  // A data folder (this one or one inside it) opened as the server opens
  // it, or nothing once the reason is printed.
  std::optional<core::ServerState> open_state(const std::string& folder) const {
    auto opened = core::open_data_folder(folder, false);
    if (!opened) {
      std::fprintf(stderr, "%s: %s\n", name_.c_str(), opened.error().c_str());
      return std::nullopt;
    }
    return std::move(opened.value());
  }

 private:
  std::string name_;
  std::string path_;
};

}  // namespace bench
