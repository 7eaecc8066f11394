// The bodies of the API answers without query parameters: who is asking,
// the schema, all rows, the newest seq and the consistency checks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/access.h"
#include "core/state.h"
#include "journal/entry.h"
#include "model/schema.h"

namespace web {

// A body and the newest seq it stands for, shared by every answer that sends
// it; empty until the first build. Entries that change no row (logins,
// refusals, the page switch) keep the text: only a seq written in it is put
// right, in place while no answer still holds the text.
class AnswerCache {
 public:
  // Writes the newest seq into a body built at another seq.
  using Restamp = void (*)(std::string& body, std::uint64_t seq);

  // The body as of the newest seq: kept while no entry since the last build
  // changed a row, else built anew. The caller holds the state's mutex and
  // the web mutex.
  std::shared_ptr<const std::string> get(const core::ServerState& st,
                                         std::string (*build)(const core::ServerState&),
                                         Restamp restamp);

  explicit operator bool() const { return text_ != nullptr; }
  // The newest seq the text stands for.
  std::uint64_t seq() const { return seq_; }
  // How many texts were built: a body kept across entries builds none.
  std::uint64_t builds() const { return builds_; }

 private:
  struct Text {
    std::string body;
    // Answers that still hold the body; each gives its count back when it is
    // dropped, on whatever thread sent it.
    std::atomic<std::uint64_t> lent{0};
  };
  std::shared_ptr<Text> text_;
  std::uint64_t seq_ = 0;
  std::uint64_t builds_ = 0;
};

std::string me_json(const std::string& name, const core::RoleSet& roles, const std::string& token);

// The same text on every call: it reads only the static schema.
std::string schema_json();
// The values a new row of the table starts with, one per field.
std::vector<std::string> default_values(model::TableId table);

// Every row of the fourteen data tables with its version, as of the newest
// seq. The builder reads only the state; data_json serves the cached text
// while no entry since its build changed a row, and rebuilds otherwise.
std::string data_body(const core::ServerState& st);
std::shared_ptr<const std::string> data_json(AnswerCache& data_cache, const core::ServerState& st);

// {"last":N} with the newest seq.
std::string last_json(const journal::Journal& journal);

// Every finding of the consistency checks, most severe first; cached as the
// data answer is.
std::string checks_body(const core::ServerState& st);
std::shared_ptr<const std::string> checks_json(AnswerCache& checks_cache,
                                               const core::ServerState& st);

}  // namespace web
