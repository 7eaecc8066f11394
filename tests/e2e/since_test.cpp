// SINCE answers far larger than a socket holds, left unread by their
// clients while others commit: the commits go through, and every answer is
// the journal's own lines as they stood when it was asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/client.h"

namespace e2e {
namespace {

constexpr int READERS = 4;

TEST(Since, AnswersLeftUnreadHoldUpNoCommitAndKeepTheJournalAsItWas) {
  TempFolder dir;
  ServerProcess server;
  auto writer = serve_and_hello(server, dir, "writer");
  ASSERT_TRUE(writer) << server.err();
  const std::string socket = dir.file("corvaned.sock");
  // About 8 MB of journal, with escapes in every line.
  for (int i = 0; i < 40; ++i) {
    auto r = commit(*writer,
                    {{"AUD", "", "note", std::to_string(i) + "\t\\\n" + std::string(200000, 'x')}});
    ASSERT_TRUE(r && (*r)[0] == "OK");
  }

  // Each reader's login comes after the answers asked for before it.
  std::vector<Connection> readers;
  std::vector<std::size_t> asked;
  std::vector<std::string> first_lines;
  for (int i = 0; i < READERS; ++i) {
    auto c = Connection::open(socket);
    ASSERT_TRUE(c);
    auto hello = say_hello(*c, "reader");
    ASSERT_TRUE(hello);
    asked.push_back(std::stoull(hello->seq));
    ASSERT_TRUE(c->send({"SINCE", "0"}));
    // Once its first line is here the answer's entries are fixed; the next
    // reader's login, on another thread, would otherwise race it.
    auto first = c->read_fields();
    ASSERT_TRUE(first && first->size() == 2 && (*first)[0] == "E");
    first_lines.push_back((*first)[1]);
    readers.push_back(std::move(*c));
  }
  for (int i = 0; i < 10; ++i) {
    auto r = commit(*writer, {{"AUD", "", "note", "while the answers wait " + std::to_string(i)}});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (std::vector<std::string>{"OK", std::to_string(asked.back() + i + 1)}));
  }

  auto file = read_file(dir.file("corvane.journal"));
  ASSERT_TRUE(file);
  const std::vector<std::string> lines = file_lines(*file);
  ASSERT_EQ(lines.size(), asked.back() + 10);
  for (int i = 0; i < READERS; ++i) {
    auto a = read_since(readers[i]);
    ASSERT_TRUE(a);
    a->lines.insert(a->lines.begin(), first_lines[i]);
    EXPECT_EQ(a->newest, std::to_string(asked[i]));
    EXPECT_TRUE(a->lines == std::vector<std::string>(lines.begin(), lines.begin() + asked[i]));
  }
  auto rest = since(readers[0], asked.back());
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->lines, std::vector<std::string>(lines.begin() + asked.back(), lines.end()));
}

}  // namespace
}  // namespace e2e
