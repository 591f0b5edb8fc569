// Kinds, texts and copies of attached files.
#include <cmath>

#include "files/fixture.h"
#include "editor/media/file_ui.h"
#include "support/outside.h"

namespace storage_test {

using namespace files_test;
using editor::file::first_view;
using editor::file::kind_of;
using editor::file::preview_of;

TEST(FileKinds, ByLastExtensionIgnoringCase) {
  struct Case {
    const char* name;
    FileKind kind;
    bool previewable;
  };
  // Only the text after the last dot counts, so archive.tar.gz is judged by gz. A name with no
  // dot, a leading dot alone (.bashrc) or nothing after the dot is Other.
  const Case cases[] = {
      {"Report.PDF", FileKind::Pdf, true},      {"archive.tar.gz", FileKind::Zip, false},
      {".bashrc", FileKind::Other, false},      {"README", FileKind::Other, false},
      {"notes.Markdown", FileKind::Text, true}, {"clip.webm", FileKind::Video, false},
      {"clip.MOV", FileKind::Video, true},      {"song.ogg", FileKind::Audio, false},
      {"SONG.MP3", FileKind::Audio, true},      {"photo.heic", FileKind::Image, true},
      {"main.cpp", FileKind::Code, true},       {"sheet.numbers", FileKind::Excel, true},
      {"deck.key", FileKind::Ppt, true},        {"letter.pages", FileKind::Word, true},
      {"trailing.", FileKind::Other, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kind_of(c.name), c.kind) << c.name;
    EXPECT_EQ(preview_of(c.name).has_value(), c.previewable) << c.name;
  }
}

TEST(FileKinds, FirstViewBySizeLimits) {
  struct Case {
    const char* name;
    uint64_t size;
    model::FileView view;
  };
  // The limits are exclusive. 10'485'760 is 10 * 1024 * 1024, so a PDF one byte smaller opens as a
  // preview and one of exactly that size as a card; 104'857'600 does the same for video at 100 *
  // 1024 * 1024. The wav is above both and still previews. Being small isn't enough: a 10-byte png
  // or txt starts as a card.
  const Case cases[] = {
      {"a.pdf", 10'485'759, model::FileView::Preview},   {"a.pdf", 10'485'760, model::FileView::Card},
      {"a.docx", 5'000'000, model::FileView::Preview},   {"a.mp4", 104'857'599, model::FileView::Preview},
      {"a.mp4", 104'857'600, model::FileView::Card},     {"a.wav", 150'000'000, model::FileView::Preview},
      {"a.png", 10, model::FileView::Card},              {"a.txt", 10, model::FileView::Card},
      {"a.ogg", 10, model::FileView::Card},              {"a.zip", 10, model::FileView::Card},
  };
  for (const Case& c : cases) EXPECT_EQ(first_view(c.name, c.size), c.view) << c.name << " " << c.size;
}

// Below 1024 the size is a whole number with a space before the unit; from 1024 on it has two
// decimals and no space, so 1'572'864 / 1'048'576 gives 1.50MB.
TEST(FileTexts, SizesAndPlayingTimes) {
  EXPECT_EQ(editor::file::size_text(512), "512 B");
  EXPECT_EQ(editor::file::size_text(1023), "1023 B");
  EXPECT_EQ(editor::file::size_text(1024), "1.00KB");
  EXPECT_EQ(editor::file::size_text(2048), "2.00KB");
  EXPECT_EQ(editor::file::size_text(1'572'864), "1.50MB");
  EXPECT_EQ(editor::file::size_text(1'073'741'824), "1.00GB");
  // GB is the largest unit here: 2'199'023'255'552 / 1'073'741'824 stays 2048.00GB.
  EXPECT_EQ(editor::file::size_text(2'199'023'255'552), "2048.00GB");
  EXPECT_EQ(editor::file::time_text(5.5, 75), "00:06 / 01:15");
  // Rounding carries into the minutes, so 59.5 becomes 60 seconds and then 01:00. There is no
  // hours field: 3725 seconds are 62 * 60 + 5.
  EXPECT_EQ(editor::file::time_text(59.5, 3725.4), "01:00 / 62:05");
  // A negative position and a length that is not a number both read as zero.
  EXPECT_EQ(editor::file::time_text(-3, std::nan("")), "00:00 / 00:00");
}

class StoreFile : public FilesTest {};

// Takes the size rule through a real import: the source lies outside the library, and the block
// must point at a copy inside it with the same name and length.
TEST_F(StoreFile, ImportedSizesChooseTheirView) {
  struct Case {
    const char* name;
    uint64_t size;
    model::FileView view;
  };
  const Case cases[] = {{"big.pdf", 12'000'000, model::FileView::Card},
                        {"small.pdf", 5'000'000, model::FileView::Preview},
                        {"movie.mp4", 150'000'000, model::FileView::Card},
                        {"sound.wav", 150'000'000, model::FileView::Preview},
                        {"bundle.zip", 1000, model::FileView::Card}};
  for (const Case& c : cases) {
    fs::path src = sparse(outside(), c.name, c.size);
    auto b = editor::file::file_block_from_path(src);
    ASSERT_TRUE(b) << c.name;
    const auto* f = b->kind.get_if<model::BlockKind::File>();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->view, c.view) << c.name;
    EXPECT_EQ(f->name, c.name);
    EXPECT_EQ(f->src_key, "path");
    EXPECT_EQ(fs::file_size(f->src), c.size);
    EXPECT_TRUE(editor::file::in_library(f->src)) << f->src;
  }
  fs::remove_all(outside());
}

TEST_F(StoreFile, FoldersAndMissingFilesMakeNothing) {
  fs::create_directories(outside() / "folder");
  EXPECT_FALSE(editor::file::file_block_from_path(outside() / "folder"));
  EXPECT_FALSE(editor::file::file_block_from_path(outside() / "gone.txt"));
  // A refused import must not even create the folder, so nothing in this test may be imported
  // successfully before this line.
  EXPECT_FALSE(fs::exists(assets() / "files"));
  fs::remove_all(outside());
}

TEST_F(StoreFile, SameNamesGetTheirOwnFoldersAndLoseExecuteBits) {
  fs::path src = write(outside(), "run.sh", "#!/bin/sh\n");
  // Sets the execute bit on the source; without it the permission check below would pass with
  // nothing to remove.
  fs::permissions(src, fs::perms::owner_all);
  auto a = editor::file::file_block_from_path(src);
  auto b = editor::file::file_block_from_path(src);
  ASSERT_TRUE(a && b);
  const std::string pa = a->kind.get_if<model::BlockKind::File>()->src;
  const std::string pb = b->kind.get_if<model::BlockKind::File>()->src;
  // The same source is imported twice, so the copies share a file name and only separate parent
  // folders keep the second from replacing the first.
  EXPECT_NE(fs::path(pa).parent_path(), fs::path(pb).parent_path());
  EXPECT_EQ(fs::status(pa).permissions() & fs::perms::owner_exec, fs::perms::none);
  fs::remove_all(outside());
}

TEST_F(StoreFile, ANameThatIsNotUtf8IsCopiedUnderTheStoredName) {
  // The byte FF never occurs in valid UTF-8. The space after it also ends the hex escape, which
  // would otherwise take in a following hex digit.
  fs::path src = write(outside(), std::string("bad\xff name.txt"), "hello");
  auto b = editor::file::file_block_from_path(src);
  ASSERT_TRUE(b);
  const auto* f = b->kind.get_if<model::BlockKind::File>();
  // EF BF BD is U+FFFD, the replacement character, standing in for the single bad byte. The file
  // on disk must carry this repaired name too, or the stored path would not lead to the copy.
  EXPECT_EQ(f->name, "bad\xEF\xBF\xBD name.txt");
  EXPECT_EQ(fs::path(f->src).filename().string(), f->name);
  EXPECT_TRUE(fs::is_regular_file(f->src));
  fs::remove_all(outside());
}

TEST_F(StoreFile, LibraryTestFollowsDotsAndLinks) {
  fs::path inside = stored("a.txt");
  fs::create_directories(outside());
  fs::path link = assets() / "files" / "link.txt";
  // The link may be made before its target exists; the next line writes the target, so by the time
  // of the checks it leads to a real file.
  fs::create_symlink(outside() / "secret.txt", link);
  write(outside(), "secret.txt", "s");
  EXPECT_TRUE(editor::file::in_library(inside));
  // The text of this path begins inside the library, but the three steps up leave assets() and its
  // parent. Comparing prefixes without resolving the dots would accept it.
  EXPECT_FALSE(editor::file::in_library(assets() / "files" / ".." / ".." / ".." / outside().filename() / "secret.txt"));
  EXPECT_FALSE(editor::file::in_library(link));
  // The folder that holds the stored files is not itself a stored file.
  EXPECT_FALSE(editor::file::in_library(assets() / "files"));
  fs::remove_all(outside());
}

// Wherever a link stands on the way to a thumbnail (the thumbnails' folder, one file's folder,
// the picture itself, or the attachment), nothing is made or read through it: no thumbnail is
// found, and the folder the link points at keeps every byte.
TEST_F(StoreFile, ThumbnailsAreNeverMadeOrReadThroughALink) {
  enum Where { ThumbsFolder, FileFolder, Picture, Attachment };
  const struct Case {
    const char* name;
    Where where;
  } cases[] = {
      {"assets/thumbs is a link", ThumbsFolder},
      {"the file's thumbnail folder is a link", FileFolder},
      {"thumb.png is a link", Picture},
      {"the attachment is a link", Attachment},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts clean, since the last one may have left links behind. On a link,
    // remove_all deletes the link and not what it points at.
    fs::remove_all(outside());
    fs::remove_all(assets() / "thumbs");
    fs::path file = stored("notes.txt", "first line\nsecond line\n");
    // The link and its target must use the folder name that thumb_dir gives for this file,
    // otherwise the lookup would miss them and the case would pass without meeting a link.
    const std::string folder = editor::file::thumb_dir(file).filename().string();
    // What a link leads to: a thumbnail folder already holding a picture.
    write(outside() / folder, "old.png", pictures_test::encoded(40, 40));
    write(outside(), "secret.txt", "secret\n");
    fs::create_directories(assets() / "thumbs");
    switch (c.where) {
      case ThumbsFolder:
        // The real folder has to go first, because a link can't be created where something already
        // exists.
        fs::remove_all(assets() / "thumbs");
        fs::create_directory_symlink(outside(), assets() / "thumbs");
        break;
      case FileFolder: fs::create_directory_symlink(outside() / folder, assets() / "thumbs" / folder); break;
      case Picture:
        fs::create_directories(assets() / "thumbs" / folder);
        // The target is a real picture, so a lookup that followed the link would find one.
        fs::create_symlink(outside() / folder / "old.png", assets() / "thumbs" / folder / "thumb.png");
        break;
      case Attachment:
        fs::remove(file);
        fs::create_symlink(outside() / "secret.txt", file);
        break;
    }
    // The snapshot is taken after the links are set up, so any later difference comes from the
    // calls below.
    const auto before = test_files::outside(outside(), {});
    EXPECT_FALSE(editor::file::first_png(editor::file::thumb_dir(file)));
    EXPECT_FALSE(editor::file::make_thumb(file));
    // Asked again because make_thumb could have left a picture behind even while returning
    // nothing.
    EXPECT_FALSE(editor::file::first_png(editor::file::thumb_dir(file)));
    EXPECT_EQ(test_files::outside(outside(), {}), before);
    if (fs::is_symlink(assets() / "thumbs")) fs::remove(assets() / "thumbs");
  }
  // Without the links the same file gets its thumbnail, in the library.
  fs::remove_all(assets() / "thumbs");
  // The control for the loop: the same kind of file does get a thumbnail, so the refusals above
  // come from the links and not from the text.
  fs::path file = stored("notes.txt", "first line\n");
  auto png = editor::file::make_thumb(file);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->parent_path(), editor::file::thumb_dir(file));
  EXPECT_EQ(png->parent_path().parent_path(), assets() / "thumbs");
  fs::remove_all(outside());
}

}  // namespace storage_test
