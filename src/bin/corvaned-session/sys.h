// The few system calls of the helper, each repeated when a signal interrupts
// it, so that the rest of the program deals only in whole outcomes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace helper::sys {

// "{description} (os error {number})".
std::string os_error(int err);

// Writes every byte; false with errno set when a write fails.
bool write_all(int fd, std::string_view bytes);
// The same on a socket, never raising the broken-pipe signal.
bool send_all(int fd, std::string_view bytes);
// One read or receive: the byte count, 0 at the end, -1 with errno set.
ssize_t read_some(int fd, char* buf, std::size_t size);
ssize_t receive_some(int fd, char* buf, std::size_t size);

void close_fd(int fd);
bool set_cloexec(int fd);

}  // namespace helper::sys
