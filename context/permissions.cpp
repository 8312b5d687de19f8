/*
 * Describes what the windows may call as data and has the framework resolve it against its
 * built-in manifests. The sets named default are widened by single window, webview and shell
 * permissions, and two shell permissions carry a scope that limits them to the bundled helper.
 */
#include "context/permissions.h"

namespace zorvant::context {

framework::PermissionSet windowPermissionSet() {
  using framework::CommandScope;
  using framework::PermissionEntry;
  nlohmann::json executeEntry = nlohmann::json::object();
  executeEntry["name"] = kHelperSidecar;
  executeEntry["sidecar"] = true;
  // Only the execute entry admits arguments. The input entry leaves args out, so a check made with
  // arguments fails against it.
  executeEntry["args"] = true;
  nlohmann::json inputEntry = nlohmann::json::object();
  inputEntry["name"] = kHelperSidecar;
  inputEntry["sidecar"] = true;
  CommandScope execute;
  execute.allow.push_back(executeEntry);
  CommandScope input;
  input.allow.push_back(inputEntry);
  framework::PermissionSet set;
  set.windows = {"main", "whatsnew"};
  set.entries = {
      PermissionEntry{"core", "default", std::nullopt},
      PermissionEntry{"deep-link", "default", std::nullopt},
      PermissionEntry{"notification", "default", std::nullopt},
      PermissionEntry{"process", "default", std::nullopt},
      PermissionEntry{"updater", "default", std::nullopt},
      PermissionEntry{"core:window", "allow-show", std::nullopt},
      PermissionEntry{"core:window", "allow-set-focus", std::nullopt},
      PermissionEntry{"core:window", "allow-center", std::nullopt},
      PermissionEntry{"core:window", "allow-close", std::nullopt},
      PermissionEntry{"core:window", "allow-set-always-on-top", std::nullopt},
      PermissionEntry{"core:webview", "allow-create-webview-window", std::nullopt},
      PermissionEntry{"core:webview", "allow-set-webview-background-color", std::nullopt},
      PermissionEntry{"shell", "allow-execute", execute},
      PermissionEntry{"shell", "allow-stdin-write", input},
      PermissionEntry{"shell", "allow-kill", std::nullopt},
  };
  return set;
}

framework::PermissionAuthority buildPermissionAuthority() {
  // An unknown manifest or permission name in the set makes this throw std::invalid_argument, so
  // new entries must match the manifests exactly.
  return framework::resolvePermissions(framework::builtinManifests(), windowPermissionSet());
}

}  // namespace zorvant::context
