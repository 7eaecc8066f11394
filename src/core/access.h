// Who may do what: the users and roles files of the data folder, and the
// roles of a person named by them or through Unix groups.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result.h"

namespace core {

struct RoleSet {
  bool viewer = false;
  bool editor = false;
  bool admin = false;
  bool any() const { return viewer || editor || admin; }
  friend bool operator==(const RoleSet&, const RoleSet&) = default;
};

struct UserEntry {
  std::string name;
  RoleSet roles;
  bool disabled = false;
};

struct GroupEntry {
  RoleSet roles;
  std::vector<std::string> groups;
};

struct AccessLists {
  std::vector<UserEntry> users;
  std::vector<GroupEntry> group_rules;
};

Result<RoleSet> parse_roles(std::string_view list);
std::string roles_text(const RoleSet& r);

Result<std::string> read_access_file(const std::string& folder, const std::string& name);
Result<AccessLists> load_users_and_roles(const std::string& folder);
Result<RoleSet> resolve_roles(const AccessLists& lists, const std::string& name);

using RoleLookup = std::pair<std::string, Result<RoleSet>>;
Result<RoleSet> roles_for_name(const std::optional<RoleLookup>& previous,
                               const std::string& folder, const std::string& name);

// The Unix groups of a person through `id -Gn -- NAME`; none when it cannot
// be asked.
std::vector<std::string> unix_groups(const std::string& name);

}  // namespace core
