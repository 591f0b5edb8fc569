/*
 * Checks the HTML made for printing a document: escaping, block markup, formulas, and how pictures
 * are found, scaled and embedded as data URIs. Tests build blocks with the helpers, wrap them with
 * doc_of, hand them to html::page and search the returned string for fragments; others call the
 * conversion functions directly. The fixture gives a test a temporary library with one tiny
 * picture, the same picture outside it, and the Chinese interface that the expected wording relies
 * on. Picture tests write their own files under root() before rendering, then read the pictures
 * back with embedded() or decoded() to compare type, size or colour.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <array>

#include "export/print_commands.h"
#include "export/print_page.h"
#include "editor/media/images.h"
#include "harness.h"
#include "model/time.h"
#include "support/files.h"
#include "support/formula.h"
#include "testing/pictures/large_png.h"
#include "themes/theme.h"

namespace print_page_test {

namespace fs = std::filesystem;
using Tag = model::BlockKind::Tag;

model::Block text_block(model::BlockKind kind, const std::string& text) {
  return model::Block(std::move(kind), model::RichText::plain(text));
}

// Takes the block and its children by value and moves them on, so nested calls build a tree from
// the leaves up.
model::Block with_kids(model::Block b, std::vector<model::Block> kids) {
  return model::Block::with_children(std::move(b), std::move(kids));
}

using test_docs::formula;

// The default title keeps the page off its fallback for a blank title, which Skeleton tests by
// passing spaces.
model::Document doc_of(std::vector<model::Block> blocks, const std::string& title = "Notes") {
  model::Document d;
  d.title = model::RichText::plain(title);
  d.blocks = std::move(blocks);
  return d;
}

std::string b64(const std::string& bytes) {
  // The length macro counts the terminating NUL that sodium writes, so the buffer is one longer
  // than the text: three bytes give a length of 5 for 4 characters.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // Drops that NUL. Left in, it would become part of the string and comparisons with a page would
  // fail.
  out.resize(out.size() - 1);
  return out;
}

// A real PNG signature followed by text no reader can decode. The type can be told from the first
// bytes, but the picture cannot be scaled, so tests expect it to be embedded byte for byte.
const std::string PNG = std::string("\x89PNG\r\n\x1A\n", 8) + "rest-of-picture";

size_t count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  // Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
  // in "aaa".
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// A library in a temporary folder (the default root) holding one picture, Chinese interface.
class PrintPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The same bytes lie inside the library and beside it, so when the outer file is refused the
    // reason is its place and not its content.
    test_files::write(dir / "lib/assets/p.png", PNG);
    test_files::write(dir / "outside.png", PNG);
  }
  // The body of a page of these blocks, the title heading included.
  std::string body(std::vector<model::Block> blocks, std::vector<std::string> sub_pages = {}) {
    const std::string page = html::page(doc_of(std::move(blocks)), sub_pages, root());
    // Cutting out the body leaves behind the stylesheet and the lang attribute of the html tag, so
    // a test can assert that words such as "lang" or "keep" are absent.
    const size_t from = page.find("<body>"), to = page.rfind("</body>");
    return page.substr(from + 6, to - from - 6);
  }
  fs::path root() const { return dir / "lib"; }
  // Must stay declared before home_, which is built from its path. Members are destroyed in
  // reverse order, so the home is given back before the folder object goes.
  test_files::TempDir dir;
  harness::ScopedHome home_{dir / "lib"};
  // Expected texts such as 未命名文档 and 天 depend on this. A test that wants English wording opens a
  // scope of its own on top.
  harness::ScopedEnglish chinese_{false};
  theme::ForceLight light_;
};

}  // namespace print_page_test

using namespace print_page_test;

TEST_F(PrintPage, TextConversions) {
  EXPECT_EQ(html::esc("a&b<c>\"d'e`f"), "a&amp;b&lt;c&gt;&quot;d&#39;e&#96;f");
  // The colour goes through HSLA and back, so this also checks the rounding: 0.2 × 255 = 51, which
  // is 33 in hexadecimal. An alpha below one switches to the rgba() form with three decimals.
  EXPECT_EQ(html::css(gui::Rgba{1, 0, 0.2f, 1}.to_hsla()), "#ff0033");
  EXPECT_EQ(html::css(gui::Rgba{0, 0, 0, 0.35f}.to_hsla()), "rgba(0,0,0,0.350)");

  struct Case {
    const char* name;
    model::Block block;
    std::string expected;
  };
  // Builds a paragraph of a single run whose marks are set by the callback before the text is
  // pushed, since the marks are passed along with the text.
  auto marked = [](const std::string& text, auto set) {
    model::Marks m;
    set(m);
    model::RichText rt;
    rt.push(text, m);
    return model::Block(model::BlockKind::Paragraph{}, std::move(rt));
  };
  // A link with a script address loses its anchor but keeps its text, while a quote inside a web
  // address is escaped so that it cannot end the href attribute. An empty block still yields a
  // line break.
  const Case cases[] = {
      {"line feed", text_block(model::BlockKind::Paragraph{}, "one\ntwo <x>"), "one<br>two &lt;x&gt;"},
      {"empty", text_block(model::BlockKind::Paragraph{}, ""), "<br>"},
      {"javascript link", marked("go", [](model::Marks& m) { m.set_link("javascript:alert(1)"); }), "go"},
      {"web link", marked("go", [](model::Marks& m) { m.set_link("https://x.org/?a=\"1\""); }),
       "<a href=\"https://x.org/?a=&quot;1&quot;\">go</a>"},
      {"marks outward", marked("t", [](model::Marks& m) {
         // All five marks and a link on one run fix the nesting order, from the link outside
         // through b, i, s and u to code inside.
         m.bold = m.italic = m.underline = m.strike = m.code = true;
         m.set_link("mailto:a@b.c");
       }), "<a href=\"mailto:a@b.c\"><b><i><s><u><code>t</code></u></s></i></b></a>"},
  };
  for (const Case& c : cases) EXPECT_EQ(html::inline_html(c.block), c.expected) << c.name;
}

TEST_F(PrintPage, ImageSources) {
  // The expected result wherever the small picture is embedded, whichever way its source was
  // written.
  const std::string png_uri = "data:image/png;base64," + b64(PNG);
  const std::string web = "https://img.example/a\"b.png";
  // The explicit length of 12 is needed because the bytes contain NULs; without it the string
  // would end after the seventh byte.
  const std::string gif("GIF89a\x01\0\x01\0..", 12);
  // The cached copy has to be stored under the name remote_name gives for the address, or the
  // lookup would miss it and the web address would come back instead.
  test_files::write(root() / "assets/remote" / editor::image::remote_name("https://img.example/cached.gif"), gif);
  // A cached copy that is a link leads nowhere: the page keeps the web address.
  fs::create_symlink(dir / "outside.png", root() / "assets/remote" / editor::image::remote_name("https://img.example/l.png"));
  struct Case {
    const char* name;
    std::string source;
    // No value means the source is refused. A web address that comes back unchanged or
    // percent-encoded means it was not embedded but may still be shown.
    std::optional<std::string> expected;
  };
  // QUJD is complete base64 for three bytes, so the extra "=" makes it malformed. The quote in the
  // uncached web address must come back as %22.
  const Case cases[] = {
      {"png data kept", png_uri, png_uri},
      {"svg data refused", "data:image/svg+xml;base64," + b64("<svg/>"), std::nullopt},
      {"bad padding refused", "data:image/png;base64,QUJD=", std::nullopt},
      {"over-long refused", "data:image/png;base64," + std::string(html::DATA_URI_LIMIT + 4, 'A'), std::nullopt},
      {"library file embedded", "assets/p.png", png_uri},
      {"file url embedded", "file://" + (root() / "assets/p.png").string(), png_uri},
      {"outside the library", (dir / "outside.png").string(), std::nullopt},
      {"climbing out", "assets/../../outside.png", std::nullopt},
      {"missing", "assets/none.png", std::nullopt},
      {"cached web picture", "https://img.example/cached.gif", "data:image/gif;base64," + b64(gif)},
      {"uncached web picture", web, "https://img.example/a%22b.png"},
      {"cached copy a link", "https://img.example/l.png", "https://img.example/l.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(html::data_uri(c.source, root()), c.expected) << c.name;

  // A Markdown file opened where it lies shows the pictures in its folder, and prints them.
  const fs::path notes = dir / "notes";
  // These pictures lie outside the library, so they can be embedded only through the extra folder
  // argument passed to data_uri below.
  test_files::write(notes / "pic.png", PNG);
  test_files::write(notes / "sub" / "deep.png", PNG);
  // With the folder given, both places are open: "pic.png" resolves beside the notes, while
  // "assets/p.png" does not exist there and must come from the library. Paths that leave both are
  // still refused.
  const Case beside[] = {
      {"beside, as the reader made it", (notes / "pic.png").string(), png_uri},
      {"in a folder beside", (notes / "sub" / "deep.png").string(), png_uri},
      {"relative to the file", "pic.png", png_uri},
      {"library file", "assets/p.png", png_uri},
      {"above the file's folder", (dir / "outside.png").string(), std::nullopt},
      {"climbing out of it", "../outside.png", std::nullopt},
  };
  for (const Case& c : beside) EXPECT_EQ(html::data_uri(c.source, root(), notes), c.expected) << c.name;
  model::BlockKind::Image picture;
  picture.src = (notes / "pic.png").string();
  const std::string page = html::page(doc_of({model::Block(model::BlockKind(picture))}), {}, root(), notes);
  // Checks the whole path through html::page, not just data_uri. The placeholder is looked for in
  // both languages, so the check does not hang on the interface language.
  EXPECT_NE(page.find(png_uri), std::string::npos);
  EXPECT_EQ(page.find("Image unavailable"), std::string::npos);
  EXPECT_EQ(page.find("图片不可用"), std::string::npos);

  // The type is read from the leading bytes, not from a file name. For WebP the mark comes at
  // offset 8, after RIFF and four size bytes. Unrecognised bytes are labelled image/png.
  const std::pair<std::string, std::string> types[] = {
      {"\xFF\xD8\xFF\xE0", "image/jpeg"}, {"RIFF....WEBPVP8 ", "image/webp"}, {"<svg xmlns", "image/svg+xml"},
      {"farbfeld", "application/octet-stream"}, {"????", "image/png"}};
  for (const auto& [bytes, type] : types) EXPECT_EQ(html::content_type(bytes), type) << type;
}

TEST_F(PrintPage, Skeleton) {
  // A title of nothing but spaces counts as blank, so both the title tag and the heading take the
  // fallback name.
  const std::string page = html::page(doc_of({}, "  "), {}, root());
  const std::string head =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>未命名文档</title><style>";
  // Compares the start of the page instead of searching in it, so nothing may come before the
  // doctype.
  EXPECT_EQ(page.substr(0, head.size()), head);
  EXPECT_NE(page.find("<h1 class=\"title\">未命名文档</h1>"), std::string::npos);
  EXPECT_TRUE(page.ends_with("</body></html>\n"));
  // The fixed lines and the one that keeps a heading with what follows it.
  EXPECT_EQ(html::style_sheet().size(), 5641u + 57);
  // The newline count and the byte size above pin the stylesheet, so a change to its text has to
  // be matched in these numbers.
  EXPECT_EQ(std::count(html::style_sheet().begin(), html::style_sheet().end(), '\n'), 65);
  EXPECT_EQ(count(page, "<style>"), 1u) << "no math, no second sheet";

  model::Document d = doc_of({}, "<b>&");
  d.icon = "🚀";
  // The space, parentheses and quote could end the url('…') value early; they are expected as %20,
  // %28, %29 and %27.
  d.cover = model::Cover{"https://x.org/a (1)'s.png", 0, 0};
  const std::string full = html::page(d, {}, root());
  EXPECT_NE(full.find("<title>&lt;b&gt;&amp;</title>"), std::string::npos);
  EXPECT_NE(full.find("<div class=\"cover\" style=\"background-image:url('https://x.org/a%20%281%29%27s.png')\">"),
            std::string::npos);
  EXPECT_NE(full.find("<div class=\"icon\">🚀</div>"), std::string::npos);
}

TEST_F(PrintPage, Blocks) {
  model::BlockKind::Code plain;
  model::BlockKind::Code cpp;
  cpp.lang = "C++";
  model::Table table;
  // The table's own width is the sum of its columns: 100 + 50 gives the expected 150px.
  table.widths = {100, 50};
  table.rows.resize(2);
  table.rows[0].resize(2);
  table.rows[1].resize(2);
  table.header_rows = 1;
  // The first cell spans both columns, so the second is covered and marked by spans of zero. Its
  // text must not reach the page, which is why "hidden" is among the absent strings.
  table.rows[0][0].colspan = 2;
  table.rows[0][1].colspan = 0;
  table.rows[0][1].rowspan = 0;
  table.rows[0][1].blocks.push_back(model::Block::paragraph("hidden"));
  table.rows[1][0].valign = "center";
  model::Countdown long_run;
  long_run.start_time = static_cast<uint64_t>(timeutil::now_ms());
  // One hundred days and an hour, in seconds. The spare hour keeps the day count at 100 although
  // some time passes between taking the start time and rendering.
  long_run.duration = 100 * 86'400.0 + 3'600;
  // Not a valid colour, and with a semicolon that could add a declaration to the style attribute.
  // The case expects the default #3A85F7 and no trace of this text.
  long_run.color = "red;x:y";
  model::BlockKind::Column zero;
  zero.ratio = 0;
  // Levels outside the range are clamped: 0 is shown as h1 and 12 as h9.
  model::BlockKind::Heading h0{0}, h2{2}, h12{12};
  model::BlockKind::Image missing;
  missing.src = "assets/none.png";
  model::BlockKind::Numbered five;
  // An explicit number starts the count, and the items after it carry on with 6 and 7. The
  // paragraph between breaks the run, so the last item starts again at 1.
  five.seq = 5;

  struct Case {
    const char* name;
    std::vector<model::Block> blocks;
    // Strings that must be found somewhere in the body; their order among themselves is not
    // checked.
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // Bullet styles repeat after three depths, so the fourth level is d0 again. For headings in a
  // row, the absent string is what the page would hold if the keep wrapper closed before the
  // bullet instead of around it.
  const Case cases[] = {
      {"empty paragraph", {text_block(model::BlockKind::Paragraph{}, "")}, {"<div class=\"b\"><br></div>"}, {}},
      {"bullet depths",
       {with_kids(text_block(model::BlockKind::Bulleted{}, "a"),
                  {with_kids(text_block(model::BlockKind::Bulleted{}, "b"),
                             {with_kids(text_block(model::BlockKind::Bulleted{}, "c"),
                                        {text_block(model::BlockKind::Bulleted{}, "d")})})})},
       {"d0\"></i></span><div class=\"lb\"><div class=\"\">a", "d1\"></i></span><div class=\"lb\"><div class=\"\">b",
        "d2\"></i></span><div class=\"lb\"><div class=\"\">c", "d0\"></i></span><div class=\"lb\"><div class=\"\">d"},
       {}},
      {"to-dos",
       {text_block(model::BlockKind::Checkbox{true}, "x"), text_block(model::BlockKind::Checkbox{false}, "y")},
       {"<span class=\"box on\"></span><div class=\"lb\"><div class=\"done\">x",
        "<span class=\"box\"></span><div class=\"lb\"><div class=\"\">y"},
       {}},
      {"numbering",
       {text_block(five, "a"), text_block(model::BlockKind::Numbered{}, "b"), text_block(model::BlockKind::Numbered{}, "c"),
        text_block(model::BlockKind::Paragraph{}, "p"), text_block(model::BlockKind::Numbered{}, "d")},
       {"5.</span><div class=\"lb\"><div class=\"\">a", "6.</span><div class=\"lb\"><div class=\"\">b",
        "7.</span><div class=\"lb\"><div class=\"\">c", "1.</span><div class=\"lb\"><div class=\"\">d"},
       {}},
      {"heading levels", {text_block(h0, "a"), text_block(h12, "b")}, {"class=\"b h h1\">a", "class=\"b h h9\">b"}, {}},
      // A heading is kept on one page with what follows it.
      {"a heading kept with the block after it",
       {text_block(model::BlockKind::Paragraph{}, "before"), text_block(h2, "a"), text_block(model::BlockKind::Paragraph{}, "b"),
        text_block(model::BlockKind::Paragraph{}, "c")},
       {"<div class=\"b\">before</div><div class=\"keep\"><div class=\"b h h2\">a</div><div class=\"b\">b</div></div><div "
        "class=\"b\">c</div>"},
       {}},
      {"headings in a row kept with the block after them",
       {text_block(h0, "x"), text_block(h2, "y"), text_block(model::BlockKind::Bulleted{}, "z")},
       {"<div class=\"keep\"><div class=\"b h h1\">x</div><div class=\"b h h2\">y</div><div class=\"li\">"},
       {"</div></div><div class=\"li\">"}},
      {"a heading with children keeps them",
       {with_kids(text_block(h2, "a"), {text_block(model::BlockKind::Paragraph{}, "k")}),
        text_block(model::BlockKind::Paragraph{}, "after")},
       {"<div class=\"keep\"><div class=\"b h h2\">a</div><div class=\"kids\"><div class=\"b\">k</div></div></div><div "
        "class=\"b\">after</div>"},
       {}},
      {"a last heading has nothing to keep", {text_block(model::BlockKind::Paragraph{}, "p"), text_block(h2, "end")}, {},
       {"keep"}},
      {"plain code", {text_block(plain, "int <x>;")}, {"<pre>int &lt;x&gt;;</pre>"}, {"lang", "<span"}},
      {"coloured code", {text_block(cpp, "return 1;")}, {"<div class=\"lang\">C++</div>", "<span style=\"color:#"}, {}},
      {"table",
       {model::Block(model::BlockKind(table))},
       {"<table style=\"width:150px\"><colgroup><col style=\"width:100px\"><col style=\"width:50px\"></colgroup>",
        "<tr><th colspan=\"2\">", "<td style=\"vertical-align:middle;\">"},
       {"hidden", "rowspan", "colspan=\"1\""}},
      {"countdown of 100 days",
       {model::Block(model::BlockKind(long_run))},
       {"style=\"--cd:#3A85F7\"", "<span><b>100</b><i>天</i></span><b class=\"sep\">:</b>"},
       {"red"}},
      {"countdown never started",
       {model::Block(model::BlockKind(model::Countdown{}))},
       {"<span><b>00</b><i>天</i></span><b class=\"sep\">:</b><span><b>00</b><i>时</i></span>"},
       {}},
      {"grid of zero ratios",
       {with_kids(model::Block(model::BlockKind::Grid{}), {model::Block(model::BlockKind(zero))})},
       {"<div class=\"grid\"><div class=\"col\" style=\"flex:0.0000 1 0\">"},
       {}},
      {"picture unavailable", {model::Block(model::BlockKind(missing))}, {"<div class=\"img\"><div class=\"raw\">图片不可用</div></div>"}, {}},
      {"empty sub-page list", {model::Block(model::BlockKind::SubPageList{})}, {"<div class=\"subpages\"></div>"}, {}},
  };
  for (const Case& c : cases) {
    // Each case is rendered on a page of its own, so numbering and headings cannot carry over from
    // one case to the next.
    const std::string out = body(c.blocks);
    for (const std::string& p : c.present) EXPECT_NE(out.find(p), std::string::npos) << c.name << ": " << p << "\n" << out;
    for (const std::string& a : c.absent) EXPECT_EQ(out.find(a), std::string::npos) << c.name << ": " << a << "\n" << out;
  }
  // Sub-page titles follow the rule for the document's title: a blank one is listed under the
  // fallback name.
  EXPECT_NE(body({model::Block(model::BlockKind::SubPageList{})}, {"  ", "Plan"}).find("<div>📄 未命名文档</div><div>📄 Plan</div>"),
            std::string::npos);
}

TEST_F(PrintPage, Formulas) {
  const std::string page = html::page(doc_of({formula("\\begin{equation}x^2\\end{equation}")}), {}, root());
  EXPECT_NE(page.find("<div class=\"mathb\"><span class=\"katex"), std::string::npos);
  // A page with a formula carries a second stylesheet, the one that holds the embedded fonts; a
  // page without math has one.
  EXPECT_EQ(count(page, "<style>"), 2u);
  EXPECT_NE(page.find("src:url(data:font/ttf;base64,"), std::string::npos);
  EXPECT_EQ(page.find("fonts/KaTeX"), std::string::npos) << "no font is fetched from elsewhere";

  // Neither a rejected source nor a set one can bring its own markup onto the page.
  const std::string attack = "\\text{<img src=x onerror=alert(1)>}";
  // The brace is never closed, so the source cannot be set. It comes back as escaped text inside a
  // code tag.
  const std::string rejected = "\\frac{<script>";
  EXPECT_EQ(html::math(rejected), "<code>\\frac{&lt;script&gt;</code>");
  const std::string set = html::math(attack);
  // Looks for the opening tags rather than the words, as the formula's text may still be shown in
  // escaped form.
  EXPECT_EQ(set.find("<img"), std::string::npos) << set;
  EXPECT_EQ(set.find("<script"), std::string::npos) << set;
}

namespace print_page_test {

// A picture's bytes in a format, `w` × `h`, a gradient so that it is no blank page.
std::string picture(int w, int h, const char* format, bool alpha = false,
                    QImageIOHandler::Transformation turn = QImageIOHandler::TransformationNone) {
  QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    // Both formats hold 32 bits a pixel, which is what makes it valid to write the row as QRgb
    // values.
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) row[x] = qRgba(x * 255 / w, y * 255 / h, 128, alpha ? 128 : 255);
  }
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  // For JPEG the turn is stored as orientation metadata and the pixels stay as they are, so a
  // reader has to apply it to get the picture upright.
  writer.setTransformation(turn);
  // EXPECT and not ASSERT, because an ASSERT macro returns without a value and cannot be used in a
  // function that returns a string.
  EXPECT_TRUE(writer.write(img)) << writer.errorString().toStdString();
  return out.toStdString();
}

// The pictures of a page: the type of each data URI and the size of its picture, in page order.
struct Embedded {
  std::string type;
  QSize size;
  // Length of the decoded picture file, not of its longer base64 text.
  size_t bytes = 0;
};
std::vector<Embedded> embedded(const std::string& page) {
  std::vector<Embedded> out;
  for (size_t at = page.find("data:image/"); at != std::string::npos; at = page.find("data:image/", at + 1)) {
    const size_t semi = page.find(";base64,", at);
    // A URI ends at a quote or a closing parenthesis, which covers both an attribute and a CSS
    // url(). A bare URI has no such end, so a caller has to add one.
    const size_t end = page.find_first_of("\"')", semi);
    const std::string payload = page.substr(semi + 8, end - semi - 8);
    // Decoded bytes are fewer than the base64 characters, so the payload's size is room enough;
    // the real length is cut to afterwards.
    std::string bytes(payload.size(), '\0');
    size_t len = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), payload.data(), payload.size(),
                      nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL);
    bytes.resize(len);
    QImage img = QImage::fromData(QByteArray::fromStdString(bytes));
    // The offset of 5 skips "data:", leaving a type such as image/png. A picture Qt cannot decode
    // is still listed, with a size of 0 × 0.
    out.push_back({page.substr(at + 5, semi - at - 5), img.size(), len});
  }
  return out;
}

// The picture of a data URI.
QImage decoded(const std::string& uri) {
  return QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(uri.substr(uri.find(',') + 1))));
}

// Allows a difference of 2 in each channel, alpha included, for the rounding that scaling brings.
bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2 &&
         std::abs(a.alpha() - b.alpha()) <= 2;
}

// The signature and header of an 8-bit RGB PNG picture of w × h, and nothing more.
std::string png_header(uint32_t w, uint32_t h) {
  // The eight signature bytes, the chunk length 13 in four bytes, and the chunk name. The length
  // of 16 is given because the string contains NULs.
  std::string out("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
  // PNG stores numbers with the highest byte first: 20,000 is 0x4E20 and becomes 00 00 4E 20.
  for (uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xFF));
  out += std::string("\x08\x02\0\0\0\0\0\0\0", 9);  // depth, colour type, methods, a CRC left unchecked
  return out;
}

}  // namespace print_page_test

TEST_F(PrintPage, PicturesGoOnThePageAtWhatItCanShow) {
  // 300 pixels to the printed inch, 96 CSS pixels to it: 3.125 picture pixels to a CSS pixel,
  // and the page's printable width is 665.7 CSS pixels, so at most 2,080 picture pixels across.
  test_files::write(root() / "assets/wide.jpg", picture(4000, 3000, "jpeg"));
  test_files::write(root() / "assets/small.jpg", picture(600, 400, "jpeg"));
  test_files::write(root() / "assets/clear.png", picture(5000, 1000, "png", true));
  test_files::write(root() / "assets/turned.jpg",
                    picture(6000, 2400, "jpeg", false, QImageIOHandler::TransformationRotate90));
  // Over the reader's limit for a picture decoded whole (256 MiB): it must scale as it decodes.
  velto_testing::write_large_png(root() / "assets/huge.png", 9'000, 7'500);
  // 16 bits a channel: eight bytes a pixel, so decoded whole it passes the reader's limit.
  velto_testing::write_large_png(root() / "assets/deep.png", 6'000, 4'500, false, 16);
  // A file larger than one picture is embedded with (its rows stored as they are, 24 MB).
  velto_testing::write_large_png(root() / "assets/heavy.png", 4'000, 2'000, false, 8, false, 0);
  // Guards the case itself: were the file within the limit, the page could embed it unchanged and
  // the test would no longer exercise shrinking an oversized file.
  ASSERT_GT(fs::file_size(root() / "assets/heavy.png"), html::FILE_LIMIT);
  // Small enough for the page as it is, but not within the limit: encoded again at its size.
  velto_testing::write_large_png(root() / "assets/plain16.png", 2'000, 1'400, false, 16, true, 0);
  // At 2,000 pixels across, this one is under the page's 2,080, so its file size is the sole
  // reason to encode it again.
  ASSERT_GT(fs::file_size(root() / "assets/plain16.png"), html::FILE_LIMIT);
  // Interlaced, 16 bits and see-through: held whole at 8 bits a channel, then scaled.
  velto_testing::write_large_png(root() / "assets/interlaced.png", 3'000, 2'000, true, 16, true);
  // Width and height are in CSS pixels and the crop is in fractions of the picture. With no width
  // given, the page's width decides the size.
  auto image = [](std::string src, std::optional<float> width = {}, std::optional<std::array<float, 4>> crop = {},
                  std::optional<float> height = {}) {
    model::BlockKind::Image img;
    img.src = std::move(src);
    img.width = width;
    img.height = height;
    img.crop = crop;
    return model::Block(model::BlockKind(std::move(img)));
  };
  struct Case {
    const char* name;
    model::Block block;
    std::string type;
    QSize size;  // as embedded
  };
  // A width of 320 gives 320 × 3.125 = 1,000 pixels. The cropped picture is drawn 800 wide, so it
  // gets 2,500 pixels, more than the page's 2,080, because just half of it shows. The turned photo
  // is 2,400 × 6,000 upright; 2,080.3 × 2.5 is about 5,200.8, which fits a height of 5,201.
  const Case cases[] = {
      {"a wide photo at the page's width", image("assets/wide.jpg"), "image/jpeg", {2080, 1560}},
      {"at a width of its own", image("assets/wide.jpg", 320), "image/jpeg", {1000, 750}},
      {"wider than the page: the page's width", image("assets/wide.jpg", 2000), "image/jpeg", {2080, 1560}},
      {"a small picture is never enlarged", image("assets/small.jpg", 600), "image/jpeg", {600, 400}},
      {"a picture with see-through parts stays PNG", image("assets/clear.png"), "image/png", {2080, 416}},
      {"a turned photo is embedded upright", image("assets/turned.jpg"), "image/jpeg", {2080, 5201}},
      // Drawn whole at 400 / 0.5 = 800 by 150 / 0.5 = 300 and cut to the crop.
      {"cropped: the whole picture at the size it is drawn", image("assets/wide.jpg", 400, std::array<float, 4>{0.25f, 0.25f, 0.75f, 0.75f}, 150),
       "image/jpeg", {2500, 1875}},
      {"a picture too large to decode whole", image("assets/huge.png", 480), "image/png", {1500, 1250}},
      {"a 16-bit picture too large to decode whole", image("assets/deep.png"), "image/png", {2080, 1560}},
      {"a file over the embedded limit", image("assets/heavy.png"), "image/png", {2080, 1040}},
      {"at its size but over the limit", image("assets/plain16.png"), "image/png", {2000, 1400}},
      {"interlaced", image("assets/interlaced.png"), "image/png", {2080, 1387}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Embedded> got = embedded(html::page(doc_of({c.block}), {}, root()));
    // Stops the test here if the count is wrong, since the lines below read the first entry.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, c.type);
    EXPECT_EQ(got[0].size, c.size);
    EXPECT_LE(got[0].bytes, html::FILE_LIMIT);
  }
  // A small picture goes in as it is, byte for byte.
  EXPECT_NE(html::page(doc_of({image("assets/small.jpg")}), {}, root()).find(b64(test_files::read(root() / "assets/small.jpg"))),
            std::string::npos);
  // So does one the reader cannot decode (the engine shows what it can of it).
  EXPECT_EQ(html::data_uri("assets/p.png", root()), "data:image/png;base64," + b64(PNG));

  // The cover covers the page's width at 200 CSS pixels high; a picture given as data is scaled too.
  model::Document d = doc_of({image("data:image/jpeg;base64," + b64(picture(4000, 3000, "jpeg")))});
  // At 665.7 by 200 CSS pixels the cover's frame is much wider than the 4:3 photo, so the width
  // decides the scale: 2,080 × 1,560, not the 625 pixels of height the frame alone would need.
  d.cover = model::Cover{"assets/wide.jpg", 0, 0};
  const std::vector<Embedded> got = embedded(html::page(d, {}, root()));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].size, QSize(2080, 1560)) << "the cover";
  EXPECT_EQ(got[1].size, QSize(2080, 1560)) << "the data";
}

TEST_F(PrintPage, APageCountsItsPicturesAndStopsWhenAsked) {
  model::BlockKind::Image img;
  img.src = "assets/p.png";
  // One block object, copied into several places below. The copies count as one picture, while the
  // block built anew from the same img further down counts as another.
  const model::Block pic{model::BlockKind(img)};
  model::Table table;
  table.widths = {100};
  table.rows = {{model::TableCell{}}};
  table.rows[0][0].blocks = {pic};
  // Five places show the picture: the cover, the plain block, the child of the paragraph, the
  // table cell and the last block. They make three counted pictures: the cover, the shared block
  // and the last block.
  model::Document d = doc_of({pic, with_kids(model::Block::paragraph("under"), {pic}), model::Block(model::BlockKind(table)),
                              with_kids(model::Block(model::BlockKind(img)), {pic})});  // a picture's own children are not shown
  d.cover = model::Cover{"assets/p.png", 0, 0};
  html::Progress progress;
  const std::string page = html::page(d, {}, root(), std::nullopt, &progress);
  EXPECT_EQ(progress.pictures.load(), 3u) << "the copies of one block share its picture, read once";
  EXPECT_EQ(progress.prepared.load(), 3u);
  EXPECT_EQ(count(page, "data:image/png;base64," + b64(PNG)), 5u) << "each shown where its block is";

  // Asked to stop, it reads no further picture.
  html::Progress stopped;
  // Set before the page is built, so the stop is already seen when the first picture is due.
  stopped.stop = true;
  const std::string cut = html::page(d, {}, root(), std::nullopt, &stopped);
  EXPECT_EQ(count(cut, "data:image/png"), 0u);
  EXPECT_EQ(stopped.prepared.load(), 3u) << "counted all the same, so that the count ends";
}

TEST_F(PrintPage, ScaledPicturesKeepTheirColours) {
  // Each picture is 400 × 200, its left half one colour and its right half another, shown 32 CSS
  // pixels wide: 100 picture pixels, a quarter of its own. The halves meet in the middle of
  // the 51st pixel, which holds as much of each.
  struct Case {
    const char* name;
    QImage::Format format;  // as written: 16-bit colour and grey, 8-bit palette
    QColor left, right;
  };
  const Case cases[] = {
      {"16 bits with alpha", QImage::Format_RGBA64, QColor(255, 128, 0), QColor(0, 0, 255, 128)},
      {"16 bits without alpha", QImage::Format_RGBX64, QColor(0, 200, 100), QColor(40, 40, 40)},
      {"16-bit grey", QImage::Format_Grayscale16, QColor(30, 30, 30), QColor(220, 220, 220)},
      {"a palette", QImage::Format_Indexed8, QColor(200, 0, 0), QColor(0, 0, 200, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage img(400, 200, QImage::Format_ARGB32);
    img.fill(c.left);
    // Four picture pixels make one on the page, so output pixel 50 covers columns 200 to 203. The
    // right colour starts at 202 and not at 200, which splits that pixel evenly.
    for (int y = 0; y < 200; ++y)
      for (int x = 202; x < 400; ++x) img.setPixelColor(x, y, c.right);
    // The palette is given outright, so both colours, the fully clear one included, are kept
    // exactly instead of being chosen by Qt.
    img = c.format == QImage::Format_Indexed8 ? img.convertToFormat(c.format, {c.left.rgba(), c.right.rgba()})
                                              : img.convertToFormat(c.format);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(img.save(&buffer, "PNG"));
    // A second buffer over the same bytes starts reading at the beginning; the first one was
    // opened for writing only.
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    // 32 CSS pixels × 3.125 gives 100 picture pixels. The height is passed as 0, and the result is
    // still expected in proportion, at 50.
    const std::optional<std::string> uri = html::picture_uri(in, html::Shown{32, 0, false});
    ASSERT_TRUE(uri);
    // The added quotes give embedded() the end mark it searches for.
    const std::vector<Embedded> got = embedded("\"" + *uri + "\"");
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size, QSize(100, 50));
    const QImage out = decoded(*uri);
    // Both samples lie well away from the middle, so the blend there cannot touch them.
    const QColor left = out.pixelColor(10, 25), right = out.pixelColor(90, 25);
    EXPECT_TRUE(near(left, c.left)) << left.name(QColor::HexArgb).toStdString();
    // A fully clear pixel has no colour to keep.
    if (c.right.alpha() > 0) EXPECT_TRUE(near(right, c.right)) << right.name(QColor::HexArgb).toStdString();
    else EXPECT_EQ(right.alpha(), 0);
    // The pixel astride the middle holds half of each, weighed by how much each shows.
    const QColor mid = out.pixelColor(50, 25);
    EXPECT_NEAR(mid.alpha(), (c.left.alpha() + c.right.alpha()) / 2.0, 2);
  }

  // An interlaced picture decoded whole and scaled keeps its colour too.
  velto_testing::write_large_png(root() / "assets/interlaced.png", 600, 300, true, 16, true);
  QFile file(QString::fromStdString((root() / "assets/interlaced.png").string()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::optional<std::string> uri = html::picture_uri(file, html::Shown{32, 0, false});
  ASSERT_TRUE(uri);
  const QImage out = decoded(*uri);
  EXPECT_EQ(out.size(), QSize(100, 50));
  // Colour and alpha are both 0x60, or 96. Colour left multiplied by its alpha would read about 96
  // × 96 / 255 = 36, far outside what near() allows.
  EXPECT_TRUE(near(out.pixelColor(40, 20), QColor(0x60, 0x60, 0x60, 0x60)));
}

TEST_F(PrintPage, APictureThePageCannotShowIsNamed) {
  // More pixels than any picture is decoded with: its header alone says so.
  test_files::write(root() / "assets/too many pixels.png", png_header(20'000, 10'000));
  // Damaged after its header: it needs scaling, and cannot be read.
  test_files::write(root() / "assets/damaged.png", png_header(4'000, 3'000) + "\0\0\0\x10IDATnot deflated at all!");
  // Interlaced, decoded whole, and more than the reader holds (160 MB at 8 bits a channel).
  velto_testing::write_large_png(root() / "assets/interlaced.png", 8'000, 5'000, true);
  auto image = [](std::string src) {
    model::BlockKind::Image img;
    img.src = std::move(src);
    return model::Block(model::BlockKind(std::move(img)));
  };
  // One good picture among the bad ones shows that a failure does not stop the rest. The missing
  // file appears twice to check that it is named once.
  model::Document d = doc_of({image("assets/p.png"), image("assets/gone.png"), image("assets/too many pixels.png"),
                              image("file://" + (root() / "assets/damaged.png").string()), image("assets/gone.png"),
                              image("data:image/svg+xml;base64," + b64("<svg/>")), image("assets/interlaced.png")});
  // The name is reported as it was written, with %20 left undecoded.
  d.cover = model::Cover{"assets/covers/missing%20cover.jpg", 0, 0};
  std::vector<std::string> unavailable;
  const std::string page = html::page(d, {}, root(), std::nullopt, nullptr, &unavailable);
  // A picture given as data has no file name, so it is listed under a general term in the
  // interface language.
  EXPECT_EQ(unavailable, (std::vector<std::string>{"missing%20cover.jpg", "gone.png", "too many pixels.png",
                                                   "damaged.png", "内嵌图片", "interlaced.png"}))
      << "each once, in page order, the cover first";
  // Six blocks show the notice, counting both uses of gone.png. The cover adds a name to the list
  // but no notice, so the two sixes count different things.
  EXPECT_EQ(count(page, "图片不可用"), 6u);
  EXPECT_EQ(count(page, "data:image/png;base64," + b64(PNG)), 1u);

  // The name is the last part of the path, without the query or the fragment.
  EXPECT_EQ(html::picture_name("https://img.example/a/b.png?size=2#top"), "b.png");
  // Switches the wording to English until the test ends, on top of the fixture's Chinese setting.
  harness::ScopedEnglish english(true);
  EXPECT_EQ(html::picture_name("data:image/png;base64,AAAA"), "embedded picture");
}
