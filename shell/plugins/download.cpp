// Downloads: a page's download (the channel export) goes into the user's download
// folder under Chromium's cleaned name; the page never picks a folder, and nothing is overwritten.
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include "shell/plugins/plugins.h"

namespace zorvant::shell {

namespace {

constexpr int kMaxNumbered = 1000;

// Control characters, and the bidi embedding, override and isolate controls that make a name read
// backwards ("\u202Egpj.exe" shown as "exe.jpg").
bool isControl(QChar c) {
  const char16_t u = c.unicode();
  return u < 0x20 || u == 0x7f || (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
}

// Only the last path part of the suggestion counts; control characters and trailing dots or
// blanks go, and a name that is then empty or all dots becomes "download".
QString cleanName(const QString& suggested) {
  QString name = suggested.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
  name.removeIf(isControl);
  while (!name.isEmpty() && (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))) name.chop(1);
  if (name.trimmed().isEmpty()) return QStringLiteral("download");
  return name;
}

}  // namespace

QString downloadTarget(const QString& folder, const QString& suggested,
                       const std::function<bool(const QString&)>& exists) {
  const QString name = cleanName(suggested);
  const QDir dir(folder);
  QString path = dir.filePath(name);
  if (!exists(path)) return path;
  // "name.md" → "name (1).md"; a leading dot is part of the stem, not an extension.
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot > 0 ? name.left(dot) : name;
  const QString extension = dot > 0 ? name.mid(dot) : QString();
  for (int n = 1; n <= kMaxNumbered; ++n) {
    path = dir.filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension));
    if (!exists(path)) return path;
  }
  return {};
}

void installDownloads(framework::Application& app) {
  QObject::connect(app.profile(), &QWebEngineProfile::downloadRequested, [](QWebEngineDownloadRequest* request) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString target = folder.isEmpty() || !QDir().mkpath(folder)
                               ? QString()
                               : downloadTarget(folder, request->downloadFileName(),
                                                [](const QString& path) { return QFileInfo::exists(path); });
    if (target.isEmpty()) return request->cancel();
    const QFileInfo file(target);
    request->setDownloadDirectory(file.absolutePath());
    request->setDownloadFileName(file.fileName());
    request->accept();
  });
}

}  // namespace zorvant::shell
