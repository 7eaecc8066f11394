/*
 * Checks how the users and roles files of a folder turn a name into roles, and which error text
 * each bad file or failed call gives. The fixture keeps two temporary folders: one holds the files
 * under test, the other a small script that answers in place of `id` and logs its arguments. Each
 * lookup loads both files again and then resolves the name, so a test can rewrite a file between
 * two lookups. The log then shows whether, and with which arguments, the groups were asked for.
 */
#include "core/access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "store/sys.h"
#include "support/temp_folder.h"

namespace core {
namespace {

struct TempFolder : test_support::TempFolder {
  TempFolder() : test_support::TempFolder("cv-access") {}
  // The unnamed stream is destroyed at the end of its statement, so the body is on file before the
  // mode is set. The chmod gives exactly the mode asked for, whatever the umask took away at
  // creation.
  void write(const std::string& name, const std::string& body, mode_t mode = 0644) const {
    std::ofstream(file(name), std::ios::binary) << body;
    ::chmod(file(name).c_str(), mode);
  }
};

// A file that does not exist reads as an empty string, so an empty call log means the script never
// ran.
std::string slurp(const std::string& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A stand-in `id` first on PATH: it records its arguments and gives the
// groups "wheel staff" for alice and "ops" for bob.
class FakeId : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script is run as `id -Gn -- NAME`, which makes the name its third argument. Any other
    // name than the two it knows is logged too and then fails with status 1.
    bin.write("id",
              "#!/bin/sh\n"
              "echo \"$@\" >> " +
                  bin.path() +
                  "/calls\n"
                  "case \"$3\" in alice) echo 'wheel staff';; bob) echo ops;; *) exit 1;; esac\n",
              0755);
    // Copied into a string before setenv, which may invalidate the pointer that getenv returned.
    old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.path() + ":" + old_path).c_str(), 1);
  }
  void TearDown() override {
    // The faults outlive the test object, so a test that stops at a failed assert would otherwise
    // leave them armed for the next one.
    store::SysFaults::clear();
    ::setenv("PATH", old_path.c_str(), 1);
  }
  std::string calls() const { return slurp(bin.path() + "/calls"); }

  Result<RoleSet> roles(const std::string& name) {
    auto lists = load_users_and_roles(dir.path());
    if (!lists) return lists.failure();
    return resolve_roles(*lists, name);
  }

  TempFolder bin;
  TempFolder dir;
  std::string old_path;
};

TEST(Roles, ParseAndText) {
  // The text follows a fixed order, not the order written; spaces, empty pieces and repeats drop
  // out. A lone comma therefore parses well and gives no roles.
  EXPECT_EQ(roles_text(*parse_roles("admin, viewer,,viewer")), "viewer,admin");
  EXPECT_EQ(roles_text(*parse_roles(",")), "");
  EXPECT_EQ(roles_text(RoleSet{true, true, true}), "viewer,editor,admin");
  auto bad = parse_roles("Viewer");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "unknown role 'Viewer' (use viewer, editor, admin)");
}

TEST_F(FakeId, NoFilesMeansNobodyIsRegistered) {
  // Missing files load as empty lists, so the refusal is about the name and not about a file.
  auto r = roles("carol");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "carol is not a registered user");
}

TEST_F(FakeId, UsersFileDecidesBeforeGroups) {
  // By her group wheel alice would be an admin, but her line in the users file settles it first.
  // The lone comma gives u3 an entry without roles, which is a different error from having no
  // entry.
  dir.write("users", "# people\n\nu1 viewer,editor\nalice editor disabled\nu3 ,\n");
  dir.write("roles", "admin wheel\n");
  EXPECT_EQ(roles_text(*roles("u1")), "viewer,editor");
  EXPECT_EQ(roles("alice").error(), "alice is disabled");
  EXPECT_EQ(roles("u3").error(), "u3 has no role");
  EXPECT_EQ(calls(), "");
}

TEST_F(FakeId, GroupRulesAddUp) {
  // Matching lines are added together: alice is in wheel and staff and gets both roles, bob is
  // only in ops and gets viewer. The first line ends in CR LF, which must still parse.
  dir.write("roles", "admin wheel staff\r\nviewer ops staff\n");
  EXPECT_EQ(roles_text(*roles("alice")), "viewer,admin");
  EXPECT_EQ(roles_text(*roles("bob")), "viewer");
  EXPECT_EQ(roles("carol").error(), "carol is not a registered user");
  // The `--` keeps a name from being read as an option of id.
  EXPECT_EQ(calls(), "-Gn -- alice\n-Gn -- bob\n-Gn -- carol\n");
}

TEST_F(FakeId, NamesIdIsNeverAskedAbout) {
  dir.write("roles", "admin root wheel\n");
  // A name that id would read as a user number: "+0", " 0" and "\t0" are
  // root as much as "0" is.
  for (std::string name : {"-rf", "0", "1000", "+0", "+00", " 0", "\t+0", "\n7"}) {
    EXPECT_EQ(roles(name).error(), name + " is not a registered user");
  }
  // The script knows none of these names and would fail for them, so the refusals above would look
  // the same had it been asked. Only the empty log proves that it was not.
  EXPECT_EQ(calls(), "");
  // Names that merely hold digits are still asked about.
  for (std::string name : {"0a", "a0", "+", "0 "}) {
    (void)roles(name);
  }
  // The last entry keeps its trailing space: the name is handed on unchanged.
  EXPECT_EQ(calls(), "-Gn -- 0a\n-Gn -- a0\n-Gn -- +\n-Gn -- 0 \n");
}

TEST_F(FakeId, FileProblems) {
  struct Case {
    std::string users, roles;
    mode_t mode;
    std::string message;
  };
  std::vector<Case> cases = {
      {"a viewer editor admin\n", "", 0644, "users line 1: write NAME ROLES [disabled]"},
      {"#c\n\na viewer off\n", "", 0644, "users line 3: write NAME ROLES [disabled]"},
      {"a\n", "", 0644, "users line 1: write NAME ROLES [disabled]"},
      {"a Viewer\n", "", 0644, "users line 1: unknown role 'Viewer' (use viewer, editor, admin)"},
      {"", "admin\n", 0644, "roles line 1: write ROLE GROUP..."},
      {"", "\nboss wheel\n", 0644, "roles line 2: unknown role 'boss' (use viewer, editor, admin)"},
      {"a viewer x y\n", "boss wheel\n", 0644, "users line 1: write NAME ROLES [disabled]"},
      {"a viewer\n", "", 0664,
       dir.path() + "/users can be changed by other people; make it writable by its owner only "
                    "(setup leaves it root's own, mode 644)"},
  };
  for (const auto& c : cases) {
    dir.write("users", c.users, c.mode);
    dir.write("roles", c.roles);
    auto r = load_users_and_roles(dir.path());
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.error(), c.message);
  }
}

// The path and the cause; the cause alone when the file that was read
// cannot be looked at.
TEST_F(FakeId, FailedCallsOnTheFilesNameTheirCause) {
  using store::SysCall;
  dir.write("users", "a viewer\n");
  dir.write("roles", "admin wheel\n");
  const std::string cause = store::os_error_text(EACCES);
  struct Case {
    SysCall call;
    int skip;
    std::string message;
  };
  // `skip` lets that many calls of the kind succeed first. The users file is opened before the
  // roles file, so an open failing after one success names the roles file.
  const std::vector<Case> cases = {
      {SysCall::open, 0, dir.path() + "/users: " + cause},
      {SysCall::read, 0, dir.path() + "/users: " + cause},
      {SysCall::fstat, 0, cause},
      {SysCall::open, 1, dir.path() + "/roles: " + cause},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    store::SysFaults::fail(c.call, c.skip, EACCES);
    auto r = load_users_and_roles(dir.path());
    store::SysFaults::clear();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.message);
  }
}

TEST_F(FakeId, AnIdThatCannotBeStartedGivesNoGroups) {
  dir.write("roles", "admin wheel\n");
  store::SysFaults::fail_always(store::SysCall::spawn, EAGAIN);
  EXPECT_EQ(roles("alice").error(), "alice is not a registered user");
  store::SysFaults::clear();
  EXPECT_EQ(calls(), "");
  // The same name resolves once the script can be started, so the earlier failure was not
  // remembered.
  EXPECT_EQ(roles_text(*roles("alice")), "admin");
}

TEST_F(FakeId, AFileOfAnotherAccountIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  dir.write("users", "a viewer\n");
  ASSERT_EQ(::chown((dir.path() + "/users").c_str(), 65534, 65534), 0);
  auto r = load_users_and_roles(dir.path());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), dir.path() +
                           "/users belongs to another account; give it to root or to the account "
                           "that runs the server with chown");
}

TEST_F(FakeId, RolesForNameReusesAResultForTheSameName) {
  dir.write("users", "a viewer\n");
  // The users file has no line for b, so "b is disabled" can only come from the earlier result.
  // For the name a that result does not count and the folder is read.
  std::optional<RoleLookup> prev = RoleLookup{"b", Result<RoleSet>(fail("b is disabled"))};
  EXPECT_EQ(roles_for_name(prev, dir.path(), "b").error(), "b is disabled");
  EXPECT_EQ(roles_text(*roles_for_name(prev, dir.path(), "a")), "viewer");
}

}  // namespace
}  // namespace core
