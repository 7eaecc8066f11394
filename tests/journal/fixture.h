// Small helpers for journal tests: entries, sealed lines, temp folders.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "journal/crc32.h"
#include "journal/entry.h"
#include "store/sys.h"
#include "support/temp_folder.h"

namespace journal_test {

// The defaults make a committed entry that is a whole transaction by itself. The time and the two
// texts after it are the same for every entry, so they never cause a difference between two of
// them.
inline journal::JournalEntry entry(journal::JournalOp op, std::string_view table, std::uint64_t row,
                                   std::uint64_t ver, const std::vector<std::string>& values,
                                   std::uint64_t seq = 1, std::uint64_t txn = 1, bool commit = true,
                                   std::string_view key = "k") {
  journal::JournalEntry e;
  e.seq = seq;
  e.txn = txn;
  e.row = row;
  e.ver = ver;
  e.op = op;
  e.commit = commit;
  e.has_rows = true;
  e.set_texts("2025-03-09T12:34:56Z", "ann", "tui", table, key, values);
  return e;
}

// A line body with its checksum suffix.
inline std::string sealed(const std::string& body) {
  // Eight lower-case digits with leading zeros are the form the reader accepts; the buffer also
  // has room for the closing zero byte.
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", journal::crc32(body));
  return body + "\t#" + hex;
}

// A file that cannot be opened also gives an empty string, so tests that care check separately
// that it exists.
inline std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spit(const std::string& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline unsigned mode_of(const std::string& p) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// The faults are static and outlive a test, so they are cleared both before and after each one.
// SetUp only names the journal and does not create it.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    store::SysFaults::clear();
    dir = folder.path();
    path = dir + "/corvane.journal";
  }
  void TearDown() override { store::SysFaults::clear(); }
  // Files in the folder other than the journal.
  std::vector<std::string> others() const {
    std::vector<std::string> v;
    for (const auto& d : std::filesystem::directory_iterator(dir)) {
      std::string n = d.path().filename().string();
      if (n != "corvane.journal") v.push_back(n);
    }
    // A directory is listed in no fixed order, and tests compare this list as a whole.
    std::sort(v.begin(), v.end());
    return v;
  }
  test_support::TempFolder folder{"cv_journal"};
  std::string dir;
  std::string path;
};

}  // namespace journal_test
