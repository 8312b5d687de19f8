/*
 * Builds the per-user data and log folder paths from XDG_DATA_HOME, falling back to ~/.local/share
 * when it is unset, empty or relative.
 */
#include "context/app_config.h"

#include <QDir>
#include <QStandardPaths>

namespace zorvant::context {

QString dataDirectory() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.local/share");
  return base + QLatin1Char('/') + QString::fromUtf8(kIdentifier);
}

QString logDirectory() { return dataDirectory() + QStringLiteral("/logs"); }

}  // namespace zorvant::context
