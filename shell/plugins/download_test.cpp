/*
 * Checks how a suggested download name becomes a path in the download folder. The test for taken
 * names is handed in as a function, so a set of paths plays the disk and no file is created. The
 * table covers cleaning and numbering; the last test covers running out of numbers.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <set>

#include "shell/plugins/plugins.h"

namespace zorvant::shell {
namespace {

struct Case {
  const char* suggested;
  std::vector<const char*> taken;
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// It makes a failing case print its suggested name.
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.suggested << '"'; }

class DownloadTarget : public ::testing::TestWithParam<Case> {};

TEST_P(DownloadTarget, StaysInTheFolderAndNeverOverwrites) {
  const Case& c = GetParam();
  std::set<QString> taken;
  // downloadTarget asks about full paths, so the bare names of the table get the folder in front
  // before they can match.
  for (const char* name : c.taken) taken.insert(QStringLiteral("/home/u/Downloads/") + QString::fromUtf8(name));
  const QString path = downloadTarget(QStringLiteral("/home/u/Downloads"), QString::fromUtf8(c.suggested),
                                      [&](const QString& p) { return taken.count(p) > 0; });
  EXPECT_EQ(path.toStdString(), c.expected);
}

// With "a.md", "a (1).md" and "a (2).md" taken, n runs 1, 2, 3 and stops at "a (3).md". The only
// dot of ".hidden" is at index 0, so the number goes at the end. ".." loses both dots, is then
// empty and becomes "download".
INSTANTIATE_TEST_SUITE_P(
    Names, DownloadTarget,
    ::testing::Values(Case{"zorvant-general-2026-07-01.md", {}, "/home/u/Downloads/zorvant-general-2026-07-01.md"},
                      Case{"zorvant-общий-2026-07-01.md", {}, "/home/u/Downloads/zorvant-общий-2026-07-01.md"},
                      Case{"../../x.md", {}, "/home/u/Downloads/x.md"},
                      Case{"/etc/passwd", {}, "/home/u/Downloads/passwd"},
                      Case{"..\\..\\win.md", {}, "/home/u/Downloads/win.md"},
                      Case{"bell\x07name\x7f.md", {}, "/home/u/Downloads/bellname.md"},
                      Case{"\u202Egpj.exe", {}, "/home/u/Downloads/gpj.exe"},
                      Case{"a\u2066b\u2069\u202Ac\u202C.md", {}, "/home/u/Downloads/abc.md"},
                      Case{"trailing. . ", {}, "/home/u/Downloads/trailing"},
                      Case{"..", {}, "/home/u/Downloads/download"}, Case{"", {}, "/home/u/Downloads/download"},
                      Case{"a.md", {"a.md"}, "/home/u/Downloads/a (1).md"},
                      Case{"a.md", {"a.md", "a (1).md", "a (2).md"}, "/home/u/Downloads/a (3).md"},
                      Case{".hidden", {".hidden"}, "/home/u/Downloads/.hidden (1)"},
                      Case{"notes", {"notes"}, "/home/u/Downloads/notes (1)"}));

// After the plain name and 1000 numbered ones the result is an empty path, which installDownloads
// takes as the signal to cancel.
TEST(DownloadTargetLimit, GivesUpWhenEveryNumberedNameIsTaken) {
  EXPECT_TRUE(
      downloadTarget(QStringLiteral("/d"), QStringLiteral("a.md"), [](const QString&) { return true; }).isEmpty());
}

}  // namespace
}  // namespace zorvant::shell
