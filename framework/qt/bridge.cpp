#include "framework/qt/bridge.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <atomic>

#include "framework/core/app_origin.h"
#include "framework/qt/bridge_shim.h"
#include "framework/qt/main_thread.h"
#include "framework/qt/page_origin.h"

namespace zorvant::framework {
namespace {

std::atomic<PageId> nextPageId{1};

// The shim (bridge_shim.js) with the origin, the page global and Qt's qwebchannel.js filled in; the
// channel's script goes in last, so that nothing of it is taken for a placeholder.
QString shimSource() {
  QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  QByteArray channelJs;
  if (file.open(QIODevice::ReadOnly)) channelJs = file.readAll();
  const std::string_view shim = bridgeShimSource();
  QString source = QString::fromUtf8(shim.data(), static_cast<qsizetype>(shim.size()));
  source.replace(QStringLiteral("%ORIGIN%"), QString::fromUtf8(kAppOrigin));
  source.replace(QStringLiteral("%GLOBAL%"), QString::fromLatin1(kPageGlobal));
  return source.replace(QStringLiteral("// %QWEBCHANNEL%"), QString::fromUtf8(channelJs));
}

}  // namespace

void BridgeEndpoint::invoke(const QString& id, const QString& command, const QString& argsJson, bool binaryBody) {
  emit called(id, command, argsJson, binaryBody);
}

void BridgeEndpoint::documentStarted() { emit started(); }

Bridge::Bridge(BridgeHost& host, QWebEnginePage* page, std::string windowLabel)
    : QObject(page),
      host_(host),
      page_(page),
      windowLabel_(std::move(windowLabel)),
      id_(nextPageId.fetch_add(1)),
      channel_(new QWebChannel(this)),
      endpoint_(new BridgeEndpoint(this)) {
  // Main world, main frame, app origin only (the shim checks the origin itself).
  QWebEngineScript shim;
  shim.setName(QStringLiteral("zorvant-shell"));
  shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
  shim.setWorldId(QWebEngineScript::MainWorld);
  shim.setRunsOnSubFrames(false);
  shim.setSourceCode(shimSource());
  page->scripts().insert(shim);
  channel_->registerObject(QStringLiteral("zorvantBridge"), endpoint_);
  page->setWebChannel(channel_, QWebEngineScript::MainWorld);
  connect(endpoint_, &BridgeEndpoint::called, this, &Bridge::handleCall);
  // Subscriptions and answers belong to the document that made the call; each new one starts without any.
  connect(endpoint_, &BridgeEndpoint::started, this, [this] {
    ++document_;
    host_.documentStarted(id_);
  });
  host_.pageAdded(id_, *this);
}

Bridge::~Bridge() { host_.pageRemoved(id_); }

void Bridge::handleCall(const QString& id, const QString& command, const QString& argsJson, bool binaryBody) {
  if (!page_) return;
  InvokeRequest request;
  request.command = command.toStdString();
  request.binaryBody = binaryBody;
  request.windowLabel = windowLabel_;
  // The origin at the moment of the call, not the one the bridge was made for.
  request.origin = originOf(page_->url());
  request.page = id_;
  request.args = nlohmann::json::parse(argsJson.toStdString(), nullptr, false);
  if (request.args.is_discarded()) request.args = nlohmann::json();

  QPointer<Bridge> self(this);
  auto responder = std::make_shared<Responder>(
      request.command, [self, id, document = document_, origin = request.origin](bool ok, std::string json) {
        // Replies may come from a worker; the page is only ever answered from the main thread.
        runOnMainThread([self, id, document, origin, ok, json = QString::fromStdString(json)] {
          if (self) self->settle(document, origin, id, ok, json);
        });
      });
  host_.dispatch(request, responder);
}

void Bridge::settle(std::uint64_t document, const std::string& origin, const QString& id, bool ok,
                    const QString& json) {
  // As for events, the transport is there in whatever document the page holds now: the answer goes
  // only to the document that called, still at the origin it called from (the window is the bridge's own).
  if (!page_ || document != document_ || originOf(page_->url()) != origin) return;
  emit endpoint_->settled(id, ok, json);
}

void Bridge::sendEvent(const std::string& name, const std::string& payloadJson) {
  // The channel's transport is there in any document: a page of another origin hears nothing.
  if (!page_ || !isAppOrigin(originOf(page_->url()))) return;
  emit endpoint_->event(QString::fromStdString(name), QString::fromStdString(payloadJson));
}

}  // namespace zorvant::framework
