// Bulk work cut into parts that run side by side on the machine's cores.
#pragma once

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace store {

// The threads that side-by-side work uses at most: the processors this
// process may run on (its affinity, where the system tells it), at least 1.
inline std::size_t core_count() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
  }
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

// Parts for work of `size` units: each at least `least` units, and a few
// per core, so that a core that is slowed down (by a busy machine or fewer
// cores than reported) holds up little of the rest.
inline std::size_t part_count(std::size_t size, std::size_t least) {
  // Asking for the cores costs system calls; work too small to split, such
  // as one commit's few entries, does not need to know them.
  const std::size_t wanted = size / std::max<std::size_t>(least, 1);
  if (wanted <= 1) return 1;
  return std::min(wanted, 4 * core_count());
}

// Calls part(i) for every i below count, on up to `threads` threads of
// which the caller's is one, and returns once every call has. Parts are
// taken in order as threads come free. Where no thread can be started the
// caller's thread does every part.
template <class Part>
void for_each_part(std::size_t count, std::size_t threads, Part&& part) {
  threads = std::min(count, threads);
  if (threads <= 1) {
    for (std::size_t i = 0; i < count; ++i) part(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) part(i);
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  try {
    while (helpers.size() + 1 < threads) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than hoped: those started and this one share the parts.
  }
  work();
  for (std::thread& t : helpers) t.join();
}

// The same on up to core_count() threads; a single part asks for no count.
template <class Part>
void for_each_part(std::size_t count, Part&& part) {
  for_each_part(count, count <= 1 ? count : core_count(), std::forward<Part>(part));
}

}  // namespace store
