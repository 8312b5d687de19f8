// Preview size, the data-URL form and that alpha is dropped rather than blended.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include "capture/thumbnail.h"

namespace zorvant::capture {
namespace {

// Reverses makeThumbnail: the prefix must sit at position 0, and the rest is decoded. Malformed
// Base64 yields an empty array and so a null image, not a partly decoded one.
QImage decode(const std::string& dataUrl) {
  const std::string prefix = kJpegDataUrlPrefix;
  EXPECT_EQ(dataUrl.rfind(prefix, 0), 0u);
  const QByteArray jpeg = QByteArray::fromBase64(QByteArray::fromStdString(dataUrl.substr(prefix.size())),
                                                 QByteArray::AbortOnBase64DecodingErrors);
  return QImage::fromData(jpeg, "JPEG");
}

struct SizeCase {
  int width;
  int height;
  int expectedHeight;  // 0: no thumbnail
};

class ThumbnailSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ThumbnailSizeTest, Is320WideWithTheSourceAspect) {
  const auto [width, height, expectedHeight] = GetParam();
  // A zero width or height makes this a null image, which is how the cases without a thumbnail
  // arise.
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::gray);
  const auto thumbnail = makeThumbnail(image);
  if (expectedHeight == 0) {
    EXPECT_FALSE(thumbnail.has_value());
    return;
  }
  ASSERT_TRUE(thumbnail.has_value());
  const QImage decoded = decode(*thumbnail);
  ASSERT_FALSE(decoded.isNull());
  EXPECT_EQ(decoded.width(), 320);
  EXPECT_EQ(decoded.height(), expectedHeight);
}

// 1280x1024 gives 1024 / 1280 * 320 = 256. 3000x1 gives about 0.11, which rounds to 0 and is then
// raised to 1 so the preview keeps a row.
INSTANTIATE_TEST_SUITE_P(Sizes, ThumbnailSizeTest,
                         ::testing::Values(SizeCase{1920, 1080, 180}, SizeCase{1280, 1024, 256},
                                           SizeCase{1366, 768, 180},                      // 179.91 rounds up
                                           SizeCase{3000, 1, 1}, SizeCase{100, 50, 160},  // enlarged
                                           SizeCase{0, 0, 0}, SizeCase{0, 10, 0}, SizeCase{10, 0, 0}));

TEST(ThumbnailTest, HeightRoundsHalvesAwayFromZeroAndSaturates) {
  EXPECT_EQ(thumbnailHeight(640, 1), 1u);  // 0.5 -> 1
  EXPECT_EQ(thumbnailHeight(640, 3), 2u);  // 1.5 -> 2
  // The scaled height would be 320 times the 32-bit maximum, so it is clamped.
  EXPECT_EQ(thumbnailHeight(1, 4294967295u), 4294967295u);
  EXPECT_EQ(thumbnailHeight(0, 5), 0u);
}

TEST(ThumbnailTest, TransparentPixelsKeepTheirColour) {
  QImage image(640, 360, QImage::Format_ARGB32);
  image.fill(qRgba(255, 0, 0, 0));  // fully transparent red: blending would give black
  const auto thumbnail = makeThumbnail(image);
  ASSERT_TRUE(thumbnail.has_value());
  // The preview is 320x180, so this is its centre. The loose bounds below leave room for JPEG
  // loss.
  const QColor pixel = decode(*thumbnail).pixelColor(160, 90);
  EXPECT_GT(pixel.red(), 200);
  EXPECT_LT(pixel.green(), 60);
}

}  // namespace
}  // namespace zorvant::capture
