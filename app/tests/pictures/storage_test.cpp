// Storing pictures in the assets folder, image blocks from files, the local names of web
// pictures, the usable-crop rule, the viewer's decode, and localising pasted blocks.
#include <QImage>
#include <sys/stat.h>

#include <cmath>
#include <fstream>

#include "editor/media/images.h"
#include "editor/media/lightbox.h"
#include "base/sniff.h"
#include "pictures/support.h"
#include "store/store.h"
#include "support/files.h"

namespace storage_test {

namespace fs = std::filesystem;
using namespace editor::image;
using pictures_test::encoded;

// GoogleTest builds a new fixture object for each test, so files stored by one test are not seen
// by the next. The stored files land in library.root / "assets", which is why the tests can look
// at the disk directly.
class Storage : public ::testing::Test {
 protected:
  ed_test::TempLibrary library;
  std::string png = encoded(4, 3);

  // The stream is a temporary, closed at the end of its statement, so the bytes are on file before
  // the path is returned. It makes no folders and reports no error: a name such as
  // "assets/own.png" needs its folder created first.
  fs::path write_file(const std::string& name, const std::string& bytes) {
    fs::path p = library.root / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
};

// The rows pin the order of the checks: extension, then byte count, then readable dimensions, then
// pixel count. An oversized svg therefore reports its format and not its size. The last row
// declares 10001 × 10000 = 100,010,000 pixels, just past 100 million.
TEST_F(Storage, ChecksRunInOrderAndNameTheFileByItsExtension) {
  // Zero bytes after the PNG bring it to exactly MAX_PICTURE_BYTES. The header at the front stays
  // readable, so size alone decides: this length is accepted and one byte more is refused.
  std::string exact = png + std::string(MAX_PICTURE_BYTES - png.size(), '\0');
  struct Case {
    std::string name;
    std::string bytes;
    std::string ext;
    // No message means the bytes must be stored. The suffix is compared only in that case, so
    // refused rows leave it empty.
    std::optional<std::string_view> message;
    std::string suffix;
  } cases[] = {
      {"upper-case extension", png, "JPG", std::nullopt, ".jpg"},
      {"PNG content as jpg", png, "jpg", std::nullopt, ".jpg"},
      {"tiff refused", png, "tiff", FORMAT_MESSAGE, ""},
      {"no extension", png, "", FORMAT_MESSAGE, ""},
      {"exactly 20 MiB", exact, "png", std::nullopt, ".png"},
      {"one byte more", exact + "x", "png", SIZE_MESSAGE, ""},
      {"format before size", exact + "x", "svg", FORMAT_MESSAGE, ""},
      {"text as png", "just some text", "png", DIMS_MESSAGE, ""},
      // A few bytes that declare a huge picture are refused before anything decodes them.
      {"30000 x 30000 declared", pictures_test::png_header(30000, 30000), "png", PIXELS_MESSAGE, ""},
      {"just over the pixel limit", pictures_test::png_header(10001, 10000), "png", PIXELS_MESSAGE, ""},
  };
  for (const auto& c : cases) {
    auto r = store_image_named(c.bytes, c.ext, std::nullopt);
    if (c.message) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), *c.message) << c.name;
      continue;
    }
    // The streamed text is evaluated only when the assertion fails, so error() is not called on a
    // result that holds a path.
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    fs::path p(*r);
    EXPECT_EQ(p.parent_path(), library.root / "assets") << c.name;
    // The extension comes from the caller's text, lower-cased, and not from the content: PNG bytes
    // given as "JPG" end in .jpg.
    EXPECT_EQ(p.extension(), c.suffix) << c.name;
    // Equal length shows that the zero padding was written out too and not trimmed.
    EXPECT_EQ(fs::file_size(p), c.bytes.size()) << c.name;
  }
}

// Separators and control characters become underscores, and dots and spaces at the ends are
// dropped: "../a:b" turns into ".._a_b" and then "_a_b". A stem with nothing left, such as ". .
// .", counts as none. The limit is 80 characters and not bytes, so the three-byte 猫 plus 79
// letters is kept, 82 bytes in UTF-8.
TEST_F(Storage, StoredNamesPutTheUuidFirstAndCleanTheStem) {
  struct Case {
    std::optional<std::string> stem;
    std::optional<std::string> kept;  // none: the whole UUID alone
  } cases[] = {
      {std::nullopt, std::nullopt},
      {std::string("../a:b"), std::string("_a_b")},
      {std::string(". . ."), std::nullopt},
      {std::string("  cat\x01pic  "), std::string("cat_pic")},
      {std::string(100, 'x'), std::string(80, 'x')},
      {std::string("猫") + std::string(99, 'y'), std::string("猫") + std::string(79, 'y')},
  };
  for (const auto& c : cases) {
    auto r = store_image_named(png, "png", c.stem);
    ASSERT_TRUE(r);
    std::string name = fs::path(*r).filename().string();
    if (!c.kept) {
      // A whole UUID is 36 characters and ".png" adds 4. Its first two dashes stand at positions 8
      // and 13.
      EXPECT_EQ(name.size(), 36u + 4u) << name;
      EXPECT_EQ(name[8], '-');
      EXPECT_EQ(name[13], '-');
    } else {
      // With a stem, just the first 8 characters of the UUID are used. They differ from run to
      // run, so the comparison starts after them.
      EXPECT_EQ(name.substr(8), "-" + *c.kept + ".png");
    }
  }
  // The same bytes twice are two files.
  EXPECT_NE(*store_image_named(png, "png", std::nullopt), *store_image_named(png, "png", std::nullopt));
}

TEST_F(Storage, AFailedWriteSaysThePictureWasNotSaved) {
  // "assets" is a file, so nothing can be written inside it.
  write_file("assets", "in the way");
  auto r = store_image_named(png, "png", std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), WRITE_MESSAGE);
  // Building a block stores the picture first, so a failed write must come back through it with
  // the same message.
  auto block = image_block_named(png, "png", std::nullopt);
  ASSERT_FALSE(block);
  EXPECT_EQ(block.error(), WRITE_MESSAGE);
}

// A link in place of the assets folder: nothing is written through it, and the message says
// why.
TEST_F(Storage, ALinkedAssetsFolderIsRefusedWithItsReason) {
  // VELTO_MD_HOME is set to the first library after this one is built, so the store below works on
  // the folder that holds the link.
  ed_test::TempLibrary elsewhere;
  // create_symlink fails if the name is taken, while remove_all accepts a path that does not
  // exist, so this works whether or not the folder is there.
  fs::remove_all(library.root / "assets");
  fs::create_symlink(elsewhere.root, library.root / "assets");
  ::setenv("VELTO_MD_HOME", library.root.c_str(), 1);
  auto r = store_image_named(png, "png", std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), LINKED_ASSETS_MESSAGE);
  // The message alone would not prove that the refusal came before the write; the empty target
  // does.
  EXPECT_TRUE(fs::is_empty(elsewhere.root));
}

TEST_F(Storage, BlocksFromFilesTakeOnlyRegularPictureFiles) {
  fs::path good = write_file("Holiday.PNG", png);
  // Opening a pipe for reading waits until someone writes to it. The file type has to be checked
  // before the open, or this test would hang instead of failing.
  fs::path fifo = library.root / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::path text = write_file("notes.png", "hello");
  fs::path big = write_file("big.png", png + std::string(MAX_PICTURE_BYTES, '\0'));

  auto block = image_block_from_file(good);
  ASSERT_TRUE(block);
  const auto* img = block->kind.get_if<model::BlockKind::Image>();
  ASSERT_TRUE(img);
  EXPECT_EQ(img->src_key, "src");
  // The stem keeps its capitals while the extension is lower-cased, so "Holiday.PNG" ends in
  // "-Holiday.png".
  EXPECT_TRUE(img->src.ends_with("-Holiday.png")) << img->src;
  EXPECT_TRUE(fs::exists(img->src));

  struct Case {
    fs::path path;
    std::string_view message;
  } refused[] = {{fifo, FORMAT_MESSAGE},
                 {library.root / "missing.png", FORMAT_MESSAGE},
                 {library.root, FORMAT_MESSAGE},
                 {text, DIMS_MESSAGE},
                 {big, SIZE_MESSAGE}};
  for (const auto& c : refused) {
    auto r = image_block_from_file(c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error(), c.message) << c.path;
  }
}

TEST(RemoteName, IsAFixedHashOfTheAddress) {
  // Every branch of the hash: empty, under 4, 4 to 7, 8 to 16 and longer addresses.
  struct Case {
    std::string url;
    // Sixteen hex digits, a 64-bit value. The expected names are written out because a changed
    // hash would give the same address another name. The addresses are 0, 2, 4, 13 and 51 bytes
    // long.
    std::string name;
  } cases[] = {
      {"", "c15c636231f9c328"},
      {"ab", "806562b06f9d42f3"},
      {"http", "6583fe131d494f71"},
      {"https://a.b/c", "8d2462494fbef0a2"},
      {"https://example.com/pictures/cat.png?size=large&x=1", "52cbce23b1c6424d"},
  };
  for (const auto& c : cases) EXPECT_EQ(remote_name(c.url), c.name) << c.url;
}

// A crop is left, top, right, bottom as fractions of the picture. The full square is not usable
// because it cuts nothing away, and equal left and right edges leave no width. NaN makes ordered
// comparisons false, so a rule that merely refused values below 0 or above 1 would let it through.
TEST(ValidCrop, KeepsOnlyUsablePartsOfThePicture) {
  struct Case {
    std::optional<Crop> crop;
    bool usable;
  } cases[] = {
      {std::nullopt, false},
      {Crop{0, 0, 1, 1}, false},
      {Crop{0.2f, 0.3f, 0.2f, 0.9f}, false},
      {Crop{-0.1f, 0, 1, 1}, false},
      {Crop{0, 0, 1, 1.01f}, false},
      {Crop{0, std::nanf(""), 1, 1}, false},
      {Crop{0, 0, 1, 0.5f}, true},
      {Crop{0.1f, 0.1f, 0.9f, 0.9f}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_crop(c.crop).has_value(), c.usable);
}

// The two colours make the direction of a turn visible, which sizes alone would not: one and three
// quarter turns both give 100 × 200. Here the full square is accepted and means the whole picture.
TEST_F(Storage, ViewerDecodeCropsThenTurnsAnticlockwise) {
  // Left half red, right half blue.
  QImage two(200, 100, QImage::Format_ARGB32);
  two.fill(Qt::red);
  for (int y = 0; y < 100; ++y)
    for (int x = 100; x < 200; ++x) two.setPixelColor(x, y, Qt::blue);
  fs::path p = library.root / "two.png";
  ASSERT_TRUE(two.save(QString::fromStdString(p.string())));

  auto turned = decode_rotated(p, Crop{0, 0, 1, 1}, 1);
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->size(), QSize(100, 200));
  // A quarter turn anticlockwise brings the right edge to the top.
  EXPECT_EQ(turned->pixelColor(50, 10), QColor(Qt::blue));
  EXPECT_EQ(decode_rotated(p, Crop{0, 0, 1, 1}, 3)->size(), QSize(100, 200));
  // A half turn keeps 200 × 100 and brings the blue right half to the left, where x = 10 reads it.
  EXPECT_EQ(decode_rotated(p, Crop{0, 0, 1, 1}, 2)->pixelColor(10, 50), QColor(Qt::blue));

  // This part is 0.0001 × 200 = 0.02 pixels wide and 0.01 high. The result is held to at least one
  // pixel each way instead of being empty.
  auto tiny = decode_rotated(p, Crop{0.5f, 0.5f, 0.5001f, 0.5001f}, 0);
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->size(), QSize(1, 1));
  // The crop starts at 0.5 × 200 = 100, the first blue column, so even pixel (0, 0) must be blue.
  // A start one column early would show red.
  auto right = decode_rotated(p, Crop{0.5f, 0, 1, 1}, 0);
  EXPECT_EQ(right->size(), QSize(100, 100));
  EXPECT_EQ(right->pixelColor(0, 0), QColor(Qt::blue));

  EXPECT_FALSE(decode_rotated(write_file("t.png", "text"), Crop{0, 0, 1, 1}, 0));
  EXPECT_FALSE(decode_rotated(write_file("bomb.png", pictures_test::png_header(30000, 30000)), Crop{0, 0, 1, 1}, 0));
}

// A picture of the library is read from the library's root and never through a link there (a
// sync tool or an archive may have put one in place of a picture); a picture the person reached
// outside the library, through their own link too, is read. Every reader and the viewer's save
// agree, and a save from a link leaves the chosen place untouched.
TEST_F(Storage, PicturesOfTheLibraryAreNeverReadThroughALink) {
  test_files::TempDir elsewhere;
  const fs::path outside_png = elsewhere / "private.png";
  std::ofstream(outside_png, std::ios::binary) << png;
  fs::create_directories(library.root / "assets");
  const fs::path own = write_file("assets/own.png", png);
  const fs::path linked = library.root / "assets" / "linked.png";
  fs::create_symlink(outside_png, linked);
  fs::create_directories(library.root / "assets" / "sub");
  // Here the picture itself is a regular file and the link is a folder above it, so looking at the
  // last part of the path alone would not catch it.
  fs::create_symlink(elsewhere.path(), library.root / "assets" / "folder");
  fs::create_symlink(outside_png, elsewhere / "mine.png");
  const struct Case {
    const char* what;
    fs::path path;
    bool read;
  } cases[] = {
      {"the library's own picture", own, true},
      {"a link in the library", linked, false},
      {"a linked folder on the way", library.root / "assets" / "folder" / "private.png", false},
      {"a picture outside the library", outside_png, true},
      {"the person's own link outside the library", elsewhere / "mine.png", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sniff_file(c.path).has_value(), c.read);
    EXPECT_EQ(decode_rotated(c.path, Crop{0, 0, 1, 1}, 0).has_value(), c.read);
    EXPECT_EQ(bool(image_block_from_file(c.path)), c.read);
    const fs::path saved = elsewhere / "saved.png";
    // Clearing the target first means that a file found after a save was written by that save.
    // remove does not fail when there is nothing to delete.
    fs::remove(saved);
    // The whole picture and its left half are both saved, so the link rule is checked with and
    // without a cut.
    for (const Crop& crop : {Crop{0, 0, 1, 1}, Crop{0, 0, 0.5f, 1}}) {
      EXPECT_EQ(save_picture(c.path, crop, saved), c.read);
      EXPECT_EQ(fs::exists(saved), c.read);
      fs::remove(saved);
    }
  }
}

TEST_F(Storage, PastedBlocksStoreDataUrlsAndLocalFilesAndDropWhatCannotBeStored) {
  // Caption, width and alignment are set so that the checks can tell a replaced block from an
  // untouched one. A stored picture loses its caption and width but keeps its alignment.
  auto image = [](std::string src) {
    model::BlockKind::Image img;
    img.src_key = "src";
    img.src = std::move(src);
    img.caption = "old caption";
    img.width = 100.f;
    model::Block b{model::BlockKind(std::move(img))};
    b.align = model::Align::Center;
    return b;
  };
  // The length is passed explicitly because PNG data contains zero bytes, which would end a plain
  // C string early.
  auto b64 = [](const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())).toBase64().toStdString(); };
  fs::path local = write_file("pic.png", png);

  struct Case {
    std::string name;
    std::string src;
    std::optional<std::string> suffix;  // none: dropped; "" kept unchanged
    std::string_view why = {};          // what a dropped one says
  } cases[] = {
      {"png data url", "data:image/png;base64," + b64(png), ".png"},
      {"jpeg type", "data:image/jpeg;base64," + b64(encoded(3, 3, "JPG")), ".jpg"},
      {"without ;base64", "data:image/png," + b64(png), ".png"},
      {"padding trimmed of white space", "data:image/png;base64,  " + b64(png) + "\n", ".png"},
      {"svg type", "data:image/svg+xml;base64," + b64("<svg/>"), std::nullopt, FORMAT_MESSAGE},
      {"no comma", "data:image/png;base64" + b64(png), std::nullopt, DIMS_MESSAGE},
      {"bad base64", "data:image/png;base64,@@@@", std::nullopt, DIMS_MESSAGE},
      {"huge declared size", "data:image/png;base64," + b64(pictures_test::png_header(30000, 30000)), std::nullopt,
       PIXELS_MESSAGE},
      {"local file", local.string(), "-pic.png"},
      {"missing local file", (library.root / "nope.png").string(), std::nullopt, FORMAT_MESSAGE},
      {"web address", "https://example.com/a.png", ""},
      {"relative path", "img/a.png", ""},
      {"empty source", "", ""},
  };
  for (const auto& c : cases) {
    std::vector<model::Block> blocks{image(c.src)};
    std::string why;
    localize_pasted_images(blocks, &why);
    // The reason stays empty for blocks that are kept, so this also checks that nothing is
    // reported for web addresses, relative paths and empty sources.
    EXPECT_EQ(why, c.why) << c.name;
    if (!c.suffix) {
      EXPECT_TRUE(blocks.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(blocks.size(), 1u) << c.name;
    const auto* img = blocks[0].kind.get_if<model::BlockKind::Image>();
    EXPECT_EQ(blocks[0].align, model::Align::Center) << c.name;
    if (c.suffix->empty()) {
      EXPECT_EQ(img->src, c.src) << c.name;
      EXPECT_EQ(img->caption, "old caption") << c.name;
      continue;
    }
    EXPECT_TRUE(img->src.ends_with(*c.suffix)) << c.name << ": " << img->src;
    EXPECT_TRUE(fs::exists(img->src)) << c.name;
    EXPECT_FALSE(img->caption) << c.name;
    EXPECT_FALSE(img->width) << c.name;
  }

  // A cell left empty by a dropped picture gets a paragraph; the table stays.
  model::Table t;
  t.widths = {100.f, 100.f};
  model::TableCell bad, good;
  // The svg is dropped as it would be at the top level, which shows that the work reaches blocks
  // nested in table cells.
  bad.blocks.push_back(image("data:image/svg+xml;base64," + b64("<svg/>")));
  good.blocks.push_back(ed_test::para("kept"));
  t.rows.push_back({bad, good});
  std::vector<model::Block> blocks{model::Block(model::BlockKind(std::move(t)))};
  localize_pasted_images(blocks);
  ASSERT_EQ(blocks.size(), 1u);
  const auto& cells = blocks[0].kind.get_if<model::Table>()->rows[0];
  ASSERT_EQ(cells[0].blocks.size(), 1u);
  EXPECT_TRUE(cells[0].blocks[0].kind.is<model::BlockKind::Paragraph>());
  EXPECT_EQ(cells[1].blocks[0].text.plain_text(), "kept");
}

}  // namespace storage_test
