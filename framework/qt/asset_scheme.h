#pragma once
// The app:// scheme: registration (before QApplication exists) and the handler that serves the
// embedded asset set to the web view.

#include <QByteArray>
#include <QWebEngineUrlSchemeHandler>

#include "framework/core/app_origin.h"
#include "framework/core/asset_lookup.h"

namespace zorvant::framework {

/** Registers the app scheme with host syntax as secure and CORS-enabled. Call before QApplication. */
void registerAppScheme();

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  AssetSchemeHandler(AssetSource source, AssetDecoder decode, QObject* parent = nullptr);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  AssetSource source_;
  AssetDecoder decode_;
};

}  // namespace zorvant::framework
