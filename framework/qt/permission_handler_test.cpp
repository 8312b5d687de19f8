/*
 * Checks the media and clipboard decisions against tables of addresses, with no page or web engine
 * created. A row holds a policy, an address as text and the expected answer; the test body parses
 * the text into a QUrl and compares the result. Both decisions pass the address through originOf,
 * so the rows also pin down which parts of an address count: scheme, host and port do, path, query
 * and fragment do not.
 */
#include "framework/qt/permission_handler.h"

#include <gtest/gtest.h>

namespace zorvant::framework {
namespace {

using F = QWebEnginePage::Feature;

// The address stays text until the test body parses it, so a row can hold odd forms such as user
// info, an extra port or nothing at all.
struct FeatureCase {
  PermissionPolicy policy;
  F feature;
  const char* origin;
  bool granted;
};

class PermissionHandlerDecision : public ::testing::TestWithParam<FeatureCase> {};

TEST_P(PermissionHandlerDecision, GrantsMediaToTheAppPageOnly) {
  const auto& c = GetParam();
  // The address and feature number go into the failure message because the generated test name
  // carries only the row's index.
  EXPECT_EQ(grantsFeature(c.policy, c.feature, QUrl(QString::fromUtf8(c.origin))), c.granted)
      << c.origin << " feature " << static_cast<int>(c.feature);
}

constexpr auto kMain = PermissionPolicy::MainWindow;
constexpr auto kOther = PermissionPolicy::DenyAll;

INSTANTIATE_TEST_SUITE_P(Cases, PermissionHandlerDecision,
                         ::testing::Values(FeatureCase{kMain, F::MediaAudioCapture, "app://localhost", true},
                                           FeatureCase{kMain, F::MediaVideoCapture, "app://localhost", true},
                                           FeatureCase{kMain, F::MediaAudioVideoCapture, "app://localhost/", true},
                                           FeatureCase{kMain, F::DesktopVideoCapture, "app://localhost", true},
                                           FeatureCase{kMain, F::DesktopAudioVideoCapture, "app://localhost", true},
                                           FeatureCase{kMain, F::Notifications, "app://localhost", false},
                                           FeatureCase{kMain, F::Geolocation, "app://localhost", false},
                                           FeatureCase{kMain, F::MouseLock, "app://localhost", false},
                                           // Other origins, including ones that only look like the app's.
                                           FeatureCase{kMain, F::MediaAudioCapture, "https://example.org", false},
                                           FeatureCase{kMain, F::MediaVideoCapture, "http://localhost", false},
                                           FeatureCase{kMain, F::DesktopVideoCapture, "app://localhost.evil", false},
                                           FeatureCase{kMain, F::MediaAudioCapture, "app://localhost:81", false},
                                           FeatureCase{kMain, F::MediaAudioCapture, "app://user@localhost", false},
                                           FeatureCase{kMain, F::MediaAudioCapture, "", false},
                                           // Any other window: nothing at all.
                                           FeatureCase{kOther, F::MediaAudioCapture, "app://localhost", false},
                                           FeatureCase{kOther, F::DesktopVideoCapture, "app://localhost", false}));

struct ClipboardCase {
  PermissionPolicy policy;
  const char* pageUrl;
  bool allowed;
};

class ClipboardWriteDecision : public ::testing::TestWithParam<ClipboardCase> {};

TEST_P(ClipboardWriteDecision, AllowsTheAppPageInTheMainWindowOnly) {
  const auto& c = GetParam();
  EXPECT_EQ(grantsClipboardWrite(c.policy, QUrl(QString::fromUtf8(c.pageUrl))), c.allowed) << c.pageUrl;
}

INSTANTIATE_TEST_SUITE_P(Cases, ClipboardWriteDecision,
                         ::testing::Values(ClipboardCase{kMain, "app://localhost/index.html", true},
                                           ClipboardCase{kMain, "app://localhost/index.html?x=1#y", true},
                                           ClipboardCase{kMain, "https://example.org/", false},
                                           ClipboardCase{kMain, "http://localhost/", false},
                                           ClipboardCase{kMain, "app://localhost.evil/index.html", false},
                                           ClipboardCase{kMain, "app://localhost:81/index.html", false},
                                           ClipboardCase{kMain, "about:blank", false}, ClipboardCase{kMain, "", false},
                                           ClipboardCase{kOther, "app://localhost/whatsnew.html", false}));

}  // namespace
}  // namespace zorvant::framework
