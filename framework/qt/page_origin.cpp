/*
 * An address without a host, such as about:blank, or with user info becomes "null"; a port appears
 * only when one is written.
 */
#include "framework/qt/page_origin.h"

namespace zorvant::framework {

std::string originOf(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return "null";
  std::string origin = url.scheme().toStdString() + "://" + url.host(QUrl::FullyEncoded).toStdString();
  if (url.port() != -1) origin += ":" + std::to_string(url.port());
  return origin;
}

}  // namespace zorvant::framework
