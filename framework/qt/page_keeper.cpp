#include "framework/qt/page_keeper.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <algorithm>

#include "framework/core/app_page.h"
#include "framework/qt/application.h"
#include "framework/qt/bridge.h"

namespace zorvant::framework {

namespace {

// A page that cannot stay up (a renderer that ends at once) is loaded again at most twice a second.
constexpr qint64 kRestoreGapMs = 500;
// How often a page that came without its bridge is given another go before it is left as it is.
constexpr int kUnbridgedTries = 5;
// An empty document of no origin, between a page that came without its scripts and the next load.
constexpr char kEmptyDocument[] = "data:text/html,";

class PageKeeper : public QObject {
 public:
  PageKeeper(QWebEnginePage* page, QUrl own)
      : QObject(page), page_(page), own_(std::move(own)), ownText_(own_.toString(QUrl::FullyEncoded).toStdString()) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &PageKeeper::restore);
    connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl& shown) {
      if (!isOwn(shown)) replaced(hopping_ ? Reason::None : Reason::Replaced);
    });
    connect(page, &QWebEnginePage::loadFinished, this, &PageKeeper::loaded);
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus, int) { replaced(Reason::Crashed); });
  }

 private:
  // What the page is told when it is loaded again; the graver one stays until it is told.
  enum class Reason { None, Replaced, Crashed };

  bool isOwn(const QUrl& shown) const {
    return isOwnAppPage(ownText_, shown.toString(QUrl::FullyEncoded).toStdString());
  }

  // Something took the page's place; a new cause gets every try for the bridge again.
  void replaced(Reason reason) {
    reason_ = std::max(reason_, reason);
    if (!hopping_) unbridged_ = 0;
    if (timer_.isActive()) return;
    const qint64 since = last_.isValid() ? last_.elapsed() : kRestoreGapMs;
    timer_.start(hopping_ ? 0 : static_cast<int>(std::max<qint64>(0, kRestoreGapMs - since)));
  }

  void restore() {
    last_.restart();
    hopping_ = false;
    QUrl target = own_;
    if (reason_ != Reason::None) {
      QUrlQuery query(target);
      query.removeAllQueryItems(QString::fromLatin1(kRestoredQueryItem));
      query.addQueryItem(QString::fromLatin1(kRestoredQueryItem),
                         QString::fromLatin1(reason_ == Reason::Crashed ? kRestoredCrashed : kRestoredReplaced));
      target.setQuery(query);
    }
    page_->load(target);
  }

  void loaded(bool ok) {
    const QUrl shown = page_->url();
    if (!isOwn(shown)) return replaced(hopping_ ? Reason::None : Reason::Replaced);
    if (!ok || !page_->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled)) return;
    page_->runJavaScript(QStringLiteral("typeof window.") + QString::fromLatin1(kPageGlobal),
                         QWebEngineScript::MainWorld,
                         [keeper = QPointer<PageKeeper>(this), shown](const QVariant& type) {
                           if (keeper && keeper->page_->url() == shown) keeper->checked(type.toString() == "object");
                         });
  }

  void checked(bool bridged) {
    if (bridged || ++unbridged_ > kUnbridgedTries) {
      // The page has what it needs to say why it was loaded again.
      reason_ = Reason::None;
      unbridged_ = 0;
      return;
    }
    // A renderer that is new (one that replaces a crashed one, say) does not always give the
    // page's scripts to the first document of a frame, nor to the next one in the same frame.
    // Through an empty document the next load gets a fresh frame, and the scripts come with it.
    hopping_ = true;
    page_->load(QUrl(QString::fromLatin1(kEmptyDocument)));
  }

  QWebEnginePage* page_;
  const QUrl own_;
  const std::string ownText_;
  QTimer timer_;
  QElapsedTimer last_;
  Reason reason_ = Reason::None;
  // On the way through the empty document.
  bool hopping_ = false;
  int unbridged_ = 0;
};

}  // namespace

void keepAppPage(Window& window) {
  QWebEngineView* view = window.view();
  const QString name = QStringLiteral("zorvant-page-keeper");
  if (!view || !view->page() || view->page()->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
  (new PageKeeper(view->page(), window.pageUrl()))->setObjectName(name);
}

}  // namespace zorvant::framework
