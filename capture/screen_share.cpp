/*
 * Runs a helper program that shares the screen and relays its output. The free functions at the
 * end work on ScreenShareState: they read or swap the stored helper id under a mutex, then hand
 * the actual work to HelperHost, which lives on a thread of its own together with its QProcess
 * objects. Output flows back through HelperRun, which cuts it into lines, masks the token, logs
 * the text and emits an event for failure lines. Since work reaches the host through its event
 * queue, a stop posted before a start from the same caller thread is also carried out before it.
 */
#include "capture/screen_share.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>

#include "capture/private_directory.h"

namespace zorvant::capture {

namespace {

// Decision 4: no token in a log. The stand-in never prints it; a real helper's error text might.
std::string maskToken(std::string text, const std::string& token) {
  // An empty token must leave early: find("") matches at every position, so each pass would insert
  // three stars and the loop would never end.
  if (token.empty()) {
    return text;
  }
  // The search resumes behind the three stars just written, so a token that itself contains a star
  // cannot match its own replacement. With token "tok-1", "a=tok-1&b=tok-1" becomes "a=***&b=***".
  for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + 3)) {
    text.replace(at, token.size(), "***");
  }
  return text;
}

// Adds no line end of its own. Prefix and text go out in one fwrite, so output from the host
// thread and from a starting caller does not split them.
void writeDiagnostic(const std::string& text) {
  const std::string line = kScreenShareLogPrefix + text;
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Resolves the kernel's link to the running executable, so the result depends on neither the
// working directory nor argv. error must not be null; it is written only on failure.
std::optional<std::filesystem::path> ownExecutableFolder(std::string* error) {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    *error = "не удалось определить путь программы: " + ec.message();
    return std::nullopt;
  }
  if (!exe.has_parent_path()) {
    *error = "у пути программы нет папки: " + exe.string();
    return std::nullopt;
  }
  return exe.parent_path();
}

/** One started helper and the reader of its output; lives on the screen-share thread. */
class HelperRun {
 public:
  // The process stays owned by HelperHost; this object only reads from it. The token is kept
  // solely to mask it in the output.
  HelperRun(QProcess* process, EventEmitter emitEvent, std::string token)
      : process_(process), emitEvent_(std::move(emitEvent)), token_(std::move(token)) {}
  ~HelperRun() {
    if (log_ != nullptr) {
      std::fclose(log_);
    }
  }
  HelperRun(const HelperRun&) = delete;
  HelperRun& operator=(const HelperRun&) = delete;

  QProcess* process() const { return process_; }

  // Any failure here leaves log_ null, and the helper then runs with standard error as its only
  // log.
  void openLog(const std::optional<std::filesystem::path>& path) {
    if (!path || !path->has_parent_path()) {
      return;
    }
    std::error_code ec;
    std::filesystem::create_directories(path->parent_path(), ec);
    if (ec) {
      return;
    }
    // Append mode lets successive helpers share one file, even while an old one is still ending as
    // the new one already writes.
    log_ = std::fopen(path->c_str(), "ab");
  }

  // Drains both streams whichever one signalled. Each has its own buffer, so half a line from one
  // is never joined to text from the other.
  void readAvailable() {
    takeLines(stdoutBuffer_, process_->readAllStandardOutput());
    takeLines(stderrBuffer_, process_->readAllStandardError());
  }

  /** The last bytes of each stream, even without a line end, then the termination. */
  void finish(int exitCode, QProcess::ExitStatus status) {
    readAvailable();
    for (QByteArray* rest : {&stdoutBuffer_, &stderrBuffer_}) {
      if (!rest->isEmpty()) {
        handleLine(*rest);
        rest->clear();
      }
    }
    // A helper killed by a signal has no exit code.
    const std::string code = status == QProcess::NormalExit ? "Some(" + std::to_string(exitCode) + ")" : "None";
    record("процесс завершился, код: " + code + "\n");
  }

  void processError(const QString& message) { record("ошибка процесса: " + message.toStdString() + "\n"); }

 private:
  // Passes on complete lines, line end included, and keeps the rest for the next read. A buffer
  // "ab" plus data "c\nde\nf" gives "abc\n" and "de\n" and leaves "f". Decoding waits for the
  // whole line, so a UTF-8 character split between two reads stays intact.
  void takeLines(QByteArray& buffer, const QByteArray& data) {
    buffer.append(data);
    qsizetype start = 0;
    for (qsizetype end = buffer.indexOf('\n', start); end >= 0; end = buffer.indexOf('\n', start)) {
      handleLine(buffer.mid(start, end + 1 - start));
      start = end + 1;
    }
    buffer.remove(0, start);
  }

  void handleLine(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);  // invalid sequences become U+FFFD
    const std::string utf8 = text.toStdString();
    // Recorded before the event goes out, so the line is logged even when the emitter throws.
    record(utf8);
    if (isScreenShareFailureLine(utf8) && emitEvent_) {
      try {
        emitEvent_(kScreenShareFailedEvent, nlohmann::json(text.trimmed().toStdString()));
      } catch (...) {
        // The page is told nothing more than a failed emission would tell it.
      }
    }
  }

  // Both outputs receive the same masked text, and the flush makes each line readable in the file
  // while the helper is still running.
  void record(const std::string& text) {
    const std::string shown = maskToken(text, token_);
    writeDiagnostic(shown);
    if (log_ != nullptr) {
      std::fwrite(shown.data(), 1, shown.size(), log_);
      std::fflush(log_);
    }
  }

  QProcess* process_;
  EventEmitter emitEvent_;
  std::string token_;
  std::FILE* log_ = nullptr;
  QByteArray stdoutBuffer_;
  QByteArray stderrBuffer_;
};

}  // namespace

/** Owns the helpers; every method runs on the screen-share thread. */
class HelperHost : public QObject {
 public:
  // Returns the error text, or nullopt once the process runs and is registered under id. Blocks
  // the screen-share thread while the process starts.
  std::optional<std::string> start(std::uint64_t id, const std::filesystem::path& program,
                                   const QProcessEnvironment& environment,
                                   const std::optional<std::filesystem::path>& logPath, EventEmitter emitEvent,
                                   std::string token) {
    auto* process = new QProcess(this);
    process->setProgram(QString::fromStdString(program.string()));
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(QIODevice::ReadWrite);
    if (!process->waitForStarted()) {
      // The text has to be copied before the process that supplies it is deleted.
      std::string error = process->errorString().toStdString();
      delete process;
      return error;
    }
    auto run = std::make_unique<HelperRun>(process, std::move(emitEvent), std::move(token));
    run->openLog(logPath);
    // The raw pointer stays valid when the unique_ptr moves into the map, because only ownership
    // moves. The handlers below may use it until the finished handler erases the entry.
    HelperRun* reader = run.get();
    runs_[id] = std::move(run);
    connect(process, &QProcess::readyReadStandardOutput, this, [reader] { reader->readAvailable(); });
    connect(process, &QProcess::readyReadStandardError, this, [reader] { reader->readAvailable(); });
    connect(process, &QProcess::errorOccurred, this, [reader, process](QProcess::ProcessError error) {
      // A crash or a kill is told by the termination line; writes after the end are ignored by design.
      if (error != QProcess::Crashed && error != QProcess::WriteError && error != QProcess::FailedToStart) {
        reader->processError(process->errorString());
      }
    });
    connect(process, &QProcess::finished, this, [this, id, reader, process](int code, QProcess::ExitStatus status) {
      reader->finish(code, status);
      // Destroys the HelperRun and closes its log, so reader must not be used after this. The
      // process is still emitting its signal here, hence the deferred deletion.
      runs_.erase(id);
      process->deleteLater();
    });
    return std::nullopt;
  }

  void writeLine(std::uint64_t id, const QByteArray& line) {
    if (QProcess* process = running(id)) {
      process->write(line);
    }
  }

  // Asks first and forces later. An unknown or already ended helper is ignored.
  void stop(std::uint64_t id) {
    QProcess* process = running(id);
    if (process == nullptr) {
      return;
    }
    process->write("stop\n");
    // The process is the timer's context, so the callback is dropped if the helper ends and is
    // deleted within the 1.5 s. The kill comes before the closing of the input; a helper that
    // ignored "stop" therefore ends by signal and not by reading end of input.
    QTimer::singleShot(kHelperStopGrace, process, [process] {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
      }
      process->closeWriteChannel();
    });
  }

  // Closes the input without "stop" and without a kill timer, so the helper decides itself when to
  // end.
  void release(std::uint64_t id) {
    if (QProcess* process = running(id)) {
      process->closeWriteChannel();
    }
  }

  void shutdown() {
    for (auto& [id, run] : runs_) {
      QProcess* process = run->process();
      // Without this, waitForFinished would run the finished handler, which erases from runs_
      // while the loop walks it. It also means that helpers ended here leave no termination line
      // in the log.
      process->disconnect(this);
      process->kill();
      process->waitForFinished(5000);
      delete process;
    }
    runs_.clear();
  }

 private:
  // Gives null for an id that was never registered, has been erased or whose process has ended, so
  // callers can hold an outdated id.
  QProcess* running(std::uint64_t id) const {
    const auto found = runs_.find(id);
    if (found == runs_.end() || found->second->process()->state() == QProcess::NotRunning) {
      return nullptr;
    }
    return found->second->process();
  }

  std::map<std::uint64_t, std::unique_ptr<HelperRun>> runs_;
};

struct ScreenShareState::Impl {
  ScreenShareOptions options;
  // Guards current and nextId; the host's own data needs no lock because it is touched on its
  // thread alone.
  mutable std::mutex mutex;
  std::uint64_t current = 0;  // 0: no helper stored
  // Ids only grow, so a late command for an ended helper cannot reach a newer one. Counting from 1
  // leaves 0 free to mean "none".
  std::uint64_t nextId = 1;
  QThread thread;
  HelperHost* host = nullptr;
  std::once_flag started;

  // The helpers' thread starts with the first helper, so that an unused state needs no event loop.
  void ensureStarted() {
    std::call_once(started, [this] {
      thread.setObjectName(QStringLiteral("screenshare"));
      host = new HelperHost;
      host->moveToThread(&thread);
      thread.start();
    });
  }
  template <typename F>
  void onHostBlocking(F&& task) {
    ensureStarted();
    // A blocking call queued to the thread that waits for it would deadlock, for instance when an
    // emitter starts a new share from within its event.
    if (QThread::currentThread() == &thread) {
      task();
    } else {
      QMetaObject::invokeMethod(host, std::forward<F>(task), Qt::BlockingQueuedConnection);
    }
  }
  template <typename F>
  void onHost(F&& task) {
    ensureStarted();
    QMetaObject::invokeMethod(host, std::forward<F>(task), Qt::QueuedConnection);
  }

  /** Under the lock: the stored helper is taken out and asked to stop. */
  void stopStored() {
    std::uint64_t taken = 0;
    {
      std::lock_guard lock(mutex);
      // Reading and clearing in one step means that of two concurrent stops only one gets the id,
      // so "stop" is sent once.
      taken = std::exchange(current, 0);
    }
    if (taken != 0) {
      onHost([this, taken] { host->stop(taken); });
    }
  }
};

ScreenShareState::ScreenShareState(ScreenShareOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

ScreenShareState::~ScreenShareState() {
  // No helper was ever requested, so there is no thread to end.
  if (impl_->host == nullptr) return;
  // Calls queued earlier run first, but a pending stop loses its grace period: shutdown kills at
  // once. The host is deleted only after its thread has ended.
  impl_->onHostBlocking([this] { impl_->host->shutdown(); });
  impl_->thread.quit();
  impl_->thread.wait();
  delete impl_->host;
}

bool ScreenShareState::hasHelper() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->current != 0;
}

std::vector<std::pair<std::string, std::string>> helperEnvironment(const ScreenShareArgs& args,
                                                                   const std::string& framePath) {
  return {
      {"LK_URL", args.url},
      {"LK_TOKEN", args.token},
      {"QLMW_KIND", args.kind},
      {"QLMW_ID", std::to_string(args.id)},
      {"QLMW_HEIGHT", std::to_string(args.height)},
      {"QLMW_MAX_HEIGHT", std::to_string(args.maxHeight)},
      {"QLMW_FPS", std::to_string(args.fps)},
      {"QLMW_AUDIO", args.audio ? "1" : "0"},
      {"QLMW_DUMP_FRAME", framePath},
  };
}

// A byte-wise, case-sensitive search for either marker anywhere in the line, so a capitalised "Не
// стартовал" does not count.
bool isScreenShareFailureLine(const std::string& text) {
  return text.find("захват остановлен") != std::string::npos || text.find("не стартовал") != std::string::npos;
}

std::optional<std::string> startNativeScreenShare(ScreenShareState& state, const ScreenShareArgs& args,
                                                  EventEmitter emitEvent) {
  ScreenShareState::Impl& impl = *state.impl_;
  // The old helper is given up before anything can fail, so a start that returns an error leaves
  // none stored.
  impl.stopStored();

  // Decision 5: the frame file sits in a folder only this user can enter. Without one the helper
  // gets no frame path at all rather than a guessable one.
  std::string framePath;
  std::string folderError = "no folder configured";
  if (auto folder = impl.options.frameDirectory.empty()
                        ? std::nullopt
                        : ensurePrivateDirectory(impl.options.frameDirectory, &folderError)) {
    framePath = (*folder / kFrameFileName).string();
  } else {
    writeDiagnostic("нет личной папки для кадра: " + folderError + "\n");
  }

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : helperEnvironment(args, framePath)) {
    // Replaces an inherited variable of the same name, so values from the shell's own environment
    // do not reach the helper in place of these.
    environment.insert(QString::fromStdString(name), QString::fromStdString(value));
  }

  std::filesystem::path program = impl.options.helperProgram;
  if (program.empty()) {
    std::string error;
    const auto folder = ownExecutableFolder(&error);
    if (!folder) {
      return error;
    }
    program = *folder / kHelperProgramName;
  }

  std::optional<std::filesystem::path> logPath;
  if (impl.options.logDirectory) {
    logPath = *impl.options.logDirectory / kScreenShareLogName;
  }

  std::uint64_t id = 0;
  {
    std::lock_guard lock(impl.mutex);
    id = impl.nextId++;
  }
  std::optional<std::string> error;
  // Capturing locals by reference works only because this call waits for the task to finish.
  impl.onHostBlocking(
      [&] { error = impl.host->start(id, program, environment, logPath, std::move(emitEvent), args.token); });
  if (error) {
    return error;
  }

  std::uint64_t displaced = 0;
  {
    std::lock_guard lock(impl.mutex);
    // The id is stored only after a successful start. If the helper has already ended by then,
    // later commands find no running process and do nothing.
    displaced = std::exchange(impl.current, id);
  }
  // Another start stored its helper meanwhile: released, not stopped; its input closes.
  if (displaced != 0) {
    impl.onHost([&impl, displaced] { impl.host->release(displaced); });
  }
  return std::nullopt;
}

void stopNativeScreenShare(ScreenShareState& state) { state.impl_->stopStored(); }

void setNativeScreenHeight(ScreenShareState& state, std::uint32_t height) {
  ScreenShareState::Impl& impl = *state.impl_;
  std::lock_guard lock(impl.mutex);
  if (impl.current == 0) {
    return;
  }
  // Posted under the lock so a height never overtakes a later stop.
  const QByteArray line = "height " + QByteArray::number(height) + "\n";
  const std::uint64_t id = impl.current;
  // The id is copied while the lock is held, so the line goes to the helper stored now, even if
  // another replaces it before the task runs.
  impl.onHost([&impl, id, line] { impl.host->writeLine(id, line); });
}

}  // namespace zorvant::capture
