/*
 * Checks which script beside the program a word stands for and when it may be run, by changing
 * owners and modes in a small folder and comparing the plan or the refusal. Nothing is executed:
 * plan_script gives either the path with its arguments or a message. The checks of owner and mode
 * apply only when the caller says it is root, so tests that give files away are skipped for other
 * accounts.
 */
#include "server/setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// The tests make files owned by the account that runs them; those about
// root's checks need that account to be root, which can hand files to
// another user.
class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = folder.path();
    bin = dir + "/bin";
    fs::create_directory(bin);
    ::chmod(bin.c_str(), 0755);
    // Only the path matters; no file is ever made for the program itself.
    program = bin + "/corvaned";
    script = bin + "/corvane-setup";
  }
  // The mode is set after writing because the umask would cut the one the new file gets.
  void make_script(const std::string& path, unsigned mode = 0755) {
    std::ofstream(path) << "echo hi\n";
    ::chmod(path.c_str(), mode);
  }
  // The argument with a space in it would show if the arguments were joined and split again on the
  // way.
  std::variant<server::ScriptRun, std::string> plan(bool root, std::string word = "setup") {
    return server::plan_script(program, word, {"-n", "x y"}, root);
  }
  // A plan that succeeds reads as "(runs)", so a failed comparison prints which of the two came.
  static std::string message(const std::variant<server::ScriptRun, std::string>& p) {
    auto* m = std::get_if<std::string>(&p);
    return m ? *m : "(runs)";
  }
  test_support::TempFolder folder{"cv_setup"};
  std::string dir;
  std::string bin;
  std::string program;
  std::string script;
};

// Words must match exactly, capitals included; anything else has no script name.
TEST_F(Setup, WordsAndScripts) {
  EXPECT_EQ(server::setup_script_name("setup"), "corvane-setup");
  EXPECT_EQ(server::setup_script_name("teardown"), "corvane-teardown");
  EXPECT_FALSE(server::setup_script_name("Setup"));
  EXPECT_FALSE(server::setup_script_name("-d"));
}

TEST_F(Setup, OwnPathUnknownOrScriptMissing) {
  // The failure to find the program's own path is carried into the message, which still names the
  // script that the word stands for.
  auto unknown = server::plan_script(Result<std::string>(fail("No such file (os error 2)")),
                                     "teardown", {}, false);
  EXPECT_EQ(message(unknown),
            "cannot tell where this program is (No such file (os error 2)), so cannot find "
            "corvane-teardown");
  // SetUp makes no script, so the plan fails on the missing file.
  EXPECT_EQ(message(plan(false)), script + " is not there; install it beside corvaned");
}

TEST_F(Setup, NotRootRunsAnyScriptWithTheArgumentsAsGiven) {
  // Writable by everyone and, where the account can do it, owned by someone else: either would be
  // refused for root.
  make_script(script, 0777);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(script.c_str(), 4321, 4321), 0);
  }
  auto p = plan(false);
  auto* run = std::get_if<server::ScriptRun>(&p);
  ASSERT_NE(run, nullptr) << message(p);
  EXPECT_EQ(run->script, script);
  EXPECT_EQ(run->args, (std::vector<std::string>{"-n", "x y"}));
}

TEST_F(Setup, RootChecks) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to others";
  make_script(script);
  auto runs = plan(true);
  ASSERT_TRUE(std::holds_alternative<server::ScriptRun>(runs)) << message(runs);

  ASSERT_EQ(::chown(script.c_str(), 4321, 0), 0);
  EXPECT_EQ(message(plan(true)), "will not run corvane-setup as root: " + script +
                                     " belongs to user 4321, not root; install it as root "
                                     "(chown root " +
                                     script + ")");
  // Gives the script back to root, so that the next refusal can only be about its mode.
  ASSERT_EQ(::chown(script.c_str(), 0, 0), 0);

  ::chmod(script.c_str(), 0775);
  EXPECT_EQ(message(plan(true)), "will not run corvane-setup as root: " + script +
                                     " can be changed by others (mode 775); make it root's "
                                     "alone (chmod go-w " +
                                     script + ")");
  // The folder is looked at first.
  ::chmod(bin.c_str(), 0775);
  // The script still has mode 775, so a message that names the folder shows the order of the
  // checks.
  EXPECT_EQ(message(plan(true)), "will not run corvane-setup as root: " + bin +
                                     " can be changed by others (mode 775); make it root's "
                                     "alone (chmod go-w " +
                                     bin + ")");
}

TEST_F(Setup, RootRunsTheLinkedScriptByTheCanonicalPath) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const std::string real_dir = dir + "/real";
  fs::create_directory(real_dir);
  ::chmod(real_dir.c_str(), 0755);
  const std::string real = real_dir + "/setup.sh";
  make_script(real);
  // The script beside the program is only a link; the file and its folder lie elsewhere, and both
  // places matter to the checks.
  fs::create_symlink(real, script);
  auto p = plan(true);
  auto* run = std::get_if<server::ScriptRun>(&p);
  ASSERT_NE(run, nullptr) << message(p);
  // Not the link: it could be pointed elsewhere after the checks.
  EXPECT_EQ(run->script, fs::canonical(real).string());

  ::chmod(real_dir.c_str(), 0770);
  // The folder with the link is still 0755, so this refusal comes from the folder of the real
  // file. The expected path is canonical because the temporary folder may itself lie behind a
  // link.
  EXPECT_EQ(message(plan(true)),
            "will not run corvane-setup as root: " + fs::canonical(real_dir).string() +
                " can be changed by others (mode 770); make it root's "
                "alone (chmod go-w " +
                fs::canonical(real_dir).string() + ")");
}

// Needs no root, as the lookup fails before any owner is compared.
TEST_F(Setup, CheckRootOwnedOfAMissingPath) {
  Status s = server::check_root_owned(dir + "/none");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), dir + "/none: No such file or directory (os error 2)");
}

}  // namespace
