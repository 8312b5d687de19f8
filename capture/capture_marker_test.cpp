// Marker edits on the scripted window system; the delayed removal is captured instead of slept on.

#include <gtest/gtest.h>

#include "capture/capture_marker.h"
#include "capture/fake/fake_platform.h"

namespace zorvant::capture {
namespace {

using fake::FakeWindow;
using fake::FakeWindowSystem;

// Holds one window and collects each scheduled removal with its delay, so a test decides when, or
// whether, it runs.
class CaptureMarkerTest : public ::testing::Test {
 protected:
  CaptureMarkerTest() { windows.windows->push_back(FakeWindow{.id = kId, .title = "Окно"}); }

  bool mark(std::uint32_t id) {
    return markCaptureWindow(windows, id, [this](std::chrono::milliseconds delay, std::function<void()> task) {
      delays.push_back(delay);
      pending.push_back(std::move(task));
    });
  }
  // Writes straight into the scripted window, as an application renaming itself would, so the
  // change does not appear in sentTitles().
  void setTitle(const std::string& title) { windows.windows->front().title = title; }
  void runPending() {
    for (auto& task : pending) {
      task();
    }
    pending.clear();
  }

  static constexpr std::uint32_t kId = 0x0420'0007;
  FakeWindowSystem windows;
  std::vector<std::chrono::milliseconds> delays;
  std::vector<std::function<void()>> pending;
};

struct TitleCase {
  const char* name;
  std::string before;
  std::string marked;    // title after mark
  bool sends;            // whether mark sends a title
  std::string unmarked;  // title after the removal
};

class MarkerTitleTest : public CaptureMarkerTest, public ::testing::WithParamInterface<TitleCase> {};

// Runs a full cycle per case: set the title, mark, check what was sent and scheduled, then remove.
TEST_P(MarkerTitleTest, MarkThenTheDelayedRemoval) {
  const TitleCase& c = GetParam();
  setTitle(c.before);
  EXPECT_TRUE(mark(kId));
  EXPECT_EQ(windows.titleOf(kId), c.marked);
  EXPECT_EQ(windows.sentTitles().size(), c.sends ? 1u : 0u);
  ASSERT_EQ(pending.size(), c.sends ? 1u : 0u) << "a mark that found the marker schedules nothing";
  if (c.sends) {
    EXPECT_EQ(delays.front(), std::chrono::milliseconds(10000));
  }
  runPending();
  // No removal was scheduled here, so the marker that was already there has to be taken out by a
  // direct call.
  if (!c.sends) {
    EXPECT_TRUE(unmarkCaptureWindow(windows, kId));
  }
  EXPECT_EQ(windows.titleOf(kId), c.unmarked);
}

const std::string kLong(1100, 'a');
const std::string kCut(1023, 'a');

// The split pair has 1022 + 2 = 1024 units; the cut at 1023 leaves half of the emoji, which
// becomes U+FFFD. In the 1100-unit title the marker lands behind unit 1023, so the removal
// succeeds only because it reads the title uncut.
INSTANTIATE_TEST_SUITE_P(
    Titles, MarkerTitleTest,
    ::testing::Values(
        TitleCase{"single_word", "Окно", "Окно qlmw7f-share", true, "Окно"},
        TitleCase{"empty", "", " qlmw7f-share", true, ""},
        TitleCase{"already_marked", "Окно qlmw7f-share", "Окно qlmw7f-share", false, "Окно"},
        TitleCase{"marker_as_own_text", "xqlmw7f-share", "xqlmw7f-share", false, "x"},
        TitleCase{"every_occurrence", "a qlmw7f-share bqlmw7f-share", "a qlmw7f-share bqlmw7f-share", false, "a b"},
        TitleCase{"cut_to_1023_units", kLong, kCut + " qlmw7f-share", true, kCut},
        TitleCase{"pair_split_by_the_cut", std::string(1022, 'a') + "😀", std::string(1022, 'a') + "\uFFFD qlmw7f-share",
                  true, std::string(1022, 'a') + "\uFFFD"},
        TitleCase{"invalid_bytes_become_replacement", "Окно\xff", "Окно\uFFFD qlmw7f-share", true, "Окно\uFFFD"}),
    [](const auto& info) { return std::string(info.param.name); });

// Zero is refused before any lookup, while 12345 is simply not in the window list.
TEST_F(CaptureMarkerTest, NoWindowAnswersFalseAndSchedulesNothing) {
  for (const std::uint32_t id : {0u, 12345u}) {
    EXPECT_FALSE(mark(id)) << id;
    EXPECT_FALSE(unmarkCaptureWindow(windows, id)) << id;
  }
  EXPECT_TRUE(pending.empty());
  EXPECT_TRUE(windows.sentTitles().empty());
}

// The window exists but refuses titles, so both commands get past the window check and fail at the
// write.
TEST_F(CaptureMarkerTest, UndeliveredTitleAnswersFalse) {
  windows.windows->front().acceptsTitle = false;
  EXPECT_FALSE(mark(kId));
  EXPECT_TRUE(pending.empty());
  setTitle("Окно qlmw7f-share");
  EXPECT_FALSE(unmarkCaptureWindow(windows, kId));
}

TEST_F(CaptureMarkerTest, UnmarkWithoutMarkerSendsNothing) {
  EXPECT_TRUE(unmarkCaptureWindow(windows, kId));
  EXPECT_TRUE(windows.sentTitles().empty());
}

// The new title still carries the marker; only the marker goes, and the old title is not restored.
TEST_F(CaptureMarkerTest, RemovalActsOnTheTitleTheWindowHasThen) {
  ASSERT_TRUE(mark(kId));
  setTitle("Новый заголовок qlmw7f-share");
  runPending();
  EXPECT_EQ(windows.titleOf(kId), "Новый заголовок");
}

// Making the window unreadable stands for closing it. The single sent title is the one from the
// mark itself.
TEST_F(CaptureMarkerTest, RemovalForAWindowClosedMeanwhileDoesNothing) {
  ASSERT_TRUE(mark(kId));
  windows.windows->front().readable = false;
  runPending();
  EXPECT_EQ(windows.sentTitles().size(), 1u);
}

}  // namespace
}  // namespace zorvant::capture
