/*
 * Turns permission names into a lookup table of grants and answers calls from it. The manifests
 * translate between permission names and commands; resolvePermissions expands each entry of a set
 * through collect into full names such as "plugin:window|title" and files a grant under each.
 * decidePermission then looks a command up by that full name, denied table first, and hands back
 * the scopes of the grants that matched. shellProgramAllowed takes such scopes and settles whether
 * one particular program may be used.
 */
#include "framework/core/permissions.h"

#include <algorithm>
#include <stdexcept>

#include "framework/core/app_origin.h"

namespace zorvant::framework {

namespace {

// Turns command names into permission names: "get_all_windows" becomes "allow-get-all-windows".
// commandOfPermission reverses this, so the two must change together.
std::vector<std::string> allowAll(const std::vector<std::string>& commands) {
  std::vector<std::string> out;
  out.reserve(commands.size());
  for (std::string cmd : commands) {
    std::replace(cmd.begin(), cmd.end(), '_', '-');
    out.push_back("allow-" + cmd);
  }
  return out;
}

// Builds a manifest whose default set covers `defaults` alone, while `commands` holds both lists.
// For shell, "default" stands for allow-open, and execute, stdin_write, kill and spawn are known
// commands that an entry has to name one by one.
PermissionManifest manifest(std::string name, std::string module, std::vector<std::string> defaults,
                            std::vector<std::string> others) {
  PermissionManifest m;
  m.name = std::move(name);
  m.module = std::move(module);
  // This has to come before the next statement, which moves `defaults` away.
  m.defaultSet = allowAll(defaults);
  m.commands = std::move(defaults);
  m.commands.insert(m.commands.end(), others.begin(), others.end());
  return m;
}

std::vector<PermissionManifest> makeManifests() {
  std::vector<PermissionManifest> all;
  // core is put together by hand because its default set points at other manifests instead of
  // commands of its own. With no commands, "default" is the one permission that resolves for it.
  PermissionManifest core;
  core.name = "core";
  core.defaultSet = {"core:path:default",      "core:event:default", "core:window:default",
                     "core:webview:default",   "core:app:default",   "core:image:default",
                     "core:resources:default", "core:menu:default",  "core:tray:default"};
  all.push_back(core);
  all.push_back(manifest("core:app", "app",
                         {"version", "name", "framework_version", "identifier", "bundle_type", "register_listener",
                          "remove_listener", "supports_multiple_windows"},
                         {"app_hide", "app_show", "default_window_icon", "set_app_theme", "set_dock_visibility",
                          "fetch_data_store_identifiers", "remove_data_store"}));
  all.push_back(manifest("core:event", "event", {"listen", "unlisten", "emit", "emit_to"}, {}));
  all.push_back(manifest("core:image", "image", {"new", "from_bytes", "from_path", "rgba", "size"}, {}));
  // With the second list empty, the default set grants every command of the module; a command
  // added to the first list is therefore granted to each window that holds the default.
  all.push_back(manifest("core:menu", "menu",
                         {"new",
                          "append",
                          "prepend",
                          "insert",
                          "remove",
                          "remove_at",
                          "items",
                          "get",
                          "popup",
                          "create_default",
                          "set_as_app_menu",
                          "set_as_window_menu",
                          "text",
                          "set_text",
                          "is_enabled",
                          "set_enabled",
                          "set_accelerator",
                          "set_as_windows_menu_for_nsapp",
                          "set_as_help_menu_for_nsapp",
                          "is_checked",
                          "set_checked",
                          "set_icon"},
                         {}));
  all.push_back(manifest(
      "core:path", "path",
      {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}, {}));
  all.push_back(manifest("core:resources", "resources", {"close"}, {}));
  all.push_back(manifest(
      "core:tray", "tray",
      {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
       "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"},
      {}));
  all.push_back(manifest(
      "core:webview", "webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"},
      {"create_webview_window", "create_webview", "set_webview_size", "set_webview_position", "set_webview_focus",
       "set_webview_zoom", "webview_show", "webview_hide", "webview_close", "reparent", "clear_all_browsing_data",
       "set_webview_background_color", "set_webview_auto_resize"}));
  // The default covers reading window state plus internal_toggle_maximize. Commands in the second
  // list, such as set_title or close, need an allow entry of their own.
  all.push_back(manifest("core:window", "window", {"get_all_windows",    "scale_factor",
                                                   "inner_position",     "outer_position",
                                                   "inner_size",         "outer_size",
                                                   "is_fullscreen",      "is_minimized",
                                                   "is_maximized",       "is_focused",
                                                   "is_decorated",       "is_resizable",
                                                   "is_maximizable",     "is_minimizable",
                                                   "is_closable",        "is_visible",
                                                   "is_enabled",         "title",
                                                   "current_monitor",    "primary_monitor",
                                                   "monitor_from_point", "available_monitors",
                                                   "cursor_position",    "theme",
                                                   "is_always_on_top",   "activity_name",
                                                   "scene_identifier",   "internal_toggle_maximize"},
                         {"show",
                          "set_focus",
                          "center",
                          "close",
                          "set_always_on_top",
                          "hide",
                          "minimize",
                          "maximize",
                          "unmaximize",
                          "unminimize",
                          "toggle_maximize",
                          "set_size",
                          "set_position",
                          "set_title",
                          "set_icon",
                          "start_dragging",
                          "create",
                          "destroy",
                          "set_fullscreen",
                          "set_min_size",
                          "set_max_size",
                          "set_decorations",
                          "set_resizable"}));
  all.push_back(manifest("deep-link", "deep-link", {"get_current"}, {"register", "unregister", "is_registered"}));
  all.push_back(
      manifest("notification", "notification",
               {"is_permission_granted", "request_permission", "notify", "register_action_types", "register_listener",
                "cancel", "get_pending", "remove_active", "get_active", "check_permissions", "show", "batch",
                "list_channels", "delete_channel", "create_channel", "permission_state"},
               {}));
  all.push_back(manifest("process", "process", {"exit", "restart"}, {}));
  all.push_back(manifest("updater", "updater", {"check", "download", "install", "download_and_install"}, {}));
  // The shell plugin's default grants `open`; the program does not take it.
  all.push_back(manifest("shell", "shell", {"open"}, {"execute", "stdin_write", "kill", "spawn"}));
  return all;
}

// Compares the whole name, prefix included: "window" does not find "core:window". The pointer
// leads into the given vector and holds only as long as that vector is left unchanged.
const PermissionManifest* findManifest(const std::vector<PermissionManifest>& manifests, std::string_view name) {
  for (const auto& m : manifests)
    if (m.name == name) return &m;
  return nullptr;
}

// Returns the command behind an "allow-" permission, or an empty string when the prefix is missing
// or the manifest has no such command. collect turns the empty result into an exception, so a
// misspelt permission stops the resolution.
std::string commandOfPermission(const PermissionManifest& m, std::string_view permission) {
  if (permission.substr(0, 6) != "allow-") return {};
  std::string cmd(permission.substr(6));
  // Each hyphen becomes an underscore, so command names in the manifests must be written with
  // underscores; one containing a hyphen would not be found below.
  std::replace(cmd.begin(), cmd.end(), '-', '_');
  if (std::find(m.commands.begin(), m.commands.end(), cmd) == m.commands.end()) return {};
  return cmd;
}

// Collects the full command names that a permission stands for, following default sets down.
void collect(const std::vector<PermissionManifest>& manifests, std::string_view manifestName,
             std::string_view permission, std::vector<std::string>& out, int depth = 0) {
  // Ends the recursion if default sets refer to each other in a circle. The built-in sets stay far
  // below the limit: core's default is depth 0, core:window's default 1, and its allow entries 2.
  if (depth > 8) throw std::invalid_argument("permission sets nest too deeply");
  const PermissionManifest* m = findManifest(manifests, manifestName);
  if (!m) throw std::invalid_argument("unknown permission manifest " + std::string(manifestName));
  if (permission == "default") {
    for (const auto& item : m->defaultSet) {
      // The last colon separates manifest from permission, because manifest names contain colons
      // too: "core:window:default" splits into "core:window" and "default". An item without a
      // colon, such as "allow-title", belongs to the current manifest.
      const auto colon = item.rfind(':');
      if (colon != std::string::npos)
        collect(manifests, std::string_view(item).substr(0, colon), std::string_view(item).substr(colon + 1), out,
                depth + 1);
      else collect(manifests, m->name, item, out, depth + 1);
    }
    return;
  }
  const std::string cmd = commandOfPermission(*m, permission);
  if (cmd.empty())
    throw std::invalid_argument("unknown permission " + std::string(manifestName) + ":" + std::string(permission));
  // The module goes into the full name, not the manifest name: "allow-title" of core:window yields
  // "plugin:window|title". Duplicates are kept and lead to several grants for one command.
  out.push_back("plugin:" + m->module + "|" + cmd);
}

// Labels are compared exactly, with no wildcards, and a grant with an empty window list matches no
// window.
bool grantMatches(const CommandGrant& grant, std::string_view windowLabel, bool localPage) {
  if (grant.local != localPage) return false;
  return std::find(grant.windows.begin(), grant.windows.end(), windowLabel) != grant.windows.end();
}

}  // namespace

const std::vector<PermissionManifest>& builtinManifests() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const std::vector<PermissionManifest> manifests = makeManifests();
  return manifests;
}

PermissionAuthority resolvePermissions(const std::vector<PermissionManifest>& manifests, const PermissionSet& set) {
  PermissionAuthority authority;
  // Fills either table the same way. An unknown name makes collect throw before anything is
  // returned, so a caller never gets a half-filled authority.
  auto add = [&](const std::vector<PermissionEntry>& entries, auto& table) {
    for (const auto& entry : entries) {
      std::vector<std::string> commands;
      collect(manifests, entry.manifest, entry.permission, commands);
      std::optional<std::uint64_t> scopeId;
      if (entry.scope) {
        // Scopes are never removed here, so size plus one is a fresh number: the first is 1, the
        // next 2. Both tables draw from this one numbering.
        scopeId = authority.scopes.size() + 1;
        authority.scopes.emplace(*scopeId, *entry.scope);
      }
      // All commands of one entry share its scope number. A command reached through two entries
      // gets two grants, each with its own windows and scope. Every grant is marked local, so none
      // of them can match a page outside the app origin.
      for (const auto& name : commands) table[name].push_back(CommandGrant{true, set.windows, scopeId});
    }
  };
  add(set.entries, authority.allowed);
  // Denied entries pass through the same collect, so they too name commands with the "allow-"
  // prefix or "default".
  add(set.denied, authority.denied);
  return authority;
}

PermissionDecision decidePermission(const PermissionAuthority& authority, std::string_view command,
                                    std::string_view windowLabel, std::string_view origin) {
  PermissionDecision decision;
  // Only pages at the app origin count as local.
  const bool local = isAppOrigin(origin);
  const std::string refused = std::string(command) + " not allowed. Command not found or not permitted for window \"" +
                              std::string(windowLabel) + "\" at this origin";
  // Denials come first, so one matching denial outweighs any number of allowing grants. A denial
  // for other windows does not count, and the search goes on in the allowed table. A scope
  // attached to a denial is not consulted: the match alone refuses the call.
  if (const auto it = authority.denied.find(command); it != authority.denied.end()) {
    for (const auto& grant : it->second)
      if (grantMatches(grant, windowLabel, local)) {
        decision.error = std::string(command) + " denied for window \"" + std::string(windowLabel) + "\"";
        return decision;
      }
  }
  const auto it = authority.allowed.find(command);
  if (it == authority.allowed.end()) {
    // A command missing from the table and one without a matching grant, further down, get the
    // same text.
    decision.error = refused;
    return decision;
  }
  // The loop continues after the first match so that the scopes of all matching grants are
  // gathered. A grant without a scope allows the command but adds nothing to the list.
  for (const auto& grant : it->second) {
    if (!grantMatches(grant, windowLabel, local)) continue;
    decision.allowed = true;
    if (grant.scope) {
      const auto scope = authority.scopes.find(*grant.scope);
      // Stores the address of the map's element, so the decision must not be used after the
      // authority is gone.
      if (scope != authority.scopes.end()) decision.scopes.push_back(&scope->second);
    }
  }
  if (!decision.allowed) decision.error = refused;
  return decision;
}

// Starts from refusal: with no scopes, or none that names the program, the answer is false. Deny
// entries are matched by name and sidecar mark only, so they refuse the program with or without
// arguments.
bool shellProgramAllowed(const std::vector<const CommandScope*>& scopes, std::string_view program, bool sidecar,
                         bool withArgs) {
  auto names = [&](const nlohmann::json& entry) {
    if (!entry.is_object()) return false;
    const auto name = entry.find("name");
    // The type check must precede get_ref, which throws when the value is not a string.
    if (name == entry.end() || !name->is_string() || name->get_ref<const std::string&>() != program) return false;
    const auto mark = entry.find("sidecar");
    // A missing or non-boolean sidecar mark counts as false, so such an entry matches ordinary
    // programs only.
    const bool entrySidecar = mark != entry.end() && mark->is_boolean() && mark->get<bool>();
    return entrySidecar == sidecar;
  };
  bool allowed = false;
  for (const CommandScope* scope : scopes) {
    if (!scope) continue;
    // Returning at once lets a denial in a later scope override an allow found in an earlier one;
    // for the same reason an allow is only noted in `allowed` and returned after the last scope.
    for (const auto& entry : scope->deny)
      if (names(entry)) return false;
    for (const auto& entry : scope->allow) {
      if (!names(entry)) continue;
      const auto args = entry.find("args");
      // Only a literal true permits arguments. Any other value, or none, still permits a call
      // without arguments.
      const bool anyArgs = args != entry.end() && args->is_boolean() && args->get<bool>();
      if (!withArgs || anyArgs) allowed = true;
    }
  }
  return allowed;
}

}  // namespace zorvant::framework
