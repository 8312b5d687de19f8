#include "capture/thumbnail.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

#include <cmath>
#include <limits>

namespace zorvant::capture {

std::uint32_t thumbnailHeight(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) {
    return 0;
  }
  // Single precision on purpose: 1366x768 must give 180 (179.91 rounds up), as the page expects.
  const float target = static_cast<float>(height) / static_cast<float>(width) * static_cast<float>(kThumbnailWidth);
  const float rounded = std::round(target);  // halves away from zero
  if (!(rounded < static_cast<float>(std::numeric_limits<std::uint32_t>::max()))) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  const auto value = static_cast<std::uint32_t>(rounded);
  return value < 1 ? 1 : value;
}

std::optional<std::string> makeThumbnail(const QImage& image) {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
    return std::nullopt;
  }
  const std::uint32_t height =
      thumbnailHeight(static_cast<std::uint32_t>(image.width()), static_cast<std::uint32_t>(image.height()));
  if (height > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) / kThumbnailWidth) {
    return std::nullopt;
  }
  // Dropping alpha before the area average gives the same colour channels as averaging RGBA and
  // dropping alpha afterwards, without Qt's premultiplied detour darkening translucent pixels.
  QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  if (argb.isNull()) {
    return std::nullopt;
  }
  QImage opaque(argb.constBits(), argb.width(), argb.height(), argb.bytesPerLine(), QImage::Format_RGB32);
  QImage scaled =
      opaque.scaled(kThumbnailWidth, static_cast<int>(height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
          .convertToFormat(QImage::Format_RGB888);
  if (scaled.isNull()) {
    return std::nullopt;
  }
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(kThumbnailQuality);
  if (!writer.write(scaled) || jpeg.isEmpty()) {
    return std::nullopt;
  }
  return std::string(kJpegDataUrlPrefix) + jpeg.toBase64().toStdString();
}

}  // namespace zorvant::capture
