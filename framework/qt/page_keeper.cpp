#include "framework/qt/page_keeper.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEnginePage>

#include <algorithm>

#include "framework/core/app_page.h"
#include "framework/qt/application.h"

namespace zorvant::framework {

namespace {

// A page that cannot stay up (a renderer that ends at once) is loaded again at most twice a second.
constexpr qint64 kRestoreGapMs = 500;

class PageKeeper : public QObject {
 public:
  PageKeeper(QWebEnginePage* page, QUrl own)
      : QObject(page), page_(page), own_(std::move(own)), ownText_(own_.toString(QUrl::FullyEncoded).toStdString()) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &PageKeeper::restore);
    connect(page, &QWebEnginePage::urlChanged, this, &PageKeeper::check);
    connect(page, &QWebEnginePage::loadFinished, this, [this] { check(page_->url()); });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus, int) { schedule(true); });
  }

 private:
  void check(const QUrl& shown) {
    if (!isOwnAppPage(ownText_, shown.toString(QUrl::FullyEncoded).toStdString())) schedule(false);
  }

  void schedule(bool crashed) {
    // A crash outweighs a replaced document while a restore is pending: the user is told the graver thing.
    crashed_ = (timer_.isActive() && crashed_) || crashed;
    if (timer_.isActive()) return;
    const qint64 since = last_.isValid() ? last_.elapsed() : kRestoreGapMs;
    timer_.start(static_cast<int>(std::max<qint64>(0, kRestoreGapMs - since)));
  }

  void restore() {
    last_.restart();
    QUrl target = own_;
    QUrlQuery query(target);
    query.removeAllQueryItems(QString::fromLatin1(kRestoredQueryItem));
    query.addQueryItem(QString::fromLatin1(kRestoredQueryItem),
                       QString::fromLatin1(crashed_ ? kRestoredCrashed : kRestoredReplaced));
    target.setQuery(query);
    page_->load(target);
  }

  QWebEnginePage* page_;
  const QUrl own_;
  const std::string ownText_;
  QTimer timer_;
  QElapsedTimer last_;
  bool crashed_ = false;
};

}  // namespace

void keepAppPage(Window& window) {
  QWebEngineView* view = window.view();
  const QString name = QStringLiteral("zorvant-page-keeper");
  if (!view || !view->page() || view->page()->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
  (new PageKeeper(view->page(), window.pageUrl()))->setObjectName(name);
}

}  // namespace zorvant::framework
