#pragma once
// The program's one permission set for its two windows, and the authority built from it.

#include "framework/core/permissions.h"

namespace zorvant::context {

/** The sidecar name of the screen-share helper, as the bundle settings name it. */
inline constexpr char kHelperSidecar[] = "binaries/zorvant-screenshare";

/** `main` and `whatsnew`, local pages only, no denials. */
framework::PermissionSet windowPermissionSet();

/** The resolved table of 125 commands; built once on the context thread. */
framework::PermissionAuthority buildPermissionAuthority();

}  // namespace zorvant::context
