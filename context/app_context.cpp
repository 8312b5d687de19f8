/*
 * Gathers the program's fixed settings into one AppContext: build-time macros and constants fill
 * the configuration, the main window and the plugin settings, while the caller supplies the asset
 * source and decoder. The shorter buildAppContext adds the standard permission set and passes
 * everything to the longer one, which does the work. Permissions are resolved during that call, so
 * a context is complete when it is returned.
 */
#include "context/app_context.h"

#include "capture/capture_marker.h"
#include "context/app_config.h"
#include "context/permissions.h"

#ifndef ZORVANT_VERSION
#error "ZORVANT_VERSION is the CMake project version"
#endif
#ifndef ZORVANT_UPDATE_URL
#error "ZORVANT_UPDATE_URL comes from the build settings"
#endif
#ifndef ZORVANT_UPDATE_PUBKEY
#error "ZORVANT_UPDATE_PUBKEY comes from the build settings"
#endif

namespace zorvant::context {
namespace {

constexpr char kVersion[] = ZORVANT_VERSION;

// A rounded square in the accent colour with a light bar across it: the 16x16 image of the icon.
constexpr std::array<std::uint8_t, 16 * 16 * 4> makeIcon() {
  std::array<std::uint8_t, 16 * 16 * 4> px{};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Byte offset of the pixel, row by row with four bytes each: x = 4, y = 4 gives (64 + 4) * 4
      // = 272.
      const int i = (y * 16 + x) * 4;
      const bool corner = (x == 0 || x == 15) && (y == 0 || y == 15);
      // The array starts zeroed, so a skipped pixel keeps alpha 0.
      if (corner) continue;  // transparent
      // Rows 4 and 11 are filled from column 4 to 11, and x + y == 15 joins them with a diagonal
      // from (10, 5) down to (5, 10), which draws a Z.
      const bool mark = (y == 4 || y == 11) ? (x >= 4 && x <= 11) : (x + y == 15 && y > 4 && y < 11);
      px[i] = mark ? 0xF4 : 0x5B;
      px[i + 1] = mark ? 0xF6 : 0x6C;
      px[i + 2] = mark ? 0xFF : 0xF0;
      px[i + 3] = 0xFF;
    }
  }
  return px;
}

// Has static storage, so the context's icon can refer to these bytes for as long as the program
// runs.
constexpr auto kIcon = makeIcon();

}  // namespace

// The marker must directly follow the last equals sign. Add a new switch before that one and end
// it with a space, or two switches run together.
std::string additionalBrowserArgs() {
  return std::string(
             "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
             "--disable-direct-composition-video-overlays --process-per-site "
             "--auto-select-window-capture-source-by-title=") +
         capture::kCaptureMarker;
}

const char* updateEndpoint() { return ZORVANT_UPDATE_URL; }
const char* updatePublicKey() { return ZORVANT_UPDATE_PUBKEY; }

const std::array<std::uint8_t, 16 * 16 * 4>& defaultWindowIconPixels() { return kIcon; }

framework::WindowConfig mainWindowConfig() {
  framework::WindowConfig w;
  w.label = "main";
  w.create = true;
  w.url = "index.html";
  w.dragDropEnabled = true;
  w.center = false;
  w.width = kWindowWidth;
  w.height = kWindowHeight;
  w.minWidth = kWindowMinWidth;
  w.minHeight = kWindowMinHeight;
  w.title = kWindowTitle;
  w.focus = true;
  w.visible = false;  // shown by the setup routine and the page
  // The page's background in its default (light) theme, until the page has told its own.
  w.backgroundColor = "#f3e6c6";
  w.decorations = true;
  w.additionalBrowserArgs = additionalBrowserArgs();
  w.incognito = false;
  w.zoomHotkeysEnabled = false;
  w.useHttpsScheme = false;
  w.allowLinkPreview = true;
  w.generalAutofillEnabled = true;
  return w;
}

framework::AppContext buildAppContext(framework::AssetSource assets, framework::AssetDecoder decode) {
  return buildAppContext(std::move(assets), std::move(decode), windowPermissionSet());
}

framework::AppContext buildAppContext(framework::AssetSource assets, framework::AssetDecoder decode,
                                      const framework::PermissionSet& permissions) {
  framework::AppContext ctx;
  framework::AppConfig& c = ctx.config;
  c.productName = kProductName;
  c.version = kVersion;
  c.identifier = kIdentifier;
  // Only main is configured here, although the permission set also names whatsnew.
  c.windows = {mainWindowConfig()};
  c.security = {};  // no content-security policy, no asset protocol, brownfield bridge
  c.build.devUrl = "http://localhost:1420/";
  c.build.frontendDist = "../dist";
  c.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                    "icons/icon.ico"};
  c.bundle.externalBin = {"binaries/zorvant-screenshare"};
  c.withGlobalApi = false;
  // In these nested braces a list made up of name and value pairs becomes a JSON object; a list
  // holding a single string, such as the schemes or the endpoints, becomes an array.
  c.plugins = {
      {"deep-link", {{"desktop", {{"schemes", {"zorvant"}}}}}},
      {"updater",
       {{"endpoints", {updateEndpoint()}}, {"pubkey", updatePublicKey()}, {"windows", {{"installMode", "passive"}}}}},
  };
  ctx.assets = std::move(assets);
  ctx.decodeAsset = std::move(decode);
  ctx.package = {kProductName, framework::parseSemVer(kVersion), "Zorvant", "Zorvant desktop client", "zorvant-client"};
  ctx.defaultWindowIcon = {kIcon, 16, 16};
  // Throws std::invalid_argument if an entry names an unknown manifest or permission, so a
  // misspelt entry stops the context from being built.
  ctx.permissions = framework::resolvePermissions(framework::builtinManifests(), permissions);
  ctx.dataDirectory = dataDirectory().toStdString();
  ctx.logDirectory = logDirectory().toStdString();
  return ctx;
}

}  // namespace zorvant::context
