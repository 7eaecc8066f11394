/*
 * Checks that store::os_error_text joins the strerror text and the number, for known codes, zero
 * and a number with no error of its own. A second test calls it from eight threads at once and
 * compares with answers taken beforehand on one thread.
 */
#include "store/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(OsErrorText, DescriptionAndNumber) {
  EXPECT_EQ(store::os_error_text(ENOENT), "No such file or directory (os error 2)");
  for (int err : {EACCES, EIO, ECONNRESET, EPIPE, 0, 99999}) {
    SCOPED_TRACE(err);
    EXPECT_EQ(store::os_error_text(err),
              std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")");
  }
}

TEST(OsErrorText, SameFromManyThreadsAtOnce) {
  const std::vector<int> errs = {ENOENT, EACCES, EIO, ECONNRESET, EPIPE, 99999};
  std::vector<std::string> want;
  for (int err : errs) want.push_back(store::os_error_text(err));
  std::vector<std::thread> threads;
  // One counter per thread, so no two threads write the same element and no lock is needed. The
  // counts are read only after the joins.
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 2000; ++round) {
        std::size_t k = static_cast<std::size_t>(round + t) % errs.size();
        if (store::os_error_text(errs[k]) != want[k]) ++wrong[static_cast<std::size_t>(t)];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int w : wrong) EXPECT_EQ(w, 0);
}

}  // namespace
