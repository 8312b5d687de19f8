#pragma once
// What the framework needs to run the application, built once on the context thread and then
// read-only: configuration, package information, default window icon, permission authority and the
// asset set.
// Plain C++, so the context is built and tested without Qt.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/core/asset_lookup.h"
#include "framework/core/permissions.h"
#include "framework/core/semver.h"

namespace zorvant::framework {

struct WindowConfig {
  std::string label;
  bool create = true;
  std::string url;  // app-relative page, served from the asset set
  std::optional<std::string> userAgent;
  bool dragDropEnabled = true;
  bool center = false;
  std::optional<int> x, y;
  int width = 800;
  int height = 600;
  std::optional<int> minWidth, minHeight, maxWidth, maxHeight;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  /** "#rrggbb": the colour the window and its web view show until the page paints. */
  std::optional<std::string> backgroundColor;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnBottom = false;
  bool alwaysOnTop = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  std::string additionalBrowserArgs;
  bool shadow = true;
  bool incognito = false;
  std::optional<std::string> proxyUrl;
  bool zoomHotkeysEnabled = false;
  bool browserExtensionsEnabled = false;
  bool useHttpsScheme = false;
  bool scriptsDisabled = false;
  bool allowLinkPreview = true;
  bool generalAutofillEnabled = true;
};

struct SecurityConfig {
  std::optional<std::string> csp;
  std::optional<std::string> devCsp;
  bool freezePrototype = false;
  bool assetProtocolEnabled = false;
  std::vector<std::string> assetProtocolScope;
  std::string pattern = "brownfield";
};

struct BuildConfig {
  std::string devUrl;
  std::string frontendDist;
};

struct BundleConfig {
  std::vector<std::string> icons;
  std::vector<std::string> externalBin;
};

struct AppConfig {
  std::string productName;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  BuildConfig build;
  BundleConfig bundle;
  bool withGlobalApi = false;
  nlohmann::json plugins = nlohmann::json::object();
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crateName;
};

/** 8-bit RGBA pixels, held by the program (not copied). */
struct RgbaIcon {
  std::span<const std::uint8_t> rgba;
  int width = 0;
  int height = 0;
};

struct AppContext {
  AppConfig config;
  PackageInfo package;
  RgbaIcon defaultWindowIcon;
  PermissionAuthority permissions;  // the windows' permission sets, resolved
  AssetSource assets;
  AssetDecoder decodeAsset;
  std::string dataDirectory;  // the web view's profile lives here
  std::string logDirectory;
};

}  // namespace zorvant::framework
