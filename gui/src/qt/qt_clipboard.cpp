/*
 * Converts between the program's clipboard items and Qt's MIME data, in both directions. Writing
 * builds a QMimeData from an item's entries and hands it to the system clipboard; reading borrows
 * the clipboard's current data and copies what it can use into entries or an HTML string. The
 * conversions take no clipboard themselves, so they work on any QMimeData.
 */
#include "qt/qt_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QStringDecoder>
#include <cstring>

namespace gui {

namespace {

QByteArray bytes_of(const std::vector<std::byte>& b) {
  return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

std::vector<std::byte> bytes_of(const QByteArray& a) {
  std::vector<std::byte> out(size_t(a.size()));
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (!a.isEmpty()) std::memcpy(out.data(), a.constData(), size_t(a.size()));
  return out;
}

}  // namespace

std::unique_ptr<QMimeData> mime_from_item(const ClipboardItem& item) {
  auto mime = std::make_unique<QMimeData>();
  bool text_set = false;
  for (const auto& e : item.entries) {
    if (auto* s = std::get_if<ClipboardString>(&e)) {
      // The first string wins; a later one is skipped together with its metadata.
      if (text_set) continue;  // one text per clipboard item
      text_set = true;
      mime->setText(QString::fromStdString(s->text));
      if (s->metadata) mime->setData(QString::fromUtf8(kClipboardMetadataMime.data(), qsizetype(kClipboardMetadataMime.size())),
                                     QByteArray::fromStdString(*s->metadata));
    } else if (auto* i = std::get_if<ClipboardImage>(&e)) {
      auto type = image_format_mime(i->format);
      QString t = QString::fromUtf8(type.data(), qsizetype(type.size()));
      // MIME data holds one value per type, so of two images in the same format the first is kept.
      if (!mime->hasFormat(t)) mime->setData(t, bytes_of(i->bytes));
    }
  }
  return mime;
}

std::optional<ClipboardItem> item_from_mime(const QMimeData& mime) {
  ClipboardItem item;
  if (mime.hasText()) {
    ClipboardString s{mime.text().toStdString(), std::nullopt};
    QString meta = QString::fromUtf8(kClipboardMetadataMime.data(), qsizetype(kClipboardMetadataMime.size()));
    if (mime.hasFormat(meta)) s.metadata = mime.data(meta).toStdString();
    item.entries.emplace_back(std::move(s));
  }
  bool any_image = false;
  for (const QString& f : mime.formats()) {
    if (!f.startsWith(QStringLiteral("image/"))) continue;
    auto fmt = image_format_from_mime(f.toStdString());
    // An unmapped image type leaves any_image false, so the decoded image below still gets its
    // chance.
    if (!fmt) continue;
    item.entries.emplace_back(ClipboardImage{*fmt, bytes_of(mime.data(f))});
    any_image = true;
  }
  if (!any_image && mime.hasImage()) {
    QImage img = qvariant_cast<QImage>(mime.imageData());
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    // A null image or a failed encoding adds no entry, so the item may still end up empty.
    if (!img.isNull() && img.save(&buf, "PNG")) item.entries.emplace_back(ClipboardImage{ImageFormat::Png, bytes_of(png)});
  }
  if (item.entries.empty()) return std::nullopt;
  return item;
}

std::optional<std::string> html_from_mime(const QMimeData& mime) {
  QString type = QStringLiteral("text/html");
  if (!mime.hasFormat(type)) return std::nullopt;
  QByteArray raw = mime.data(type);
  auto starts = [&](unsigned char a, unsigned char b) {
    return raw.size() >= 2 && (unsigned char)raw[0] == a && (unsigned char)raw[1] == b;
  };
  // The mark picks the byte order and is cut off before decoding: FF FE 41 00 becomes "A".
  if (starts(0xFF, 0xFE) || starts(0xFE, 0xFF)) {
    QStringDecoder dec(starts(0xFF, 0xFE) ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
    QString s = dec.decode(raw.mid(2));
    return s.toStdString();
  }
  // QString::fromUtf8 replaces invalid sequences with U+FFFD.
  return QString::fromUtf8(raw).toStdString();
}

void QtClipboard::write(const ClipboardItem& item) {
  // The clipboard takes ownership of the data, hence release().
  QGuiApplication::clipboard()->setMimeData(mime_from_item(item).release());
}

std::optional<ClipboardItem> QtClipboard::read() {
  // The clipboard owns this object, so it is read at once and neither kept nor deleted.
  const QMimeData* m = QGuiApplication::clipboard()->mimeData();
  return m ? item_from_mime(*m) : std::nullopt;
}

std::optional<std::string> QtClipboard::read_html() {
  const QMimeData* m = QGuiApplication::clipboard()->mimeData();
  return m ? html_from_mime(*m) : std::nullopt;
}

}  // namespace gui
