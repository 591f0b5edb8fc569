// The clipboard: the app's calls reach the platform's clipboard; QMimeData round trips keep the
// text, the private metadata, images in order and HTML in either encoding.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include "qt/qt_clipboard.h"
#include "support/test_util.h"

using namespace gui_test;

namespace {

// Follows clipboard items along three routes: through the app to the fake platform clipboard,
// through QMimeData by the conversion functions, and through the real Qt clipboard. One sample
// item, with text, metadata and two images, serves all three, and comparing whole items catches a
// lost or reordered part.
std::vector<std::byte> bytes(std::string_view s) {
  std::vector<std::byte> out;
  for (char c : s) out.push_back(std::byte(c));
  return out;
}

ClipboardItem sample() {
  return ClipboardItem{{ClipboardString{"第一段\nsecond", std::string("[{\"type\":\"paragraph\"}]")},
                        ClipboardImage{ImageFormat::Gif, bytes("GIF89a...")},
                        ClipboardImage{ImageFormat::Png, bytes("\x89PNG...")}}};
}

TEST(Clipboard, AppWritesAndReadsThroughThePlatform) {
  TestApp t;
  EXPECT_FALSE(t.app().read_from_clipboard());
  t.app().write_to_clipboard(sample());
  EXPECT_EQ(t.clipboard().contents(), sample());
  EXPECT_EQ(t.app().read_from_clipboard(), sample());
  // Fills the fake directly, as a copy made elsewhere would. The metadata written earlier must not
  // show up on this new text.
  t.clipboard().set(ClipboardItem{{ClipboardString{"x", std::nullopt}}}, "<b>x</b>");
  EXPECT_EQ(t.app().read_html_from_clipboard(), "<b>x</b>");
  EXPECT_EQ(t.app().read_from_clipboard()->text(), "x");
  EXPECT_EQ(t.app().read_from_clipboard()->metadata(), std::nullopt);
}

TEST(Clipboard, MimeRoundTripKeepsMetadataAndImageOrder) {
  auto mime = mime_from_item(sample());
  EXPECT_EQ(mime->text(), QString::fromUtf8("第一段\nsecond"));
  // Metadata travels under its own type, so the plain text above stays free of it.
  EXPECT_EQ(mime->data("application/x-velto-md-metadata"), QByteArray("[{\"type\":\"paragraph\"}]"));
  auto back = item_from_mime(*mime);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, sample());
  // Without the private type, no metadata.
  QMimeData plain;
  plain.setText("just text");
  EXPECT_EQ(item_from_mime(plain), (ClipboardItem{{ClipboardString{"just text", std::nullopt}}}));
  QMimeData empty;
  EXPECT_FALSE(item_from_mime(empty));
}

TEST(Clipboard, InternalImageAloneIsEncodedAsPng) {
  QImage img(3, 2, QImage::Format_ARGB32);
  img.fill(Qt::red);
  QMimeData m;
  // Stores a QImage without any encoded image format, so item_from_mime has to do the encoding
  // itself.
  m.setImageData(img);
  auto item = item_from_mime(m);
  ASSERT_TRUE(item);
  auto images = item->images();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].format, ImageFormat::Png);
  QImage decoded;
  // Decoding the bytes again shows that they are a real PNG and not just labelled as one.
  ASSERT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(images[0].bytes.data()), int(images[0].bytes.size()), "PNG"));
  EXPECT_EQ(decoded.size(), QSize(3, 2));
}

TEST(Clipboard, HtmlInEitherEncoding) {
  struct Row {
    QByteArray raw;
    std::string html;
  };
  // Byte order marks: FF FE for little endian, FE FF for big endian.
  QByteArray le("\xFF\xFE", 2), be("\xFE\xFF", 2);
  // Each UTF-16 unit is split by hand. U+4F60 becomes 60 4F in the first array and 4F 60 in the
  // second.
  for (char16_t c : std::u16string(u"<p>你好</p>")) {
    le.append(char(c & 0xFF)).append(char(c >> 8));
    be.append(char(c >> 8)).append(char(c & 0xFF));
  }
  // Without a mark the bytes are read as UTF-8. The stray FF in the last row turns into U+FFFD, EF
  // BF BD, and the text around it is kept.
  const Row rows[] = {
      {QByteArray("<p>plain</p>"), "<p>plain</p>"},
      {le, "<p>你好</p>"},
      {be, "<p>你好</p>"},
      {QByteArray("<p>\xFF bad</p>"), "<p>\xEF\xBF\xBD bad</p>"},
  };
  for (const auto& r : rows) {
    QMimeData m;
    m.setData("text/html", r.raw);
    EXPECT_EQ(html_from_mime(m), r.html);
  }
  QMimeData none;
  EXPECT_FALSE(html_from_mime(none));
}

TEST(Clipboard, QtClipboardRoundTrip) {
  QtClipboard c;
  c.write(sample());
  EXPECT_EQ(c.read(), sample());
  // Allocated with new because setMimeData takes ownership; it must not be deleted here or live on
  // the stack.
  auto* mime = new QMimeData();
  mime->setHtml("<i>x</i>");
  mime->setText("x");
  QGuiApplication::clipboard()->setMimeData(mime);
  EXPECT_EQ(c.read_html(), "<i>x</i>");
  EXPECT_EQ(c.read()->text(), "x");
}

}  // namespace
