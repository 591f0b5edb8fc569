#pragma once
// The clipboard: strings with optional private metadata, images in the order offered, and HTML.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace gui {

enum class ImageFormat : uint8_t { Png, Jpeg, Gif, Webp, Bmp, Tiff, Svg };
// "image/png" and back; nullopt for a type the layer does not read.
std::string_view image_format_mime(ImageFormat f);
std::optional<ImageFormat> image_format_from_mime(std::string_view mime);

// The private type that carries the metadata string (blocks in native markup).
inline constexpr std::string_view kClipboardMetadataMime = "application/x-velto-md-metadata";

struct ClipboardString {
  std::string text;
  std::optional<std::string> metadata;
  bool operator==(const ClipboardString&) const = default;
};
struct ClipboardImage {
  ImageFormat format = ImageFormat::Png;
  std::vector<std::byte> bytes;
  bool operator==(const ClipboardImage&) const = default;
};
struct ClipboardItem {
  std::vector<std::variant<ClipboardString, ClipboardImage>> entries;
  bool operator==(const ClipboardItem&) const = default;
  // The first string entry's text, if any.
  std::optional<std::string> text() const;
  std::optional<std::string> metadata() const;
  std::vector<ClipboardImage> images() const;
};

class PlatformClipboard {
 public:
  virtual ~PlatformClipboard() = default;
  virtual void write(const ClipboardItem&) = 0;
  virtual std::optional<ClipboardItem> read() = 0;
  virtual std::optional<std::string> read_html() = 0;
};

// An in-process clipboard: the test platform's, and a fallback for platforms without one.
class MemoryClipboard final : public PlatformClipboard {
 public:
  void write(const ClipboardItem& item) override {
    item_ = item;
    html_.reset();
  }
  std::optional<ClipboardItem> read() override { return item_; }
  std::optional<std::string> read_html() override { return html_; }
  // Tests: what another program put there.
  void set(ClipboardItem item, std::optional<std::string> html = std::nullopt) {
    item_ = std::move(item);
    html_ = std::move(html);
  }
  void set_text(std::string text, std::optional<std::string> metadata = std::nullopt) {
    set(ClipboardItem{{ClipboardString{std::move(text), std::move(metadata)}}});
  }
  void clear() {
    item_.reset();
    html_.reset();
  }
  const std::optional<ClipboardItem>& contents() const { return item_; }

 private:
  std::optional<ClipboardItem> item_;
  std::optional<std::string> html_;
};

}  // namespace gui
