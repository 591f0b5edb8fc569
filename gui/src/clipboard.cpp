/*
 * Maps image formats to MIME types and back through one table, picks strings and images out of a
 * clipboard item, and routes the app's clipboard calls. Each of those calls goes to the platform's
 * clipboard when it has one and otherwise to the app's fallback in memory.
 */
#include "clipboard.h"

#include <array>

namespace gui {

namespace {
constexpr std::array<std::pair<ImageFormat, std::string_view>, 7> kMimes = {{{ImageFormat::Png, "image/png"},
                                                                             {ImageFormat::Jpeg, "image/jpeg"},
                                                                             {ImageFormat::Gif, "image/gif"},
                                                                             {ImageFormat::Webp, "image/webp"},
                                                                             {ImageFormat::Bmp, "image/bmp"},
                                                                             {ImageFormat::Tiff, "image/tiff"},
                                                                             {ImageFormat::Svg, "image/svg+xml"}}};
}  // namespace

std::string_view image_format_mime(ImageFormat f) {
  for (auto [k, v] : kMimes)
    if (k == f) return v;
  return "image/png";
}

// The match is exact, so letter case and parameters count: "image/PNG" gives nullopt.
std::optional<ImageFormat> image_format_from_mime(std::string_view mime) {
  for (auto [k, v] : kMimes)
    if (v == mime) return k;
  // An alias accepted in this direction only: it maps to Jpeg, which goes back out as
  // "image/jpeg".
  if (mime == "image/jpg") return ImageFormat::Jpeg;
  return std::nullopt;
}

std::optional<std::string> ClipboardItem::text() const {
  for (const auto& e : entries)
    if (auto* s = std::get_if<ClipboardString>(&e)) return s->text;
  return std::nullopt;
}

// Stops at the first string entry even if that one has no metadata, so the result belongs to the
// same entry as text(); metadata on a later string is not found.
std::optional<std::string> ClipboardItem::metadata() const {
  for (const auto& e : entries)
    if (auto* s = std::get_if<ClipboardString>(&e)) return s->metadata;
  return std::nullopt;
}

std::vector<ClipboardImage> ClipboardItem::images() const {
  std::vector<ClipboardImage> out;
  for (const auto& e : entries)
    if (auto* i = std::get_if<ClipboardImage>(&e)) out.push_back(*i);
  return out;
}

}  // namespace gui

#include "app.h"

namespace gui {

namespace {
PlatformClipboard& clip(Platform& p, MemoryClipboard& fallback) {
  PlatformClipboard* c = p.clipboard();
  return c ? *c : fallback;
}
}  // namespace

void App::write_to_clipboard(ClipboardItem item) { clip(*platform_, fallback_clipboard_).write(item); }
std::optional<ClipboardItem> App::read_from_clipboard() { return clip(*platform_, fallback_clipboard_).read(); }
std::optional<std::string> App::read_html_from_clipboard() { return clip(*platform_, fallback_clipboard_).read_html(); }

}  // namespace gui
