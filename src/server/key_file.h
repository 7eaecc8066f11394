// Key files: one line of 64 lowercase hexadecimal characters in a plain
// file that no one else can read, change or swap. Built by both programs.
#pragma once

#include <sys/types.h>

#include <string>

#include "result.h"

namespace server {

constexpr std::size_t KEY_LENGTH = 64;

// The key, or why the file cannot be trusted to hold one. The owner test is
// asked for by the server; the SSH helper runs as the person and skips it.
Result<std::string> read_key_file(const std::string& path, bool check_owner, uid_t expected_owner);

// The message for a file whose content is not a key.
std::string key_format_error(const std::string& path);

}  // namespace server
