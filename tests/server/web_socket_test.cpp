/*
 * Checks which folders listen_on_web_socket accepts for its socket, the mode the socket gets, and
 * the ready-made answer for a busy server. Refusals are compared by their full text, since each
 * must name the folder that is at fault.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "server/serve.h"
#include "support/temp_folder.h"
#include "web/http.h"

namespace server {
namespace {

using test_support::TempFolder;

TEST(WebSocketFolder, RefusedFolders) {
  TempFolder dir{"cv-websock"};
  ASSERT_EQ(::mkdir((dir.path() + "/open").c_str(), 0700), 0);
  // The umask cuts the mode given to mkdir, so the open mode has to be set separately.
  ASSERT_EQ(::chmod((dir.path() + "/open").c_str(), 0777), 0);
  FILE* f = std::fopen((dir.path() + "/plain").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  struct Case {
    std::string path, message;
  };
  // The folder is what stands before the last slash: for "/none/web.sock" it is "/none". The first
  // two paths have no file name after that slash.
  const std::vector<Case> cases = {
      {"/", "the web socket needs a folder"},
      {dir.path() + "/", "the web socket needs a folder"},
      {dir.path() + "/none/web.sock", dir.path() + "/none: No such file or directory (os error 2)"},
      {dir.path() + "/plain/web.sock", dir.path() + "/plain is not a folder"},
      {dir.path() + "/open/web.sock", dir.path() + "/open can be changed by anyone; the web socket "
                                                   "needs a folder only this account (and nginx's "
                                                   "group) can reach"},
  };
  for (const Case& c : cases) {
    auto r = listen_on_web_socket(c.path);
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error(), c.message);
  }
}

TEST(WebSocketFolder, APrivateFolderGetsASocketOfMode0660) {
  TempFolder dir{"cv-websock"};
  auto r = listen_on_web_socket(dir.path() + "/web.sock");
  ASSERT_TRUE(r.ok()) << r.error();
  struct stat st;
  // lstat looks at the path itself and would not follow a link; the mask leaves only the
  // permission bits to compare.
  ASSERT_EQ(::lstat((dir.path() + "/web.sock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  ::close(*r);
}

TEST(WebSocketFolder, TheBusyAnswerIsAWholeJsonError) {
  // Only the two ends are pinned, so the headers between them may change. The blank line must come
  // right before the JSON body, and nothing may follow it.
  const std::string busy = web_busy_answer();
  EXPECT_TRUE(busy.starts_with("HTTP/1.1 503 Service Unavailable\r\n"));
  EXPECT_TRUE(busy.ends_with("\r\n\r\n{\"error\":\"The server is busy; try again in a moment.\"}"));
}

}  // namespace
}  // namespace server
