/*
 * Serves the update commands: check fetches the manifest and keeps at most one offered update
 * under a numeric rid, download attaches the package bytes to it, and install hands those bytes to
 * a background worker that verifies and unpacks them. Later commands must name the rid that check
 * returned, so the order is check, download, install. Handle state is touched on the main thread
 * only; the worker works on copies and posts its result back. Both downloads go through one fetch
 * function that vets addresses, size and completeness.
 */
#include "framework/qt/updater.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>

#include "framework/core/background_worker.h"
#include "framework/core/update/updater.h"
#include "framework/qt/application.h"

namespace zorvant::framework {
namespace {

constexpr std::int64_t kManifestLimit = 1 << 20;
constexpr std::int64_t kPackageLimit = std::int64_t(1) << 30;
// Counts time without any data moving, not the whole transfer: a large package may take far longer
// than 30 seconds as long as bytes keep arriving.
constexpr int kTransferTimeoutMs = 30000;
constexpr int kMaxRedirects = 5;

bool allowed(const QUrl& url) {
  return url.isValid() &&
         update::isAllowedUpdateAddress(url.scheme().toLower().toStdString(), url.host().toLower().toStdString());
}

// User name and password are cut from the address, since this text goes back to the caller as an
// error.
std::string refusedAddress(const QUrl& url) {
  return "адрес обновления должен быть https: " + url.toDisplayString(QUrl::RemoveUserInfo).toStdString();
}

struct Handle {
  std::uint64_t rid = 0;
  update::Manifest manifest;
  std::shared_ptr<const QByteArray> package;  // once downloaded
};

class Updater : public QObject {
 public:
  Updater(Application& app, UpdaterSettings settings)
      : QObject(&app), settings_(std::move(settings)), network_(new QNetworkAccessManager(this)) {
    // What an interrupted install left beside the install folder, before anything else is installed.
    worker_.post([target = settings_.target](const std::atomic<bool>& stop) {
      if (stop) return;
      const auto tidied = update::tidyInstallFolder(target);
      if (tidied.restored) std::fprintf(stderr, "[updater] the install interrupted between its renames is put back\n");
      for (const auto& folder : tidied.removed) std::fprintf(stderr, "[updater] removed %s\n", folder.c_str());
    });
  }
  // A quit stops the install before its swap and waits for it a bounded time only.
  ~Updater() override { worker_.stop(); }

  void check(const ResponderPtr& r) {
    const QUrl url(QString::fromStdString(settings_.endpoint));
    fetchUpdateResource(*network_, url, kManifestLimit, [this, self = QPointer<Updater>(this), r](FetchResult got) {
      if (!self) return void(r->reject("программа завершается"));
      if (auto* error = std::get_if<std::string>(&got))
        return void(r->reject("манифест обновлений недоступен: " + *error));
      const QByteArray& body = std::get<QByteArray>(got);
      // Three outcomes: a string is an error, an empty optional means there is nothing to offer
      // and is answered with null, and a manifest is an update.
      auto decided = update::checkManifest(std::string_view(body.constData(), body.size()), settings_.currentVersion);
      if (auto* error = std::get_if<std::string>(&decided)) return void(r->reject(*error));
      auto& offered = std::get<std::optional<update::Manifest>>(decided);
      // Only the latest check's update is kept; the same package found again keeps its handle, so that
      // a probe during an install does not take the install's handle away.
      const bool same = offered && handle_ && handle_->manifest.version == offered->version &&
                        handle_->manifest.url == offered->url && handle_->manifest.signature == offered->signature;
      // With no offer, same is false too, so the old handle and its package go. For example, rid 1
      // survives a check that finds the same version, url and signature; a different signature
      // drops it, and the new handle gets rid 2 with no package.
      if (!same) handle_.reset();
      if (!offered) return void(r->resolve(nullptr));
      // Only the manifest is replaced, which refreshes notes and date while rid and any downloaded
      // package stay.
      if (same) handle_->manifest = std::move(*offered);
      else handle_ = Handle{++lastRid_, std::move(*offered), nullptr};
      // The last argument turns exceptions off, so a parse failure would give a discarded value
      // instead of throwing inside a network callback.
      const auto raw = nlohmann::ordered_json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
      r->resolve({{"rid", handle_->rid},
                  {"currentVersion", settings_.currentVersion},
                  {"version", handle_->manifest.version},
                  {"date", handle_->manifest.pubDate},
                  {"body", handle_->manifest.notes},
                  {"rawJson", raw}});
    });
  }

  // When `then` is given, a successful download leaves the responder unanswered and `then` must
  // answer it; failures are still rejected here.
  void download(const nlohmann::json& args, const ResponderPtr& r, std::function<void()> then = nullptr) {
    Handle* h = handleFor(args, r);
    if (!h) return;
    // The rid is copied because h points into handle_, which another check may reset before the
    // transfer ends.
    const std::uint64_t rid = h->rid;
    const QUrl url(QString::fromStdString(h->manifest.url));
    fetchUpdateResource(*network_, url, kPackageLimit,
                        [this, self = QPointer<Updater>(this), r, rid, then](FetchResult got) {
                          if (!self) return void(r->reject("программа завершается"));
                          if (auto* error = std::get_if<std::string>(&got))
                            return void(r->reject("пакет обновления не загружен: " + *error));
                          // Example: a download for rid 1 is running when a check stores rid 2;
                          // the finished bytes belong to the old offer and are dropped rather than
                          // attached to the new one.
                          if (!handle_ || handle_->rid != rid)
                            return void(r->reject("обновление устарело: проверьте обновления заново"));
                          handle_->package = std::make_shared<const QByteArray>(std::move(std::get<QByteArray>(got)));
                          if (then) then();
                          else r->resolve(nullptr);
                        });
  }

  void install(const nlohmann::json& args, const ResponderPtr& r) {
    Handle* h = handleFor(args, r);
    if (!h) return;
    if (!h->package) return void(r->reject("пакет обновления ещё не загружен"));
    // Tested and set in one step, and only after the other refusals, so that a rejected call does
    // not leave the flag raised.
    if (installing_.exchange(true)) return void(r->reject("обновление уже устанавливается"));
    // Unpacking takes a while: off the main thread; the bytes checked are exactly the ones downloaded.
    auto package = h->package;
    const std::string version = h->manifest.version, signature = h->manifest.signature;
    const std::uint64_t rid = h->rid;
    const UpdaterSettings settings = settings_;
    // The job owns all it needs: the shared pointer keeps the bytes alive even if the handle is
    // reset or downloaded again meanwhile. `self` is only carried along here and looked at on the
    // main thread, where the object lives.
    worker_.post([self = QPointer<Updater>(this), r, package, version, signature, rid,
                  settings](const std::atomic<bool>& stop) {
      const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(package->constData()),
                                               static_cast<std::size_t>(package->size()));
      const auto error = update::verifyAndInstall(data, signature, settings.publicKey, version, settings.currentVersion,
                                                  settings.target, &stop);
      std::fprintf(stderr, "[updater] %s %s\n", version.c_str(), error ? ("refused: " + *error).c_str() : "installed");
      if (stop) return;  // the program is ending: nothing is left to answer
      runOnMainThread([self, r, rid, error] {
        if (self) {
          self->installing_ = false;
          // The handle goes after a failure as well as a success, so another attempt starts with a
          // new check. The rid comparison spares a newer offer found during the install.
          if (self->handle_ && self->handle_->rid == rid) self->handle_.reset();
        }
        if (error) r->reject(*error);
        else r->resolve(nullptr);
      });
    });
  }

  void close(const nlohmann::json& args, const ResponderPtr& r) {
    const auto rid = ridArg(args);
    if (!rid) return void(r->reject("invalid args `rid` for command `close`: expected an unsigned integer"));
    // Closing an unknown rid, or one whose install is running, changes nothing and still succeeds;
    // a finished install drops its handle itself.
    if (handle_ && handle_->rid == *rid && !installing_) handle_.reset();
    r->resolve(nullptr);
  }

 private:
  static std::optional<std::uint64_t> ridArg(const nlohmann::json& args) {
    // Negative numbers, fractions and strings are refused: 7 passes, while -7, 7.5 and "7" do not.
    if (!args.is_object() || !args.contains("rid") || !args["rid"].is_number_unsigned()) return std::nullopt;
    return args["rid"].get<std::uint64_t>();
  }

  // On failure this has already rejected the request, so callers just return on null. The pointer
  // is good only until handle_ next changes.
  Handle* handleFor(const nlohmann::json& args, const ResponderPtr& r) {
    const auto rid = ridArg(args);
    if (!rid) return r->reject("invalid args `rid` for command `updater`: expected an unsigned integer"), nullptr;
    if (!handle_ || handle_->rid != *rid)
      return r->reject("обновление не найдено: проверьте обновления заново"), nullptr;
    return &*handle_;
  }

  UpdaterSettings settings_;
  QNetworkAccessManager* network_;
  std::optional<Handle> handle_;
  // Raised before use, so the first rid is 1 and a number is not given out twice in one run.
  std::uint64_t lastRid_ = 0;
  std::atomic<bool> installing_{false};
  BackgroundWorker worker_;
};

}  // namespace

// Calls `done` with either the body or an error text. A refused address calls it before this
// function returns; otherwise it runs later from the reply's finished signal.
void fetchUpdateResource(QNetworkAccessManager& network, const QUrl& url, std::int64_t limit,
                         std::function<void(FetchResult)> done) {
  if (!allowed(url)) return done(refusedAddress(url));
  QNetworkRequest request(url);
  // Under this policy each redirect waits for redirectAllowed, which lets the handler below vet
  // every hop and not just the first address.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setMaximumRedirectsAllowed(kMaxRedirects);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setTransferTimeout(kTransferTimeoutMs);
  QNetworkReply* reply = network.get(request);
  // Shared by the handlers: whoever aborts writes the cause first, because abort leads to
  // finished, which reads it.
  auto reason = std::make_shared<std::string>();
  QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, reason](const QUrl& target) {
    if (allowed(target)) return void(emit reply->redirectAllowed());
    *reason = refusedAddress(target);
    reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                   [reply, reason, limit](qint64 received, qint64 total) {
                     // An unknown total is reported as -1 and passes, so the received count has to
                     // catch an oversized body; a declared length over the limit stops the
                     // transfer early. A size equal to the limit is accepted.
                     if (received > limit || total > limit) {
                       *reason = "файл слишком велик";
                       reply->abort();
                     }
                   });
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, reason, done = std::move(done)] {
    reply->deleteLater();
    if (!reason->empty()) return done(*reason);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means no HTTP answer came, so the error checks below name the cause. Testing the
    // status first gives "HTTP 404" instead of Qt's own wording.
    if (status != 0 && (status < 200 || status > 299)) return done("HTTP " + std::to_string(status));
    // Aborts made above have already returned with their reason, so a cancellation seen here comes
    // from elsewhere, such as the transfer timeout.
    if (reply->error() == QNetworkReply::OperationCanceledError) return done(std::string("нет ответа от сервера"));
    if (reply->error() != QNetworkReply::NoError)
      return done("загрузка оборвалась: " + reply->errorString().toStdString());
    QByteArray body = reply->readAll();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // Catches a body cut short without a reported error, for example 600 bytes where the header
    // declared 1000. Without the header there is nothing to compare.
    if (length.isValid() && length.toLongLong() != body.size())
      return done("загрузка оборвалась: получено " + std::to_string(body.size()) + " из " +
                  std::to_string(length.toLongLong()) + " байт");
    done(std::move(body));
  });
}

void registerUpdaterCommands(Application& app, UpdaterSettings settings) {
  // Not deleted here: the constructor makes the application its QObject parent, which destroys it,
  // and the handlers below hold a plain pointer.
  auto* updater = new Updater(app, std::move(settings));
  app.registerCommand("plugin:updater|check",
                      [updater](const InvokeRequest&, const ResponderPtr& r) { updater->check(r); });
  app.registerCommand("plugin:updater|download", [updater](const InvokeRequest& request, const ResponderPtr& r) {
    updater->download(request.args, r);
  });
  app.registerCommand("plugin:updater|install", [updater](const InvokeRequest& request, const ResponderPtr& r) {
    updater->install(request.args, r);
  });
  app.registerCommand("plugin:updater|download_and_install",
                      [updater](const InvokeRequest& request, const ResponderPtr& r) {
                        // Copied because the install step may run long after this handler has
                        // returned and its request reference is gone.
                        const nlohmann::json args = request.args;
                        updater->download(args, r, [updater, args, r] { updater->install(args, r); });
                      });
  app.registerCommand("plugin:resources|close", [updater](const InvokeRequest& request, const ResponderPtr& r) {
    updater->close(request.args, r);
  });
}

}  // namespace zorvant::framework
