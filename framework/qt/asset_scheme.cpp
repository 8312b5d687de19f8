#include "framework/qt/asset_scheme.h"

#include <QBuffer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace zorvant::framework {

void registerAppScheme() {
  QWebEngineUrlScheme scheme(kAppScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

AssetSchemeHandler::AssetSchemeHandler(AssetSource source, AssetDecoder decode, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), source_(std::move(source)), decode_(std::move(decode)) {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (url.host() != QLatin1String(kAppHost)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // The encoded path keeps percent-escapes for the lookup to decode by its own rules.
  const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
  AssetResponse response =
      serveAsset(std::string_view(path.constData(), static_cast<std::size_t>(path.size())), source_, decode_);
  if (response.status != 200) {
    // Qt cannot answer a custom status code; a failed job is the nearest to a 500.
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  // Access-Control-Allow-Origin with the asking window's origin belongs on every answer, but Qt 6.4
  // answers a scheme job with a content type and a body only. Pages at the app origin are
  // same-origin with it, so their module scripts and preloads load without the header.
  auto* buffer = new QBuffer(job);
  buffer->setData(QByteArray(response.body.data(), static_cast<qsizetype>(response.body.size())));
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArray::fromStdString(response.contentType), buffer);
}

}  // namespace zorvant::framework
