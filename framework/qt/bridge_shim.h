#pragma once
// The page's side of the bridge, bridge_shim.js, compiled in from that file at build time by
// tools/embed/embed.mjs, so that the script is linted, formatted and tested as JavaScript.

#include <string_view>

namespace zorvant::framework {

/** The shim as written: '%ORIGIN%', '%GLOBAL%' and the line `// %QWEBCHANNEL%` are for the bridge to fill. */
std::string_view bridgeShimSource();

}  // namespace zorvant::framework
