#pragma once
// The clipboard through QClipboard and QMimeData.
#include <QMimeData>
#include <memory>

#include "clipboard.h"

namespace gui {

// text/plain, the private metadata type, then each image under its own type, in order.
std::unique_ptr<QMimeData> mime_from_item(const ClipboardItem& item);
// The text (plus metadata when the private type is there), then every image/* format in the
// order offered; Qt's internal image alone is encoded as PNG. nullopt when nothing is readable.
std::optional<ClipboardItem> item_from_mime(const QMimeData& mime);
// text/html as UTF-8: UTF-16 when it starts with a byte-order mark, else UTF-8 with invalid
// sequences replaced by U+FFFD.
std::optional<std::string> html_from_mime(const QMimeData& mime);

class QtClipboard final : public PlatformClipboard {
 public:
  void write(const ClipboardItem& item) override;
  std::optional<ClipboardItem> read() override;
  std::optional<std::string> read_html() override;
};

}  // namespace gui
