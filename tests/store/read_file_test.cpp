#include "store/read_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "store/sys.h"
#include "support/temp_folder.h"

namespace {

using store::SysCall;
using store::SysFaults;

class ReadFile : public ::testing::Test {
 protected:
  void SetUp() override {
    SysFaults::clear();
    std::ofstream(file, std::ios::binary) << "0123456789";
  }
  void TearDown() override { SysFaults::clear(); }
  test_support::TempFolder dir{"cv-read-file"};
  std::string file = dir.path() + "/f";
};

TEST_F(ReadFile, ReadsUpToOneBytePastTheLimit) {
  struct Case {
    std::size_t limit;
    std::string bytes;
  };
  for (const Case& c : {Case{20, "0123456789"}, Case{10, "0123456789"}, Case{9, "0123456789"},
                        Case{4, "01234"}, Case{0, "0"}}) {
    SCOPED_TRACE(c.limit);
    store::FileBytes f = store::read_file(file, c.limit);
    ASSERT_TRUE(f.ok()) << f.error;
    EXPECT_EQ(f.bytes, c.bytes);
  }
  EXPECT_EQ(store::read_file(file).bytes, "0123456789");
  // An open descriptor is read from where it stands, and stays open.
  store::Fd fd(store::sys_open(file, O_RDONLY));
  ASSERT_EQ(::lseek(fd.get(), 6, SEEK_SET), 6);
  SysFaults::clear();
  EXPECT_EQ(store::read_rest(fd.get(), 100).bytes, "6789");
  EXPECT_EQ(SysFaults::count(SysCall::close), 0);
}

// What fstat says is kept for the caller, or why it could not say; a read
// that fails keeps no bytes.
TEST_F(ReadFile, KeepsTheDescriptorsStatOrWhyNot) {
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  store::FileBytes f = store::read_file(file);
  EXPECT_EQ(f.stat_err, 0);
  EXPECT_EQ(f.st.st_mode & 0777, 0640u);
  EXPECT_EQ(f.st.st_size, 10);

  SysFaults::fail(SysCall::fstat, 0, EIO);
  f = store::read_file(file);
  EXPECT_TRUE(f.ok());
  EXPECT_EQ(f.bytes, "0123456789");
  EXPECT_EQ(f.stat_err, EIO);

  for (SysCall call : {SysCall::open, SysCall::read}) {
    SCOPED_TRACE(static_cast<int>(call));
    SysFaults::clear();
    SysFaults::fail(call, 0, EACCES);
    f = store::read_file(file);
    EXPECT_EQ(f.err, EACCES);
    EXPECT_EQ(f.error, store::os_error_text(EACCES));
    EXPECT_EQ(f.bytes, "");
    // The descriptor is closed on the way out, whatever failed.
    EXPECT_EQ(SysFaults::count(SysCall::close), call == SysCall::open ? 0 : 1);
  }
}

}  // namespace
