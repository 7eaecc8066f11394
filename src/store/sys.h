// The thin layer over the system calls that files and sockets need, so that
// every one of them is in one place and a test can make it fail.
#pragma once

#include <string>

#include "result.h"

namespace store {

// "{description} (os error {number})".
std::string os_error_text(int err);

// F_FULLFSYNC where the system has it, else fsync; repeated while interrupted.
Status full_sync(int fd);

}  // namespace store
