/*
 * Checks which files read_key_file accepts as holding a session key and the exact message for each
 * refusal. Each test writes a file with chosen bytes and mode, or puts something other than a
 * plain file at the path, and passes the account that should own it along with a flag that turns
 * the owner test on. Kind of file, owner, mode and content are each tried apart, and where a file
 * has two faults the order of the tests is pinned as well.
 */
#include "server/key_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "store/sys.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// The sixteen hexadecimal digits four times over, which gives the 64 characters the format asks
// for.
const std::string KEY = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class KeyFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = folder.path();
    path = dir + "/session.key";
  }

  void put(const std::string& p, const std::string& bytes, unsigned mode = 0600) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before its mode changes.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    // Set explicitly because the umask shapes the mode of a new file, and a file that is written
    // again keeps its old one.
    ASSERT_EQ(::chmod(p.c_str(), mode), 0);
  }
  std::string format_error() const {
    return path +
           " must hold one line of 64 lowercase hexadecimal characters (openssl rand -hex 32)";
  }

  test_support::TempFolder folder{"cv_key"};
  std::string dir, path;
};

TEST_F(KeyFile, Content) {
  struct Case {
    std::string name;
    std::string bytes;
    bool accepted;
  };
  std::string upper = KEY;
  // Position 10 holds the digit a, so only the case of one valid digit changes.
  upper[10] = 'A';
  std::string bad_char = KEY;
  // g is the first letter past the hexadecimal digits, placed last so that a check which stops
  // early would miss it.
  bad_char[63] = 'g';
  std::string non_utf8 = KEY;
  non_utf8[0] = '\xff';
  // Only the bare key and the key with a single LF pass. The LF is not counted in the length:
  // dropping the first digit leaves 63 characters and adding a 0 makes 65.
  std::vector<Case> cases = {
      {"with LF", KEY + "\n", true},
      {"without LF", KEY, true},
      {"CR LF", KEY + "\r\n", false},
      {"two LFs", KEY + "\n\n", false},
      {"uppercase", upper, false},
      {"not hexadecimal", bad_char, false},
      {"not UTF-8", non_utf8, false},
      {"63 characters", KEY.substr(1) + "\n", false},
      {"65 characters", KEY + "0\n", false},
      {"leading space", " " + KEY, false},
      {"empty", "", false},
      {"LF only", "\n", false},
      {"10 000 bytes", std::string(10000, 'a'), false},
      {"key, LF and more", KEY + "\n" + KEY + "\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(path, c.bytes);
    // The file was just written by this process, so its effective user is the owner and the owner
    // test passes; only the content decides.
    Result<std::string> r = server::read_key_file(path, true, ::geteuid());
    if (c.accepted) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(*r, KEY);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), format_error());
    }
  }
}

TEST_F(KeyFile, FormatErrorText) {
  EXPECT_EQ(server::key_format_error("/k"),
            "/k must hold one line of 64 lowercase hexadecimal characters (openssl rand -hex 32)");
}

// Any permission for group or others refuses the file, while the owner's bits do not matter: 0700
// has none of the bits in 077 and passes, 0610 has 010 and fails.
TEST_F(KeyFile, Modes) {
  struct Case {
    unsigned mode;
    std::string error;  // empty: accepted
  };
  std::vector<Case> cases = {
      {0600, ""},    {0400, ""},    {0700, ""},    {0640, "640"}, {0604, "604"},
      {0602, "602"}, {0660, "660"}, {0610, "610"}, {0777, "777"}, {0040, "40"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    put(path, KEY + "\n", c.mode);
    Result<std::string> r = server::read_key_file(path, true, ::geteuid());
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << r.error();
    } else {
      ASSERT_FALSE(r.ok());
      // The mode is printed in octal without a leading zero, so 0040 appears as 40.
      EXPECT_EQ(r.error(), path + " can be read or changed by other people (mode " + c.error +
                               "); chmod 600 it");
    }
  }
}

TEST_F(KeyFile, OnlyPlainFiles) {
  put(dir + "/real.key", KEY + "\n");
  // The link leads to a valid key with a fitting mode, so the refusal can only be about the link
  // itself.
  fs::create_symlink(dir + "/real.key", dir + "/link.key");
  fs::create_directory(dir + "/folder");
  // Nobody writes to this pipe, and a plain blocking open for reading would wait for a writer; the
  // case therefore also shows that the call comes back.
  ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string error;
  };
  // The last two differ in cause: a name that is not there gives error 2, and a path that goes on
  // through a plain file gives error 20.
  std::vector<Case> cases = {
      {dir + "/link.key", dir + "/link.key is a symbolic link; the key must be a plain file"},
      {dir + "/folder", dir + "/folder is not a plain file"},
      {dir + "/pipe", dir + "/pipe is not a plain file"},
      {"/dev/null", "/dev/null is not a plain file"},
      {dir + "/missing", dir + "/missing: No such file or directory (os error 2)"},
      {dir + "/real.key/x", dir + "/real.key/x: Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Result<std::string> r = server::read_key_file(c.path, true, ::geteuid());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST_F(KeyFile, OwnerTestOnlyWhenAskedFor) {
  put(path, KEY + "\n");
  uid_t me = ::geteuid();
  // Picks an id that differs from the current user's whether or not the tests run as root.
  uid_t other = me == 0 ? 1234 : 0;
  Result<std::string> r = server::read_key_file(path, true, other);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), path + " belongs to user " + std::to_string(me) +
                           ", not to the account the server runs as (" + std::to_string(other) +
                           "); chown it");
  // The same wrong owner is accepted once the flag is off.
  EXPECT_TRUE(server::read_key_file(path, false, other).ok());
}

TEST_F(KeyFile, FileOfAnotherUser) {
  // Changing a file's owner to another user needs root, so the test is skipped for other accounts.
  if (::geteuid() != 0) GTEST_SKIP() << "needs to give a file away";
  // The file will have a foreign owner and too open a mode at once, so the message tells which of
  // the two is tested first.
  put(path, KEY + "\n", 0644);
  ASSERT_EQ(::chown(path.c_str(), 1234, 1234), 0);
  Result<std::string> r = server::read_key_file(path, true, 0);
  ASSERT_FALSE(r.ok());
  // The owner is tested before the mode.
  EXPECT_EQ(r.error(),
            path + " belongs to user 1234, not to the account the server runs as (0); chown it");
  // Without the owner test the mode still counts.
  r = server::read_key_file(path, false, 0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), path + " can be read or changed by other people (mode 644); chmod 600 it");
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  r = server::read_key_file(path, false, 0);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, KEY);
}

// A look at the file that fails names its cause; a read that fails makes
// the file one that does not hold a key.
TEST_F(KeyFile, FailedCallsNameTheirCause) {
  using store::SysCall;
  put(path, KEY + "\n");
  const std::string cause = path + ": " + store::os_error_text(EIO);
  struct Case {
    SysCall call;
    std::string error;
  };
  // The first three calls fail with the system's own reason, while a failed read gives the same
  // message as wrong content.
  for (const Case& c : {Case{SysCall::lstat, cause}, Case{SysCall::open, cause},
                        Case{SysCall::fstat, cause}, Case{SysCall::read, format_error()}}) {
    SCOPED_TRACE(static_cast<int>(c.call));
    // Only the first call of this kind fails.
    store::SysFaults::fail(c.call, 0, EIO);
    Result<std::string> r = server::read_key_file(path, false, 0);
    // Cleared before the checks, because this fixture has no TearDown and an ASSERT that returns
    // early would leave the fault armed.
    store::SysFaults::clear();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
  // The untouched file reads well afterwards, so the errors above came from the faults and not
  // from the file.
  EXPECT_EQ(*server::read_key_file(path, false, 0), KEY);
}

}  // namespace
