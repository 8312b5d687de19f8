#pragma once
// The colour a window starts on, before its page paints. A page tells the native side the
// background of the theme it draws; the colours are kept by window label in a small JSON file of
// the data folder, so that the next start creates each window on the colour its page will draw.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvant::framework {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

/** "#rrggbb" in either case, and nothing else (no alpha, no short form, no names). */
std::optional<Rgb> parseHexColor(std::string_view text);

/** The lower-case "#rrggbb" form. */
std::string formatHexColor(Rgb colour);

/**
 * The colour the window `label` starts on: the one remembered for it in `remembered` (the file's
 * text: a JSON object of label to colour), else `configured`, else none. A remembered text that
 * cannot be read, or an entry that is no colour, counts as nothing remembered.
 */
std::optional<Rgb> startBackground(std::string_view remembered, std::string_view label,
                                   const std::optional<std::string>& configured);

/** `remembered` with the colour of `label` set; an unreadable text is replaced by a fresh object. */
std::string rememberBackground(std::string_view remembered, std::string_view label, Rgb colour);

/** The most a remembered text may weigh; a longer file is not read. */
inline constexpr std::size_t kMaxRememberedBackgrounds = 4096;

}  // namespace zorvant::framework
