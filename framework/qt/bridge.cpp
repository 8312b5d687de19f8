#include "framework/qt/bridge.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <atomic>

#include "framework/core/app_origin.h"
#include "framework/qt/main_thread.h"
#include "framework/qt/page_origin.h"

namespace zorvant::framework {
namespace {

std::atomic<PageId> nextPageId{1};

// Runs in the page's main world before its own scripts. qwebchannel.js is wrapped into the same
// function so that it adds no global of its own; the page sees only __ZORVANT_SHELL__.
constexpr char kShimHead[] = R"JS((function () {
  'use strict';
  if (window.top !== window || window.location.origin !== '%ORIGIN%') return;
  if (Object.prototype.hasOwnProperty.call(window, '%GLOBAL%')) return;
  if (typeof qt === 'undefined' || !qt.webChannelTransport) return;
)JS";

constexpr char kShimBody[] = R"JS(
  var prefix = Math.random().toString(36).slice(2) + Date.now().toString(36);
  var seq = 0;
  var pending = new Map();
  var handlers = new Map();
  var endpoint = null;
  var queue = [];

  function settle(id, ok, json) {
    var call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    var value;
    try { value = JSON.parse(json); } catch (e) { value = json; }
    if (ok) call.resolve(value); else call.reject(value);
  }

  function deliver(name, payloadJson) {
    var set = handlers.get(name);
    if (!set) return;
    var payload;
    try { payload = JSON.parse(payloadJson); } catch (e) { payload = null; }
    Array.from(set).forEach(function (handler) {
      try { handler({ event: name, payload: payload }); } catch (e) { console.error(e); }
    });
  }

  var webChannel = new QWebChannel(qt.webChannelTransport, function (channel) {
    endpoint = channel.objects.zorvantBridge;
    endpoint.settled.connect(settle);
    endpoint.event.connect(deliver);
    // Before any call of this document: what an earlier document subscribed to ends here.
    endpoint.documentStarted();
    queue.splice(0).forEach(function (send) { send(); });
  });
  // Call ids start apart from any earlier document's in this page, whose answers may still come.
  webChannel.execId = 1 + Math.floor(Math.random() * 0x40000000);
  // The transport outlives a reload: an answer to the previous document's request can still arrive
  // here, under an id this channel never used. It is not ours to handle.
  var handleResponse = webChannel.handleResponse;
  webChannel.handleResponse = function (message) {
    if (message && typeof webChannel.execCallbacks[message.id] === 'function') handleResponse(message);
  };

  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      var binary = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
      var body = 'null';
      if (!binary) {
        try { body = JSON.stringify(args === undefined ? {} : args); } catch (e) { reject(String(e)); return; }
        if (body === undefined) body = 'null';
      }
      var id = prefix + ':' + (++seq);
      pending.set(id, { resolve: resolve, reject: reject });
      var send = function () { endpoint.invoke(id, String(command), body, binary); };
      if (endpoint) send(); else queue.push(send);
    });
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('handler must be a function');
    var name = String(event);
    var first = !handlers.has(name);
    var ready = first ? invoke('plugin:event|listen', { event: name }) : Promise.resolve(null);
    return ready.then(function () {
      if (!handlers.has(name)) handlers.set(name, new Set());
      handlers.get(name).add(handler);
      return function unlisten() {
        var set = handlers.get(name);
        if (!set || !set.delete(handler) || set.size) return Promise.resolve(null);
        handlers.delete(name);
        return invoke('plugin:event|unlisten', { event: name });
      };
    });
  }

  Object.defineProperty(window, '%GLOBAL%', {
    value: Object.freeze({ invoke: invoke, listen: listen }),
    writable: false, configurable: false, enumerable: false
  });
})();
)JS";

QString shimSource() {
  QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  QByteArray channelJs;
  if (file.open(QIODevice::ReadOnly)) channelJs = file.readAll();
  QString head = QString::fromUtf8(kShimHead);
  head.replace(QStringLiteral("%ORIGIN%"), QString::fromUtf8(kAppOrigin));
  QString source = head + QString::fromUtf8(channelJs) + QString::fromUtf8(kShimBody);
  return source.replace(QStringLiteral("%GLOBAL%"), QString::fromLatin1(kPageGlobal));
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
