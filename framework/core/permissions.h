#pragma once
// The permission authority for framework and plugin commands ("plugin:<module>|<command>"):
// the manifests of the modules, the resolution of a window permission set into a table of grants,
// and the one decision function that the bridge consults for every such call.
// Plain C++: no Qt types, so the decision is tested without a web view.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zorvant::framework {

/**
 * One module's permission definitions. Every command has an implicit "allow-<cmd>" and
 * "deny-<cmd>" (underscores written as hyphens); `defaultSet` lists what "default" stands for:
 * "allow-..." names of this manifest, or full identifiers "<manifest>:default" of others.
 */
struct PermissionManifest {
  std::string name;    // "core:window", "deep-link", ...; "core" holds only its default set
  std::string module;  // the module part of the full command name: "window", "deep-link"; empty for "core"
  std::vector<std::string> commands;
  std::vector<std::string> defaultSet;
};

/** The framework's and the plugins' own manifests (15 of them). */
const std::vector<PermissionManifest>& builtinManifests();

/** Allow and deny entries handed to a granted command; each entry is a JSON object. */
struct CommandScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct CommandGrant {
  bool local = true;                   // false would be a remote address pattern; none exist
  std::vector<std::string> windows;    // exact window labels
  std::optional<std::uint64_t> scope;  // number into PermissionAuthority::scopes
};

/** One entry of a permission set: "<manifest>" with a permission, and optionally a scope of its own. */
struct PermissionEntry {
  std::string manifest;
  std::string permission;
  std::optional<CommandScope> scope;
};

/** What the program declares for a group of windows. */
struct PermissionSet {
  std::vector<std::string> windows;
  std::vector<PermissionEntry> entries;
  std::vector<PermissionEntry> denied;
};

struct PermissionAuthority {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  std::map<std::uint64_t, CommandScope> scopes;  // counted from 1
};

/**
 * Resolves a set against the manifests. Unknown manifests or permissions throw
 * std::invalid_argument: a set that names nothing real is a build fault, not a runtime case.
 */
PermissionAuthority resolvePermissions(const std::vector<PermissionManifest>& manifests, const PermissionSet& set);

struct PermissionDecision {
  bool allowed = false;
  std::vector<const CommandScope*> scopes;  // of the grants that matched; point into the authority
  std::string error;                        // names the command when refused
};

/** Decides a page call of a framework or plugin command by name, window label and page origin. */
PermissionDecision decidePermission(const PermissionAuthority& authority, std::string_view command,
                                    std::string_view windowLabel, std::string_view origin);

/**
 * The shell plugin's rule for running or writing to a program: an allow entry of a handed scope names
 * it with the same sidecar mark, and allows arguments when any are given; a matching deny entry wins.
 */
bool shellProgramAllowed(const std::vector<const CommandScope*>& scopes, std::string_view program, bool sidecar,
                         bool withArgs);

}  // namespace zorvant::framework
