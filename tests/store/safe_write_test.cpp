/*
 * Checks how a file is written durably in place: following links to the real target, naming a
 * temporary sibling, creating the file with its mode, and syncing it and its folder. The tests
 * work on real files in a temporary folder and plan faults for single system calls, then check the
 * error text and what is left on disk. The fault plan and its call counts are shared by the
 * process, so the fixture clears them around its tests.
 */
#include "store/safe_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "store/sys.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class SafeWrite : public ::testing::Test {
 protected:
  // Also sets the call counts back to zero, which the tests that expect exactly one sync rely on.
  void SetUp() override {
    store::SysFaults::clear();
    dir = folder.path();
  }
  void TearDown() override { store::SysFaults::clear(); }
  std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  unsigned mode_of(const std::string& p) {
    struct stat st;
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    // Keeps the permission bits and drops the file type, so the result compares directly with a
    // mode such as 0640.
    return st.st_mode & 0777;
  }
  test_support::TempFolder folder{"cv_store"};
  std::string dir;
};

// Link l1 points to the target and each later one to the link before it, so starting at l39 takes
// 39 steps and l40 takes one too many. The targets are bare names, so the full path in the result
// shows that they are resolved against the link's folder.
TEST_F(SafeWrite, FollowsAChainOf39Links) {
  std::string target = dir + "/target";
  std::ofstream(target) << "x";
  std::string prev = "target";
  for (int i = 1; i <= 39; ++i) {
    std::string name = "l" + std::to_string(i);
    fs::create_symlink(prev, dir + "/" + name);
    prev = name;
  }
  auto r = store::follow_symlinks(dir + "/l39");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, target);

  fs::create_symlink("l39", dir + "/l40");
  auto r40 = store::follow_symlinks(dir + "/l40");
  ASSERT_FALSE(r40.ok());
  EXPECT_EQ(r40.error(), "too many levels of symbolic links");
}

// The first link is absolute and replaces the path; the second is relative and is joined to the
// folder of the link that holds it, dir/sub. The ".." stays in the result as written.
TEST_F(SafeWrite, AbsoluteAndRelativeTargets) {
  fs::create_directory(dir + "/sub");
  fs::create_symlink(dir + "/sub/rel", dir + "/abs");
  fs::create_symlink("../final", dir + "/sub/rel");
  auto r = store::follow_symlinks(dir + "/abs");
  ASSERT_TRUE(r.ok());
  // The dangling end cannot be looked at, so it is given as reached.
  EXPECT_EQ(*r, dir + "/sub/../final");
}

// A path that does not exist is no error here, unlike a link that exists but cannot be read.
TEST_F(SafeWrite, MissingPathComesBackUnchanged) {
  auto r = store::follow_symlinks(dir + "/nothing/here");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, dir + "/nothing/here");
}

TEST_F(SafeWrite, UnreadableLinkIsTheError) {
  fs::create_symlink("t", dir + "/l");
  store::SysFaults::fail(store::SysCall::readlink, 0, EIO);
  auto r = store::follow_symlinks(dir + "/l");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), store::os_error_text(EIO));
}

// With process id 4242, "export.csv" becomes "export.csv.4242.tmp" in the same folder. A path with
// nothing after its last slash, or an empty one, takes "data" as the name.
TEST(TempPath, NamesTheSibling) {
  std::string pid = std::to_string(::getpid());
  struct Case {
    std::string path, want;
  };
  std::vector<Case> cases = {
      {"export.csv", "export.csv." + pid + ".tmp"},
      {"/a/b/export.csv", "/a/b/export.csv." + pid + ".tmp"},
      {"/a/b/", "/a/b/data." + pid + ".tmp"},
      {"", "data." + pid + ".tmp"},
      {"/", "/data." + pid + ".tmp"},
  };
  for (const Case& c : cases) EXPECT_EQ(store::temp_path(c.path), c.want) << c.path;
}

// A bare name lies in ".", and a file directly under the root gives "/" and not an empty string.
TEST(FolderOf, Cases) {
  EXPECT_EQ(store::folder_of("a"), ".");
  EXPECT_EQ(store::folder_of("/a"), "/");
  EXPECT_EQ(store::folder_of("x/y/a"), "x/y");
}

TEST_F(SafeWrite, WritesNewFileWithMode) {
  std::string p = dir + "/f";
  ASSERT_TRUE(store::write_new_file(p, "hello\n", 0640).ok());
  EXPECT_EQ(slurp(p), "hello\n");
  EXPECT_EQ(mode_of(p), 0640u);
  EXPECT_EQ(store::SysFaults::count(store::SysCall::sync), 1);
}

// The leftover is longer than the new content, so old bytes left at the end would show; the mode
// has to be the requested one too, not the old file's.
TEST_F(SafeWrite, ReplacesALeftoverTemporaryFile) {
  std::string p = store::temp_path(dir + "/export.csv");
  std::ofstream(p) << "old leftover content";
  ASSERT_TRUE(store::write_new_file(p, "new", 0600).ok());
  EXPECT_EQ(slurp(p), "new");
  EXPECT_EQ(mode_of(p), 0600u);
}

// A half write passes "som" and then fails, so a partly filled file exists at that point; it must
// be removed just like one whose sync or chmod fails.
TEST_F(SafeWrite, FailuresRemoveTheFile) {
  struct Case {
    const char* name;
    store::SysCall call;
    std::size_t partial;
  };
  std::vector<Case> cases = {
      {"sync", store::SysCall::sync, 0},
      {"write", store::SysCall::write, 0},
      {"half write", store::SysCall::write, 3},
      {"chmod", store::SysCall::fchmod, 0},
  };
  for (const Case& c : cases) {
    store::SysFaults::clear();
    std::string p = dir + "/f";
    store::SysFaults::fail(c.call, 0, EIO, c.partial);
    Status s = store::write_new_file(p, "some bytes", 0600);
    ASSERT_FALSE(s.ok()) << c.name;
    EXPECT_EQ(s.error(), store::os_error_text(EIO)) << c.name;
    EXPECT_FALSE(fs::exists(p)) << c.name;
  }
}

// The new file can be created only once the old one is gone. When its removal fails, the old
// content must be left untouched.
TEST_F(SafeWrite, FailedRemovalOfTheOldFileIsTheError) {
  std::string p = dir + "/f";
  std::ofstream(p) << "old";
  store::SysFaults::fail(store::SysCall::unlink, 0, EACCES);
  Status s = store::write_new_file(p, "new", 0600);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), store::os_error_text(EACCES));
  EXPECT_EQ(slurp(p), "old");
}

TEST_F(SafeWrite, SecondCreateFailureIsTheError) {
  std::string p = dir + "/f";
  std::ofstream(p) << "old";
  // The skip of 1 lets the first open go ahead; the existing file stops that one, and the fault
  // then meets the second open, after the removal.
  store::SysFaults::fail(store::SysCall::open, 1, ENOSPC);
  Status s = store::write_new_file(p, "new", 0600);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), store::os_error_text(ENOSPC));
}

TEST_F(SafeWrite, SyncPathOfNoFolderSyncsTheCurrentOne) {
  store::sync_path("");
  // The count shows that a folder was opened and synced, which an open of the empty path itself
  // would not allow.
  EXPECT_EQ(store::SysFaults::count(store::SysCall::sync), 1);
  EXPECT_TRUE(store::sync_folder("").ok());
}

TEST_F(SafeWrite, SyncPathReportsNothingButSyncFolderDoes) {
  // Has to last, because both functions sync: a single fault would be used up by sync_path and
  // sync_folder would succeed.
  store::SysFaults::fail_always(store::SysCall::sync, EIO);
  store::sync_path(dir);  // must not report
  Status s = store::sync_folder(dir);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), store::os_error_text(EIO));
  store::sync_path(dir + "/missing");
  EXPECT_FALSE(store::sync_folder(dir + "/missing").ok());
}

}  // namespace
