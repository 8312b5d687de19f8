// Listing rules over the scripted platform: order, filters, the 44-window limit, primary fallback.

#include <gtest/gtest.h>

#include <QImage>

#include <functional>

#include "capture/capture_sources.h"
#include "capture/fake/fake_platform.h"

namespace zorvant::capture {
namespace {

using fake::FakeCaptureBackend;
using fake::FakeMonitor;
using fake::FakeWindow;
using fake::FakeWindowSystem;

constexpr std::uint32_t kOwnPid = 4242;

// The colour is irrelevant; what matters is that the image is not null, since the fake backend
// reports a null one as a failed capture.
QImage solid(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  return image;
}

// Reduces a listing to its ids, so that one comparison checks both content and order.
std::vector<std::uint32_t> ids(const std::vector<CaptureSource>& sources) {
  std::vector<std::uint32_t> out;
  for (const auto& source : sources) {
    out.push_back(source.id);
  }
  return out;
}

// One change to an otherwise acceptable window, and whether the window is still listed afterwards.
struct WindowCase {
  const char* name;
  std::function<void(FakeWindow&)> change;
  bool listed;
};

class WindowFilterTest : public ::testing::TestWithParam<WindowCase> {};

// With no monitors scripted, the size of the result depends on this window alone: 1 or 0.
TEST_P(WindowFilterTest, ListsOnlyOfferableWindows) {
  FakeCaptureBackend backend;
  FakeWindowSystem windows;
  FakeWindow window{.id = 7, .pid = 99};
  GetParam().change(window);
  windows.windows->push_back(window);

  const auto sources = listCaptureSources(backend, windows, kOwnPid);
  EXPECT_EQ(sources.size(), GetParam().listed ? 1u : 0u);
}

// "plain" proves that the unchanged window passes, so each rejection below is due to its own
// change. The size limits are tested on both sides: 80x60 is listed, while a width of 79 or a
// height of 59 is not. In "title_not_utf8" the bytes ED A0 80 encode a surrogate, which the check
// refuses at the second byte. "closed_after_enumeration" still appears in the enumeration, but its
// flags can no longer be read.
INSTANTIATE_TEST_SUITE_P(
    Filters, WindowFilterTest,
    ::testing::Values(WindowCase{"plain", [](FakeWindow&) {}, true},
                      WindowCase{"smallest_listed_80x60",
                                 [](FakeWindow& w) {
                                   w.size = WindowSize{80, 60};
                                 },
                                 true},
                      WindowCase{"width_79",
                                 [](FakeWindow& w) {
                                   w.size = WindowSize{79, 600};
                                 },
                                 false},
                      WindowCase{"height_59",
                                 [](FakeWindow& w) {
                                   w.size = WindowSize{800, 59};
                                 },
                                 false},
                      WindowCase{"size_unreadable", [](FakeWindow& w) { w.size = std::nullopt; }, false},
                      WindowCase{"invisible", [](FakeWindow& w) { w.flags.visible = false; }, false},
                      WindowCase{"minimised", [](FakeWindow& w) { w.flags.minimised = true; }, false},
                      WindowCase{"child", [](FakeWindow& w) { w.flags.child = true; }, false},
                      WindowCase{"tool_window", [](FakeWindow& w) { w.flags.toolWindow = true; }, false},
                      WindowCase{"own_process", [](FakeWindow& w) { w.pid = kOwnPid; }, false},
                      WindowCase{"unknown_process", [](FakeWindow& w) { w.pid = 0; }, true},
                      WindowCase{"empty_title", [](FakeWindow& w) { w.title = ""; }, false},
                      WindowCase{"blank_title", [](FakeWindow& w) { w.title = " \t\u3000 "; }, false},
                      WindowCase{"title_not_utf8", [](FakeWindow& w) { w.title = "Окно \xed\xa0\x80"; }, false},
                      WindowCase{"title_unreadable", [](FakeWindow& w) { w.title = std::nullopt; }, false},
                      WindowCase{"closed_after_enumeration", [](FakeWindow& w) { w.readable = false; }, false},
                      WindowCase{"handle_zero", [](FakeWindow& w) { w.id = 0; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureSourcesTest, WindowEntryKeepsTitleAsGivenAndNamesTheProcess) {
  FakeCaptureBackend backend;
  FakeWindowSystem windows;
  // Three windows for three outcomes of the name lookup: a valid name, no known process, and a
  // name that is not UTF-8.
  windows.windows = {FakeWindow{.id = 11, .title = "  Документ — Редактор  ", .pid = 50},
                     FakeWindow{.id = 12, .title = "Без имени процесса", .pid = 0},
                     FakeWindow{.id = 13, .title = "Имя не UTF-8", .pid = 51}};
  // The name for 51 ends inside a three-byte sequence: it starts at index 3, and 3 + 3 exceeds the
  // length of 5. The entry for 0 would show up as an application name if the lookup were made for
  // an unknown process.
  windows.processNames = {{50, "editor"}, {51, "bad\xe2\x82"}, {0, "never-asked"}};

  const auto sources = listCaptureSources(backend, windows, kOwnPid);
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0].title, "  Документ — Редактор  ");
  EXPECT_EQ(sources[0].appName, "editor");
  EXPECT_EQ(sources[0].kind, "window");
  EXPECT_FALSE(sources[0].isPrimary);
  EXPECT_EQ(sources[1].appName, "");
  EXPECT_EQ(sources[2].appName, "");
}

// One entry per monitor in each vector; in `primary`, nullopt scripts a query that fails.
struct ScreenCase {
  const char* name;
  std::vector<std::optional<bool>> primary;
  std::vector<std::string> titles;
  std::vector<bool> expectedPrimary;
};

class ScreenListTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenListTest, TitlesAndPrimaryFlag) {
  FakeCaptureBackend backend;
  FakeWindowSystem windows;
  for (std::size_t i = 0; i < GetParam().primary.size(); ++i) {
    // The handles lie above 32 bits: 0x100000000 + 65 + i has to come out as id 65 + i.
    backend.monitorList->push_back(FakeMonitor{0x1'0000'0000ull + 65 + i, GetParam().primary[i], solid(64, 48)});
  }
  const auto sources = listCaptureSources(backend, windows, kOwnPid);
  ASSERT_EQ(sources.size(), GetParam().titles.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    EXPECT_EQ(sources[i].kind, "screen");
    EXPECT_EQ(sources[i].id, 65 + i) << "the low 32 bits of the handle";
    EXPECT_EQ(sources[i].title, GetParam().titles[i]);
    EXPECT_EQ(sources[i].isPrimary, GetParam().expectedPrimary[i]) << i;
    EXPECT_EQ(sources[i].appName, "");
  }
}

// A single monitor gets the title without a number. When no monitor is flagged, or the query fails
// for all of them, the first becomes primary; a flag on the second leaves the first alone.
INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenListTest,
    ::testing::Values(
        ScreenCase{"one_flagged", {true}, {"Весь экран"}, {true}},
        ScreenCase{"one_unflagged_is_primary", {false}, {"Весь экран"}, {true}},
        ScreenCase{"second_flagged", {false, true}, {"Экран 1", "Экран 2"}, {false, true}},
        ScreenCase{
            "none_flagged_first_wins", {false, false, false}, {"Экран 1", "Экран 2", "Экран 3"}, {true, false, false}},
        ScreenCase{"primary_test_fails", {std::nullopt, std::nullopt}, {"Экран 1", "Экран 2"}, {true, false}},
        ScreenCase{"no_monitors", {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Takes away one list at a time and expects the other to come through unchanged.
TEST(CaptureSourcesTest, ScreensComeFirstAndEachListFailsAlone) {
  FakeCaptureBackend backend;
  FakeWindowSystem windows;
  backend.monitorList->push_back(FakeMonitor{1, true, solid(64, 48)});
  windows.windows->push_back(FakeWindow{.id = 5, .pid = 1});

  EXPECT_EQ(ids(listCaptureSources(backend, windows, kOwnPid)), (std::vector<std::uint32_t>{1, 5}));

  windows.windows = std::nullopt;
  EXPECT_EQ(ids(listCaptureSources(backend, windows, kOwnPid)), (std::vector<std::uint32_t>{1}));

  // The windows are restored before the monitors fail, so that only one list is missing.
  windows.windows = std::vector<FakeWindow>{FakeWindow{.id = 5, .pid = 1}};
  backend.monitorList = std::nullopt;
  EXPECT_EQ(ids(listCaptureSources(backend, windows, kOwnPid)), (std::vector<std::uint32_t>{5}));
}

// Ids 100 to 199 hold 33 multiples of 3, which leaves 67 acceptable windows, more than the limit.
// The 44th accepted one is 164, after 21 rejected ones.
TEST(CaptureSourcesTest, StopsAfter44AcceptedWindowsInEnumerationOrder) {
  FakeCaptureBackend backend;
  FakeWindowSystem windows;
  std::vector<std::uint32_t> expected;
  for (std::uint32_t id = 100; id < 200; ++id) {
    FakeWindow window{.id = id, .pid = 1};
    // Every third window is rejected and must not count towards the limit.
    if (id % 3 == 0) {
      // Rejected through its flags, before the title or the size is read.
      window.flags.minimised = true;
    } else if (expected.size() < kMaxCaptureWindows) {
      expected.push_back(id);
    }
    windows.windows->push_back(window);
  }
  const auto sources = listCaptureSources(backend, windows, kOwnPid);
  EXPECT_EQ(ids(sources), expected);
  EXPECT_EQ(sources.size(), 44u);
}

// Results 0 and 1 are the monitors, 2 to 4 the windows 10, 11 and 12. A source without a picture
// stays in the list.
TEST(CaptureSourcesTest, ThumbnailsOnlyForCapturedSources) {
  FakeCaptureBackend backend;
  FakeWindowSystem windows;
  // The null image makes the capture of the second monitor fail.
  backend.monitorList = {FakeMonitor{1, true, solid(640, 360)}, FakeMonitor{2, false, QImage()}};
  windows.windows = {FakeWindow{.id = 10, .pid = 1}, FakeWindow{.id = 11, .pid = 1}, FakeWindow{.id = 12, .pid = 1}};
  backend.capturable = std::set<std::uint32_t>{10, 12};
  // Window 11 has an image ready, so a thumbnail there would show that the capturable set was
  // ignored.
  backend.windowImages = {{10, solid(200, 100)}, {11, solid(200, 100)}};  // 11 is not capturable; 12 fails

  auto sources = listCaptureSources(backend, windows, kOwnPid);
  ASSERT_EQ(sources.size(), 5u);
  EXPECT_TRUE(sources[0].thumbnail.has_value());
  EXPECT_FALSE(sources[1].thumbnail.has_value());
  EXPECT_TRUE(sources[2].thumbnail.has_value());
  EXPECT_FALSE(sources[3].thumbnail.has_value());
  EXPECT_FALSE(sources[4].thumbnail.has_value());

  // With the set unreadable, even window 10 loses its thumbnail, though its image is still
  // scripted.
  backend.capturable = std::nullopt;
  sources = listCaptureSources(backend, windows, kOwnPid);
  ASSERT_EQ(sources.size(), 5u);
  EXPECT_FALSE(sources[2].thumbnail.has_value());
}

// Compares the exact text, because the key order is part of what is checked; comparing parsed
// objects could miss it.
TEST(CaptureSourcesTest, JsonKeepsTheFieldOrderAndNullThumbnail) {
  const std::vector<CaptureSource> sources{
      {4294967295u, "screen", "Весь экран", "", std::nullopt, true},
      {7, "window", "Окно", "editor", std::string("data:image/jpeg;base64,AA=="), false}};
  EXPECT_EQ(
      toJson(sources).dump(),
      R"([{"id":4294967295,"kind":"screen","title":"Весь экран","app_name":"","thumbnail":null,"is_primary":true},)"
      R"({"id":7,"kind":"window","title":"Окно","app_name":"editor","thumbnail":"data:image/jpeg;base64,AA==","is_primary":false}])");
}

}  // namespace
}  // namespace zorvant::capture
