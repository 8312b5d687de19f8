#pragma once
// The page-to-native bridge of one page: a QWebChannel with one endpoint object, and the shim
// that the page injects into each of its app-origin documents before their own scripts. The shim
// is one of the page's own scripts, not the profile's: Qt gives a renderer that replaces a crashed
// one the page's scripts again, but not the profile's.
//
// QWebChannel checks nothing, and its transport is present in any document the page shows, so
// every call is gated here against the page's URL at the moment the call arrives. The bridge knows
// the program only as its host (bridge_host.h).

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>

#include "framework/core/event_registry.h"
#include "framework/core/invoke.h"
#include "framework/qt/bridge_host.h"

class QWebChannel;
class QWebEnginePage;

namespace zorvant::framework {

/** The page-side global that the shim defines before a document's own scripts run. */
inline constexpr char kPageGlobal[] = "__ZORVANT_SHELL__";

/** The object the page talks to; its signals go only to the page of its own channel. */
class BridgeEndpoint : public QObject {
  Q_OBJECT
 public:
  explicit BridgeEndpoint(QObject* parent) : QObject(parent) {}

  Q_INVOKABLE void invoke(const QString& id, const QString& command, const QString& argsJson, bool binaryBody);
  /** The shim of a new document says so before its first call. */
  Q_INVOKABLE void documentStarted();

 signals:
  void settled(const QString& id, bool ok, const QString& json);
  void event(const QString& name, const QString& payloadJson);
  void called(const QString& id, const QString& command, const QString& argsJson, bool binaryBody);
  void started();
};

class Bridge : public QObject, public BridgeHost::Page {
  Q_OBJECT
 public:
  Bridge(BridgeHost& host, QWebEnginePage* page, std::string windowLabel);
  ~Bridge() override;

  PageId id() const { return id_; }
  /** Delivers one event to the page (main thread), only while it shows a document at the app origin. */
  void sendEvent(const std::string& name, const std::string& payloadJson) override;

 private:
  void handleCall(const QString& id, const QString& command, const QString& argsJson, bool binaryBody);
  /** Delivers one answer, unless the document that called has gone or left its origin. */
  void settle(std::uint64_t document, const std::string& origin, const QString& id, bool ok, const QString& json);

  BridgeHost& host_;
  QPointer<QWebEnginePage> page_;
  std::string windowLabel_;
  PageId id_;
  QWebChannel* channel_;
  BridgeEndpoint* endpoint_;
  std::uint64_t document_ = 0;  // counts the documents the shim announced
};

}  // namespace zorvant::framework
