/*
 * Works out which of the roles viewer, editor and admin a user name holds, from the files "users"
 * and "roles" in one folder. load_users_and_roles gets both texts through read_access_file, which
 * refuses a file that other accounts could change, and parses them line by line. resolve_roles
 * then looks for the name among the users and asks for its Unix groups only if no entry has it.
 * roles_for_name joins these steps and can reuse an earlier answer. The first failure ends the
 * work and is passed up as a message, so a half-read list is never returned.
 */
#include "core/access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "store/command.h"
#include "store/os_error.h"
#include "store/read_file.h"
#include "text/text.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace core {

namespace {

// Splits at runs of Unicode white space.
std::vector<std::string> words_of(std::string_view s) {
  std::vector<std::string> words;
  std::string cur;
  std::size_t i = 0;
  while (i < s.size()) {
    text::unicode::Unit u = text::unicode::decode_at(s, i);
    std::size_t len = u.size;
    // Bytes that do not decode are kept as part of the word instead of splitting it.
    if (!u.bad && text::is_white_space(u.cp)) {
      if (!cur.empty()) words.push_back(std::move(cur));
      // A moved-from string has no guaranteed content, so it is cleared before the next word is
      // collected.
      cur.clear();
    } else {
      cur.append(s.substr(i, len));
    }
    i += len;
  }
  if (!cur.empty()) words.push_back(std::move(cur));
  return words;
}

// Calls f with the line number and words of each line that has content, and stops at the first
// failure f returns.
template <class F>
Status each_line(std::string_view textv, F&& f) {
  std::size_t line_no = 0;
  std::size_t start = 0;
  while (start <= textv.size()) {
    std::size_t lf = textv.find('\n', start);
    std::string_view line =
        textv.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    // Blank lines and comments are counted too, so the number in a message matches the line in the
    // file.
    ++line_no;
    std::string_view t = text::trim(line);
    // A "#" starts a comment only at the front of a line; further on it is a word like any other.
    if (!t.empty() && t.front() != '#') {
      if (auto st = f(line_no, words_of(t)); !st) return st;
    }
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return Status::success();
}

// GNU id reads a name that strtoul takes whole as a user number: digits,
// after optional C white space and a "+" (which forces the number even when
// an account of that name exists), so " 0", "\t0" and "+0" are all root.
bool reads_as_user_number(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  if (i < s.size() && s[i] == '+') ++i;
  std::string_view digits = s.substr(i);
  return !digits.empty() &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Empty items are skipped, so "viewer,,admin" is accepted and "," gives a set without roles. Names
// must match exactly, in lower case.
Result<RoleSet> parse_roles(std::string_view list) {
  RoleSet r;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    std::string_view item = text::trim(list.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (item == "viewer") {
      r.viewer = true;
    } else if (item == "editor") {
      r.editor = true;
    } else if (item == "admin") {
      r.admin = true;
    } else if (!item.empty()) {
      return fail("unknown role '" + std::string(item) + "' (use viewer, editor, admin)");
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return r;
}

// The order is fixed, whatever order was parsed: "admin,viewer" comes back as "viewer,admin".
// parse_roles can read the result again, including the empty text of an empty set.
std::string roles_text(const RoleSet& r) {
  std::string out;
  auto add = [&out](const char* w) {
    if (!out.empty()) out += ',';
    out += w;
  };
  if (r.viewer) add("viewer");
  if (r.editor) add("editor");
  if (r.admin) add("admin");
  return out;
}

Result<std::string> read_access_file(const std::string& folder, const std::string& name) {
  std::string path = folder + "/" + name;
  store::FileBytes file = store::read_file(path);
  if (!file.ok()) {
    // A missing file counts as an empty one, so a setup may have only one of the two files. Any
    // other read error is a failure.
    if (file.err == ENOENT) return std::string();
    return fail(path + ": " + file.error);
  }
  if (!text::unicode::is_valid_utf8(file.bytes)) {
    return fail(path + ": " + "stream did not contain valid UTF-8");
  }
  // The descriptor that was read is the one judged: no second lookup by name.
  if (file.stat_err != 0) return fail(store::os_error_text(file.stat_err));
  const struct stat& st = file.st;
  // The mask 022 picks the write bits of group and others: mode 644 passes, while 664 leaves 020
  // and is refused.
  if (st.st_mode & 022) {
    return fail(path +
                " can be changed by other people; make it writable by its owner only (setup "
                "leaves it root's own, mode 644)");
  }
  // The owner matters even if the mode is strict, because an owner can always change the mode and
  // then the content.
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
    return fail(path +
                " belongs to another account; give it to root or to the account that runs the "
                "server with chown");
  }
  // A member of a local is not moved on return by itself; the explicit move avoids copying the
  // text.
  return std::move(file.bytes);
}

Result<AccessLists> load_users_and_roles(const std::string& folder) {
  auto users = read_access_file(folder, "users");
  if (!users) return users.failure();
  auto roles = read_access_file(folder, "roles");
  if (!roles) return roles.failure();
  AccessLists lists;
  Status st = each_line(*users, [&](std::size_t n, std::vector<std::string> w) -> Status {
    // The third word may only be "disabled"; anything else there fails the whole load instead of
    // being ignored.
    if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && w[2] != "disabled")) {
      return fail("users line " + std::to_string(n) + ": write NAME ROLES [disabled]");
    }
    auto r = parse_roles(w[1]);
    if (!r) return fail("users line " + std::to_string(n) + ": " + r.error());
    lists.users.push_back(UserEntry{std::move(w[0]), *r, w.size() == 3});
    return Status::success();
  });
  if (!st) return st.failure();
  st = each_line(*roles, [&](std::size_t n, std::vector<std::string> w) -> Status {
    if (w.size() < 2) return fail("roles line " + std::to_string(n) + ": write ROLE GROUP...");
    auto r = parse_roles(w[0]);
    if (!r) return fail("roles line " + std::to_string(n) + ": " + r.error());
    // The first word holds the roles and all others are group names; belonging to one of them is
    // enough for the rule to apply.
    lists.group_rules.push_back(GroupEntry{*r, std::vector<std::string>(w.begin() + 1, w.end())});
    return Status::success();
  });
  if (!st) return st.failure();
  return lists;
}

std::vector<std::string> unix_groups(const std::string& name) {
  // These names are turned away before id runs. Given "0", id would answer with the groups of
  // root, and the caller would hand out roles by them.
  if (name.empty() || name.front() == '-' || reads_as_user_number(name)) return {};
  auto res = store::run_command(store::Command{"id", {"-Gn", "--", name}, {}, true});
  // An account that id does not know ends here as well, so a failed lookup means no groups and
  // thus no roles from them.
  if (!res || res->exit_status != 0) return {};
  return words_of(text::lossy_utf8(res->output));
}

Result<RoleSet> resolve_roles(const AccessLists& lists, const std::string& name) {
  for (const auto& u : lists.users) {
    // The first entry with the name decides. If it is disabled or has no role, the answer is a
    // failure and the groups are not tried, so a disabled user cannot get in through a group rule.
    if (u.name != name) continue;
    if (u.disabled) return fail(name + " is disabled");
    if (!u.roles.any()) return fail(name + " has no role");
    return u.roles;
  }
  RoleSet r;
  // Without group rules no groups are needed, and the id command is not started.
  if (!lists.group_rules.empty()) {
    std::vector<std::string> groups = unix_groups(name);
    for (const auto& rule : lists.group_rules) {
      bool hit = std::any_of(rule.groups.begin(), rule.groups.end(), [&](const std::string& g) {
        return std::find(groups.begin(), groups.end(), g) != groups.end();
      });
      if (!hit) continue;
      // Roles add up over all matching rules: one rule giving viewer and another giving editor
      // yield both.
      r.viewer |= rule.roles.viewer;
      r.editor |= rule.roles.editor;
      r.admin |= rule.roles.admin;
    }
  }
  if (!r.any()) return fail(name + " is not a registered user");
  return r;
}

Result<RoleSet> roles_for_name(const std::optional<RoleLookup>& previous, const std::string& folder,
                               const std::string& name) {
  // An earlier answer for the same name is returned without reading the files, so later edits to
  // them do not show in it. To have them read again, a caller passes no previous answer.
  if (previous && previous->first == name) return previous->second;
  auto lists = load_users_and_roles(folder);
  if (!lists) return lists.failure();
  return resolve_roles(*lists, name);
}

}  // namespace core
