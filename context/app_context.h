#pragma once
// build_app_context: the compiled-in configuration of Zorvant put together with the package
// information, the default window icon and the asset set. Runs once, on the context thread.

#include <array>
#include <cstdint>
#include <string>

#include "framework/core/app_context.h"

namespace zorvant::context {

/**
 * The web-view switches of the main window, passed to the engine through its flags variable; the
 * third makes the engine's screen capture pick the window whose title holds the capture marker.
 */
std::string additionalBrowserArgs();

/** The updater's manifest address and the minisign public key, from the build settings. */
const char* updateEndpoint();
const char* updatePublicKey();

/** The 16x16 RGBA default window icon (also the tray's). */
const std::array<std::uint8_t, 16 * 16 * 4>& defaultWindowIconPixels();

framework::WindowConfig mainWindowConfig();

framework::AppContext buildAppContext(framework::AssetSource assets, framework::AssetDecoder decode);

}  // namespace zorvant::context
