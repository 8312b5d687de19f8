// The stand-in helper itself: the protocol the shell relies on and the switches the tests use.

#include <gtest/gtest.h>

#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

// The two streams are kept apart so that a test can tell where a line was written. An exit code of
// -1 means none was filled in.
struct HelperOutput {
  QByteArray out;
  QByteArray err;
  int exitCode = -1;
};

// Runs the helper once to its end. `vars` are laid over the test's own environment, so a switch
// already set there reaches the helper too.
HelperOutput runHelper(const QMap<QString, QString>& vars, const QByteArray& input) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (auto it = vars.begin(); it != vars.end(); ++it) {
    environment.insert(it.key(), it.value());
  }
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(ZORVANT_HELPER_PATH), {});
  EXPECT_TRUE(process.waitForStarted());
  process.write(input);
  // Closes the helper's input after the written bytes are sent. Without it the helper would go on
  // waiting for lines and the 10 s wait would fail.
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(10000));
  return {process.readAllStandardOutput(), process.readAllStandardError(), process.exitCode()};
}

// The id is the largest unsigned 32-bit value and must come back as the same text. "height -1"
// fails on the minus sign and is reported as an unknown line. The token is looked for on both
// streams.
TEST(HelperTest, AnswersItsInputLinesAndEndsAtEndOfInputWithoutPrintingTheToken) {
  const HelperOutput run = runHelper({{"LK_URL", "wss://media.example/rtc"},
                                      {"LK_TOKEN", "secret-token-value"},
                                      {"QLMW_KIND", "window"},
                                      {"QLMW_ID", "4294967295"}},
                                     "height 720\nheight -1\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.out.contains("env LK_URL=wss://media.example/rtc\n"));
  EXPECT_TRUE(run.out.contains("env QLMW_ID=4294967295\n"));
  EXPECT_TRUE(run.out.contains("высота: 720\n"));
  EXPECT_TRUE(run.out.contains("неизвестная строка: height -1\n"));
  EXPECT_TRUE(run.out.endsWith("ввод закрыт, выход\n"));
  EXPECT_FALSE(run.out.contains("secret-token-value"));
  EXPECT_FALSE(run.err.contains("secret-token-value"));
}

TEST(HelperTest, SwitchesScriptFailuresOddBytesAndAnEarlyExit) {
  const HelperOutput run = runHelper({{"ZORVANT_FAKE_HELPER_FAIL_LINE", "захват остановлен"},
                                      {"ZORVANT_FAKE_HELPER_FAIL_STDERR", "1"},
                                      {"ZORVANT_FAKE_HELPER_INVALID_UTF8", "1"},
                                      {"ZORVANT_FAKE_HELPER_EXIT_CODE", "3"},
                                      {"ZORVANT_FAKE_HELPER_TAIL", "без конца строки"}},
                                     "");
  // The exit code ends the helper before it reads input, so the tail is the last thing printed.
  EXPECT_EQ(run.exitCode, 3);
  // Exact equality shows that nothing else goes to the error stream.
  EXPECT_EQ(run.err, QByteArray("захват остановлен\n"));
  EXPECT_TRUE(run.out.contains("\xff\xfe"));
  // The leading line end belongs to the line before; the tail itself has none.
  EXPECT_TRUE(run.out.endsWith("\nбез конца строки"));
}

TEST(HelperTest, StopEndsItUnlessToldToIgnoreIt) {
  // "height 1" follows the stop and must get no answer, since the helper is gone by then.
  EXPECT_TRUE(runHelper({}, "stop\nheight 1\n").out.endsWith("остановка по запросу\n"));
  const HelperOutput ignoring = runHelper({{"ZORVANT_FAKE_HELPER_IGNORE_STOP", "1"}}, "stop\n");
  EXPECT_TRUE(ignoring.out.contains("stop проигнорирован\n"));
  // An ignored stop leaves end of input as the way out.
  EXPECT_TRUE(ignoring.out.endsWith("ввод закрыт, выход\n"));
}

}  // namespace
