// The floor of the start-up benchmark: a bare Qt WebEngine view showing a one-line page, with
// nothing of the program around it (no scheme handler, bridge, profile or tray). It shows its window
// at once, or with --show-after-load once the page has loaded, as a window that its page shows.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool showAfterLoad = QApplication::arguments().contains(QStringLiteral("--show-after-load"));
  QWebEngineView view;
  view.resize(1200, 800);
  if (showAfterLoad) QObject::connect(&view, &QWebEngineView::loadFinished, &view, [&view] { view.show(); });
  const QString page = QStringLiteral("<!doctype html><meta charset=\"utf-8\"><div id=\"root\"><p>Зорвант</p></div>");
  view.load(QUrl(QStringLiteral("data:text/html;charset=utf-8,") + QString::fromLatin1(QUrl::toPercentEncoding(page))));
  if (!showAfterLoad) view.show();
  return app.exec();
}
