#pragma once

#include <QImage>

#include <cstdint>
#include <optional>
#include <string>

namespace zorvant::capture {

inline constexpr int kThumbnailWidth = 320;
inline constexpr int kThumbnailQuality = 70;
inline constexpr char kJpegDataUrlPrefix[] = "data:image/jpeg;base64,";

/** Height of a 320-pixel-wide preview of a width x height image; 0 when either side is 0. */
std::uint32_t thumbnailHeight(std::uint32_t width, std::uint32_t height);

/** A 320-pixel-wide JPEG preview as a data URL; nullopt for an empty image or a failed encode. */
std::optional<std::string> makeThumbnail(const QImage& image);

}  // namespace zorvant::capture
