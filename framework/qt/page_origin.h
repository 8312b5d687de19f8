#pragma once
// The origin of a page's address as the permission checks compare it.

#include <QUrl>

#include <string>

namespace zorvant::framework {

/** The origin of a page address: scheme "://" host [":" port], or "null" for opaque ones. */
std::string originOf(const QUrl& url);

}  // namespace zorvant::framework
