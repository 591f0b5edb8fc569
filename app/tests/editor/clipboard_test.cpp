// Copy, cut and paste: what copy writes, the order in which paste picks its source,
// pictures, refused tables and clipboard metadata that is not ours.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <nlohmann/json.hpp>

#include "docxml/docxml.h"
#include "editor/media/images.h"
#include "fixture.h"

namespace ed_test {
namespace {

using editor::core::Pos;

// Encodes a plain red picture in the named format and returns the file's bytes as the clipboard
// holds them. The name must be one for which Qt has an image writer; TIFF support comes from a Qt
// plugin.
std::vector<std::byte> picture(const char* format, int w = 3, int h = 2) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::red);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format);
  std::vector<std::byte> out(size_t(bytes.size()));
  std::memcpy(out.data(), bytes.constData(), out.size());
  return out;
}

// Keeps the pictures in the order given and adds no text entry, so paste finds nothing but picture
// data.
gui::ClipboardItem images_item(std::vector<gui::ClipboardImage> images) {
  gui::ClipboardItem item;
  for (auto& i : images) item.entries.emplace_back(std::move(i));
  return item;
}

TEST_F(EditorTest, CopyWithACollapsedCaretWritesNothingAndCutDeletesNothing) {
  open(doc("T", {para("abc")}));
  // A known text on the clipboard makes a copy that writes nothing distinguishable from one that
  // writes an empty string.
  t.clipboard().set_text("before");
  caret(top(0), 1);
  keys("cmd-c");
  keys("cmd-x");
  EXPECT_EQ(t.clipboard().contents()->text(), std::optional<std::string>("before"));
  EXPECT_EQ(text_of(top(0)), "abc");
}

// A picture the caret stands on is selected: Ctrl+C copies its block as the block menu does,
// Ctrl+X moves it to the clipboard; a caret in text still copies nothing.
TEST_F(EditorTest, CopyAndCutTakeTheSelectedPictureBlock) {
  struct Case {
    const char* keys;
    bool on_picture;
    bool copied;
    // The document starts with three blocks, so 2 means that the cut removed the picture's block
    // and 3 that nothing was deleted.
    size_t blocks_after;
  } cases[] = {
      {"cmd-c", true, true, 3},
      {"cmd-x", true, true, 2},
      {"cmd-c", false, false, 3},
      {"cmd-x", false, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + (c.on_picture ? " on the picture" : " in text"));
    open(doc("T", {para("abc"), image_block(), para("def")}));
    t.clipboard().set_text("before");
    // A caret at offset 0 of the image block counts as having the picture selected; offset 1 in
    // "abc" is a plain collapsed caret.
    caret(c.on_picture ? std::optional<BlockId>(top(1)) : std::optional<BlockId>(top(0)), c.on_picture ? 0 : 1);
    keys(c.keys);
    auto item = t.clipboard().contents();
    ASSERT_TRUE(item);
    EXPECT_EQ(core().document().blocks.size(), c.blocks_after);
    if (!c.copied) {
      EXPECT_EQ(item->text(), std::optional<std::string>("before"));
      continue;
    }
    auto meta = item->metadata();
    ASSERT_TRUE(meta);
    // The metadata is wrapped twice: a JSON string whose content is docxml markup. It has to be
    // unwrapped in that order, JSON first.
    auto parsed = docxml::parse(nlohmann::json::parse(*meta).get<std::string>());
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->blocks.size(), 1u);
    const auto* img = parsed->blocks[0].kind.get_if<model::BlockKind::Image>();
    ASSERT_TRUE(img);
    // Compares the image data with that of a fresh fixture block, so the block's own id plays no
    // part.
    EXPECT_EQ(*img, *image_block().kind.get_if<model::BlockKind::Image>());
  }
}

TEST_F(EditorTest, CopyWritesPlainTextAndTheBlocksAsAJsonString) {
  open(doc("T", {para("hello world"), para("second")}));
  // From offset 6 in "hello world" to offset 3 in "second", which takes "world" and "sec". The
  // plain text joins the two with a newline, while the metadata keeps them as two blocks.
  select(top(0), 6, top(1), 3);
  keys("cmd-c");
  auto item = t.clipboard().contents();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text(), std::optional<std::string>("world\nsec"));
  auto meta = item->metadata();
  ASSERT_TRUE(meta);
  auto j = nlohmann::json::parse(*meta);
  ASSERT_TRUE(j.is_string());
  auto parsed = docxml::parse(j.get<std::string>());
  ASSERT_TRUE(parsed);
  // Copied markup carries no title, even though the source document has one.
  EXPECT_EQ(parsed->title.text, "");
  ASSERT_EQ(parsed->blocks.size(), 2u);
  EXPECT_EQ(parsed->blocks[0].text.text, "world");
  EXPECT_EQ(parsed->blocks[1].text.text, "sec");
  // The selection still stands after the copy, so the cut removes the same range and joins what is
  // left: "hello " and "ond".
  keys("cmd-x");
  EXPECT_EQ(text_of(top(0)), "hello ond");
}

TEST_F(EditorTest, MarksAndLinksTravelToAnotherDocument) {
  model::Marks styled;
  styled.bold = true;
  styled.set_link("https://example.com");
  model::Document source = doc("A", {para("")});
  source.blocks[0].text.push("plain ", {});
  source.blocks[0].text.push("bold link", styled);
  // The id is noted before the document is moved into open(), after which source can no longer be
  // relied on.
  BlockId source_block = source.blocks[0].id;
  open(std::move(source));
  // The source text is "plain bold link", so 3 to 15 takes "in" and a space without marks and then
  // the styled "bold link". Pasted at offset 1 of "xy", the styled part begins at 4. Offset 8 is
  // therefore well inside it and offset 2 is in the plain part.
  select(source_block, 3, source_block, 15);
  keys("cmd-c");

  open(doc("B", {para("xy")}));
  caret(top(0), 1);
  keys("cmd-v");
  const model::RichText& rt = core().document().blocks[0].text;
  EXPECT_EQ(rt.text, "xin bold linky");
  EXPECT_TRUE(rt.marks_at(8).bold);
  EXPECT_EQ(rt.marks_at(8).link(), std::optional<std::string>("https://example.com"));
  EXPECT_FALSE(rt.marks_at(2).bold);
  EXPECT_NE(top(0), source_block);
}

// Each picture goes in as an image block followed by a paragraph, and the first image takes the
// place of the empty paragraph. Two pictures thus give four blocks, with the caret in the last
// one, ready for typing.
TEST_F(EditorTest, TwoPicturesWithoutTextBecomeTwoImageBlocks) {
  open(doc("T", {para("")}));
  caret(top(0), 0);
  t.clipboard().set(images_item({{gui::ImageFormat::Png, picture("PNG")}, {gui::ImageFormat::Png, picture("PNG", 5, 5)}}));
  keys("cmd-v");
  const auto& blocks = core().document().blocks;
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0].kind.tag(), K::Tag::Image);
  EXPECT_EQ(blocks[1].kind.tag(), K::Tag::Paragraph);
  EXPECT_EQ(blocks[2].kind.tag(), K::Tag::Image);
  EXPECT_EQ(blocks[3].kind.tag(), K::Tag::Paragraph);
  EXPECT_EQ(core().selection().head, (Pos{blocks[3].id, 0}));
  // Looks at the two image blocks. Their src must point to a file that exists in the library's
  // assets folder, which shows that the data was stored and not just referred to.
  for (size_t i : {0, 2}) {
    const auto* img = blocks[i].kind.get_if<K::Image>();
    std::filesystem::path p(img->src);
    EXPECT_TRUE(std::filesystem::exists(p)) << img->src;
    EXPECT_EQ(p.parent_path(), library.root / "assets");
    EXPECT_EQ(p.extension(), ".png");
  }
}

TEST_F(EditorTest, ClipboardPictureFormats) {
  // TIFF is stored as PNG; SVG is left out when another format is there; a picture the
  // library refuses shows the store's message and the rest still goes in.
  open(doc("T", {para("")}));
  caret(top(0), 0);
  std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>";
  std::vector<std::byte> svg_bytes(svg.size());
  std::memcpy(svg_bytes.data(), svg.data(), svg.size());
  // Three bytes that form no picture, so its width and height cannot be read. That is the failure
  // the toast reports.
  std::vector<std::byte> broken = {std::byte{1}, std::byte{2}, std::byte{3}};
  t.clipboard().set(images_item({{gui::ImageFormat::Tiff, picture("TIFF")},
                                 {gui::ImageFormat::Svg, svg_bytes},
                                 {gui::ImageFormat::Jpeg, broken}}));
  keys("cmd-v");
  const auto& blocks = core().document().blocks;
  // Three entries went in but one image came out: the TIFF and the paragraph after it. The SVG and
  // the broken JPEG add no block.
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(std::filesystem::path(blocks[0].kind.get_if<K::Image>()->src).extension(), ".png");
  ASSERT_TRUE(get().toast());
  EXPECT_EQ(get().toast()->kind, ui::ToastKind::Error);
  EXPECT_EQ(get().toast()->message, "识别图片宽高失败");
}

// A picture that is not stored is never dropped without a word: pasted as picture data or
// inside HTML as a data: address, the toast says why.
TEST_F(EditorTest, RefusedPicturesSayWhy) {
  // The length is given because the literal contains zero bytes; without it the string would end
  // at the first one.
  std::string bomb_png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // Writes width and height as four bytes each, highest byte first, as PNG requires. 30000 by
  // 30000 makes 900 million pixels claimed by only 33 bytes of data, so the refusal has to come
  // from the stated size and not from the length of the data.
  for (uint32_t v : {30000u, 30000u})
    for (int shift = 24; shift >= 0; shift -= 8) bomb_png.push_back(char((v >> shift) & 0xFF));
  bomb_png += std::string("\x08\x06\0\0\0\0\0\0\0", 9);
  std::vector<std::byte> bomb(bomb_png.size());
  std::memcpy(bomb.data(), bomb_png.data(), bomb.size());
  const std::string bomb_url =
      "data:image/png;base64," + QByteArray(bomb_png.data(), qsizetype(bomb_png.size())).toBase64().toStdString();
  struct Case {
    const char* what;
    // When set, the assets folder is replaced by a symbolic link before the paste, and even an
    // ordinary small picture must then be refused.
    bool assets_linked;
    gui::ClipboardItem item;
    std::optional<std::string> html;
    std::string_view said;
  };
  const Case cases[] = {
      {"a huge picture as picture data", false, images_item({{gui::ImageFormat::Png, bomb}}), std::nullopt,
       editor::image::PIXELS_MESSAGE},
      {"a huge picture as a data: address", false, gui::ClipboardItem{{gui::ClipboardString{"x", std::nullopt}}},
       "<p><b>x</b></p><img src=\"" + bomb_url + "\">", editor::image::PIXELS_MESSAGE},
      {"assets is a link", true, images_item({{gui::ImageFormat::Png, picture("PNG")}}), std::nullopt,
       editor::image::LINKED_ASSETS_MESSAGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the case before left behind. The path has to be free before the link is made, as
    // creating a link over an existing entry fails. remove_all deletes a link itself and does not
    // follow it.
    std::filesystem::remove_all(library.root / "assets");
    if (c.assets_linked) std::filesystem::create_directory_symlink(library.root / "elsewhere", library.root / "assets");
    open(doc("T", {para("")}));
    caret(top(0), 0);
    t.clipboard().set(c.item, c.html);
    keys("cmd-v");
    for (const auto& b : core().document().blocks) EXPECT_FALSE(b.kind.get_if<K::Image>()) << "nothing stored, nothing shown";
    ASSERT_TRUE(get().toast());
    EXPECT_EQ(get().toast()->kind, ui::ToastKind::Error);
    EXPECT_EQ(get().toast()->message, c.said);
  }
}

// The caret stands in a table cell, where a pasted table may not go. The clipboard holds a table
// and a paragraph, to show that refusing one block does not throw away the rest.
TEST_F(EditorTest, TableWhereNoTableMayGoIsRefusedWithANotice) {
  model::Document d = doc("T", {table(1, 1)});
  open(std::move(d));
  BlockId cell_block = core().table(top(0))->rows[0][0].blocks[0].id;
  model::Document copied;
  copied.blocks.push_back(table(1, 2));
  copied.blocks.push_back(para("kept"));
  // Puts the blocks on the clipboard in the form that copy writes, docxml markup inside a JSON
  // string. The text "x" is there for programs that cannot read the metadata.
  t.clipboard().set_text("x", nlohmann::json(docxml::serialize(copied)).dump());
  caret(cell_block, 0);
  keys("cmd-v");
  ASSERT_TRUE(get().toast());
  EXPECT_EQ(get().toast()->message, "当前位置不支持粘贴表格");
  // Once the toast shows the message, no notice may be left waiting in the core.
  EXPECT_FALSE(core().notice());
  bool kept = false;
  // Searches the whole document, nested blocks included, since what matters is that the paragraph
  // arrived and not where.
  core().document().for_each_block([&](const model::Block& b) { kept = kept || b.text.text.find("kept") != std::string::npos; });
  EXPECT_TRUE(kept) << "the other blocks still go in";
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const EditorEvent& e) { return e.is<EditorEvent::Toast>(); }));
}

// Metadata that cannot be used must not stop the paste: each case falls back to the plain text, so
// "TEXT" lands at offset 1 of "ab". The cases fail at different stages, some as JSON, some by not
// being a JSON string and some only once the markup inside is read.
TEST_F(EditorTest, ForeignMetadataPastesAsText) {
  // Opens 4000 nested quotes without closing them. Wrapped by dump() below, the result is valid
  // JSON, so the failure comes from the markup parser.
  std::string deep;
  for (int i = 0; i < 4000; ++i) deep += "<blockquote>";
  struct Case {
    const char* what;
    std::string metadata;
  };
  for (const Case& c : {Case{"not JSON", "{{{"}, Case{"a JSON number", "42"}, Case{"a JSON object", "{\"a\":1}"},
                        Case{"markup nested past the cap", nlohmann::json("<doc><title></title>" + deep).dump()},
                        Case{"markup without blocks", nlohmann::json("<title>x</title>").dump()}}) {
    SCOPED_TRACE(c.what);
    open(doc("T", {para("ab")}));
    caret(top(0), 1);
    t.clipboard().set_text("TEXT", c.metadata);
    keys("cmd-v");
    EXPECT_EQ(text_of(top(0)), "aTEXTb");
  }
}

// Where the text and the HTML differ, the result shows which one was used. "**t**" stays as it is
// in a code block, while the plain paste into a paragraph reads it as Markdown and leaves "t".
TEST_F(EditorTest, HtmlIsUsedOnlyWhereRichContentMayGo) {
  struct Case {
    const char* what;
    std::string html;
    std::string text;
    bool in_code;
    bool plain;
    std::string want;
  };
  std::vector<Case> cases = {
      {"a plain word takes the text path", "<p>word</p>", "word", false, false, "aword"},
      {"a bold word takes the HTML", "<p><b>bold</b></p>", "bold", false, false, "abold"},
      {"in code no HTML is read", "<p><b>bold</b></p>", "**t**", true, false, "a**t**"},
      {"a plain paste ignores the HTML", "<p><b>bold</b></p>", "**t**", false, true, "at"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(doc("T", {c.in_code ? code("a") : para("a")}));
    caret(top(0), 1);
    t.clipboard().set(gui::ClipboardItem{{gui::ClipboardString{c.text, std::nullopt}}}, c.html);
    keys(c.plain ? "cmd-shift-v" : "cmd-v");
    EXPECT_EQ(text_of(top(0)), c.want);
    // Here the text and the HTML hold the same letters, so only the bold mark tells them apart.
    // The check finds its case by the words "bold word" in the description; keep them when
    // renaming it.
    if (std::string(c.what).find("bold word") != std::string::npos) {
      EXPECT_TRUE(core().document().blocks[0].text.marks_at(2).bold);
    }
  }
}

// A program that offers only HTML, no plain text: where blocks may go they come from the
// HTML; elsewhere its text is pasted.
TEST_F(EditorTest, HtmlWithoutTextPastesThroughTheConversion) {
  enum class At { Paragraph, EmptyParagraph, Code, Title };
  struct Case {
    const char* what;
    At at;
    bool plain;
    std::string html;
    std::vector<std::string> want;  // the texts of the top blocks, or of the title
    // False for the plain paste as well, although its HTML has a bold part: there the letters are
    // taken and the marks are dropped.
    bool bold;                      // the second character of the first block is bold
  };
  const std::vector<Case> cases = {
      {"marks kept in a paragraph", At::Paragraph, false, "<p><b>bold</b> word</p>", {"abold word"}, true},
      {"paragraphs into an empty one", At::EmptyParagraph, false, "<p>one</p><p>two</p>", {"one", "two"}, false},
      {"a plain paste takes its text", At::Paragraph, true, "<p><b>bold</b> word</p>", {"abold word"}, false},
      {"its text in a code block", At::Code, false, "<p><b>x</b> &lt; y</p>", {"ax < y"}, false},
      {"its text in the title", At::Title, false, "<p><i>Plan</i> B</p>", {"TPlan B"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(doc("T", {c.at == At::Code ? code("a") : para(c.at == At::EmptyParagraph ? "" : "a")}));
    if (c.at == At::Title) caret(std::nullopt, 1);
    else caret(top(0), c.at == At::EmptyParagraph ? 0 : 1);
    // The item has no entries at all, so the HTML passed beside it is the only source for the
    // paste.
    t.clipboard().set(gui::ClipboardItem{}, c.html);
    keys(c.plain ? "cmd-shift-v" : "cmd-v");
    // A title holds one text and no blocks, so it is compared on its own and the block checks are
    // skipped.
    if (c.at == At::Title) {
      EXPECT_EQ(core().document().title.text, c.want[0]);
      continue;
    }
    std::vector<std::string> got;
    for (const auto& b : core().document().blocks) got.push_back(b.text.text);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(core().document().blocks[0].text.marks_at(2).bold, c.bold);
  }
}

// Browsers may offer a copied picture as HTML, as picture data and sometimes with its address as
// text. With the text present the address is pasted as words into the paragraph. Without it the
// picture data is stored and src refers to the stored copy, so the document does not depend on the
// remote address.
TEST_F(EditorTest, BrowserPictureWithAndWithoutItsAddress) {
  for (bool with_text : {false, true}) {
    open(doc("T", {para("")}));
    caret(top(0), 0);
    gui::ClipboardItem item;
    if (with_text) item.entries.emplace_back(gui::ClipboardString{"https://e.com/p.png", std::nullopt});
    item.entries.emplace_back(gui::ClipboardImage{gui::ImageFormat::Png, picture("PNG")});
    t.clipboard().set(item, "<img src=\"https://e.com/p.png\">");
    keys("cmd-v");
    SCOPED_TRACE(with_text);
    if (with_text) {
      EXPECT_EQ(core().document().blocks[0].kind.tag(), K::Tag::Paragraph);
      EXPECT_NE(text_of(top(0)).find("https://e.com/p.png"), std::string::npos);
    } else {
      ASSERT_EQ(core().document().blocks.size(), 2u);
      EXPECT_NE(core().document().blocks[0].kind.get_if<K::Image>()->src, "https://e.com/p.png")
          << "the picture data, not the address";
    }
  }
}

TEST_F(EditorTest, PasteWithBlocksSelectedGoesAfterTheLastOne) {
  open(doc("T", {para("one"), para("two"), para("three"), para("four")}));
  // Selects the first three blocks. Paste does not replace them: "X" is added to the end of
  // "three", all four blocks remain and the block selection is dropped.
  update([&](Editor& e, Editor::Cx&) { e.edit().set_block_sel(editor::core::BlockSel{top(0), top(2)}); });
  t.clipboard().set_text("X");
  keys("cmd-v");
  EXPECT_EQ(core().document().blocks.size(), 4u);
  EXPECT_EQ(text_of(top(2)), "threeX");
  EXPECT_FALSE(core().selection().block_sel);
}

TEST_F(EditorTest, AnEmptyClipboardChangesNothing) {
  open(doc("T", {para("a")}));
  t.clipboard().clear();
  // The open slash menu serves as a probe. A change step would close it, so finding it open after
  // the key shows that paste stopped before that point.
  update([&](Editor& e, Editor::Cx&) { e.menus().open_slash(editor::view::TriggerMenu{top(0), 0, 1, 0}); });
  keys("cmd-v");
  EXPECT_TRUE(get().menus().slash()) << "the change step did not run";
}

}  // namespace
}  // namespace ed_test
