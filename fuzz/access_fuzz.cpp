// The users and roles files of a data folder (NUL between the two): what
// they give holds usable names and roles, and a person listed in users gets
// exactly the roles of the first line naming them.
#include "core/access.h"
#include "fuzz/fuzz.h"

using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in = fuzz::bytes_of(data, size);
  std::size_t nul = in.find('\0');
  std::string_view users = in.substr(0, nul);
  std::string_view roles = nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1);
  const std::string& folder = fuzz::Scratch::folder();
  fuzz::put_file(folder + "/users", users);
  fuzz::put_file(folder + "/roles", roles);

  Result<core::AccessLists> lists = core::load_users_and_roles(folder);
  if (!lists) return 0;
  for (const core::UserEntry& u : lists->users) {
    require(!u.name.empty() && u.name.front() != '#', "a user without a name");
    auto again = core::parse_roles(core::roles_text(u.roles));
    require(again && *again == u.roles, "roles do not come back from their text");
  }
  for (const core::GroupEntry& g : lists->group_rules) {
    require(!g.groups.empty(), "a group rule without groups");
  }
  // Names found in users never need the groups, so no `id` is run.
  if (!lists->group_rules.empty()) return 0;
  for (const core::UserEntry& u : lists->users) {
    const core::UserEntry* first = nullptr;
    for (const core::UserEntry& v : lists->users) {
      if (v.name == u.name) {
        first = &v;
        break;
      }
    }
    Result<core::RoleSet> got = core::resolve_roles(*lists, u.name);
    bool allowed = !first->disabled && first->roles.any();
    require(got.ok() == allowed, "a listed user let in or kept out against the list");
    if (got) require(*got == first->roles, "a listed user got other roles");
  }
  return 0;
}
