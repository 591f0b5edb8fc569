// Thumbnails of attachments: which kinds get a picture and which the type icon, the bounds on
// what goes in and comes out, the freedesktop thumbnailer files and the arguments built from
// them, and a text file's thumbnail reaching the preview.
#include <QImage>

#include <array>
#include <set>

#include "editor/media/file_thumbs.h"
#include "files/fixture.h"
#include "editor/media/file_ui.h"

namespace thumbs_test {

using namespace files_test;
namespace thumbs = editor::file::thumbs;

// Writes the low byte first, the order that both zip and RIFF use, and drops anything above 16
// bits.
void put16(std::string& s, uint32_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char((v >> 8) & 0xFF));
}
// The low half goes first, so 0x04034b50 comes out as the bytes 50 4B 03 04, the "PK" mark of a
// zip entry.
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// The CRC-32 that zip uses, worked out bit by bit without a table. 0u - (c & 1) is all ones when
// the low bit is set and zero otherwise, so it masks the polynomial in place of a branch. Empty
// data gives 0.
uint32_t crc32(std::string_view data) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// A zip archive of stored (uncompressed) entries.
std::string zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  // out receives each local header followed by its data, while central collects the matching
  // directory records, which a zip keeps together after the last entry.
  std::string out, central;
  for (const auto& [name, data] : entries) {
    // The offset is read before the header is appended, because the directory must point at the
    // start of the local header.
    const uint32_t offset = uint32_t(out.size()), crc = crc32(data), size = uint32_t(data.size());
    // Both header forms share their middle fields, so one lambda writes either; the directory form
    // adds a version at the front, and further fields with the offset at the back.
    auto header = [&](std::string& s, bool central_entry) {
      put32(s, central_entry ? 0x02014b50 : 0x04034b50);
      if (central_entry) put16(s, 20);
      put16(s, 20);  // version needed
      put16(s, 0);   // flags
      put16(s, 0);   // stored
      put32(s, 0);   // time and date
      put32(s, crc);
      // The size is written twice, as compressed and as original length; for stored data the two
      // are equal.
      put32(s, size);
      put32(s, size);
      put16(s, uint32_t(name.size()));
      put16(s, 0);  // extra
      if (central_entry) {
        put16(s, 0);  // comment
        put16(s, 0);  // disk
        put16(s, 0);  // internal attributes
        put32(s, 0);  // external attributes
        put32(s, offset);
      }
      s += name;
    };
    header(out, false);
    out += data;
    header(central, true);
  }
  // Must be taken before central is appended. With one entry a.txt holding "a", the local header
  // takes 30 + 5 bytes and the data 1, so the directory starts at 36.
  const uint32_t dir_at = uint32_t(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, uint32_t(entries.size()));
  put16(out, uint32_t(entries.size()));
  put32(out, uint32_t(central.size()));
  put32(out, dir_at);
  put16(out, 0);
  return out;
}

// An AVI of `frames` equal JPEG frames (Motion JPEG).
std::string avi(int w, int h, int frames) {
  const std::string jpg = pictures_test::encoded(w, h, "JPG", QColor(0x20, 0x80, 0xC0));
  // A RIFF chunk is an id, a length and the data, padded to an even size. The pad byte is not
  // counted in the length.
  auto chunk = [](std::string_view id, const std::string& data) {
    std::string c(id);
    put32(c, uint32_t(data.size()));
    c += data;
    if (data.size() % 2) c.push_back('\0');
    return c;
  };
  // The list type is part of the chunk's data, so its four bytes count in the length.
  auto list = [&](std::string_view type, const std::string& data) { return chunk("LIST", std::string(type) + data); };
  std::string avih;
  // 40000 is the microseconds per frame, 25 frames a second, and must agree with the scale 1 and
  // rate 25 in the stream header below. 0x10 announces the index that idx1 supplies.
  for (uint32_t v : {40000u, 0u, 0u, 0x10u, uint32_t(frames), 0u, 1u, uint32_t(jpg.size()), uint32_t(w), uint32_t(h), 0u,
                     0u, 0u, 0u})
    put32(avih, v);
  std::string strh = "vidsMJPG";
  for (uint32_t v : {0u, 0u, 0u, 1u, 25u, 0u, uint32_t(frames), uint32_t(jpg.size()), 0xFFFFFFFFu, 0u}) put32(strh, v);
  put16(strh, 0);
  put16(strh, 0);
  put16(strh, uint32_t(w));
  put16(strh, uint32_t(h));
  std::string strf;
  put32(strf, 40);
  put32(strf, uint32_t(w));
  put32(strf, uint32_t(h));
  put16(strf, 1);
  put16(strf, 24);
  strf += "MJPG";
  for (uint32_t v : {uint32_t(w * h * 3), 0u, 0u, 0u, 0u}) put32(strf, v);
  const std::string hdrl = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
  std::string movi, idx;
  // Index offsets count from the list type "movi", so the first frame is at 4, just after that
  // word.
  uint32_t offset = 4;
  for (int i = 0; i < frames; ++i) {
    const std::string c = chunk("00dc", jpg);
    idx += "00dc";
    put32(idx, 0x10);
    put32(idx, offset);
    put32(idx, uint32_t(jpg.size()));
    // Advances by the whole chunk, header and pad included, though the index holds only the bare
    // data length. A JPEG of 1001 bytes takes 8 + 1001 + 1, which puts the second frame at 1014.
    offset += uint32_t(c.size());
    movi += c;
  }
  const std::string body = "AVI " + hdrl + list("movi", movi) + chunk("idx1", idx);
  std::string out = "RIFF";
  // The outer length covers everything after itself, beginning with "AVI ".
  put32(out, uint32_t(body.size()));
  return out + body;
}

// Each line carries a tab, so drawing the text has to cope with one.
std::string lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + " of the file\tafter a tab\n";
  return s;
}

class Thumbs : public FilesTest {
 protected:
  // The thumbnailer folders and the video tool are set through free functions and not held by the
  // fixture, so a test's choice would otherwise reach the tests after it.
  void TearDown() override {
    thumbs::set_thumbnailer_dirs({});
    editor::file::set_video_tool("");
    FilesTest::TearDown();
  }
  // A thumbnailer file in `dir` whose program is `program`.
  static void thumbnailer(const fs::path& dir, const std::string& file, const std::string& body) {
    write(dir, file, body);
  }
  // The script needs both the interpreter line and the execute bit to be started as a program.
  static fs::path script(const fs::path& dir, const std::string& name, const std::string& body) {
    fs::path p = write(dir, name, "#!/bin/sh\n" + body);
    fs::permissions(p, fs::perms::owner_all);
    return p;
  }
};

TEST_F(Thumbs, EachKindGetsAPictureOrTheTypeIcon) {
  // Both lookups go to the machine's own tools, which may be absent; the cases that need them are
  // then left out while the others still run.
  const bool video_tool = thumbs::find_program("ffmpegthumbnailer").has_value();
  const bool odf_tool = thumbs::thumbnailer_for("application/vnd.oasis.opendocument.text", thumbs::thumbnailer_dirs()).has_value();
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<QSize> thumb;  // none: the type icon shows
    bool needs_video = false, needs_odf = false;
  };
  // An OpenDocument file is a zip whose mimetype entry comes first and uncompressed, and it
  // carries its own preview picture for the tool to extract.
  const std::string odt = zip({{"mimetype", "application/vnd.oasis.opendocument.text"},
                               {"Thumbnails/thumbnail.png", pictures_test::encoded(60, 80, "PNG", Qt::blue)}});
  // Pictures are only ever reduced: 3000 x 1000 is scaled by 1200 / 3000 to 1200 x 400, while 300
  // x 200 stays as it is. The video and the odt come back enlarged to 1200 on the longer side, 160
  // x 120 becoming 1200 x 900. Text is 1200 wide with 48 above and below and 34 a line, so two
  // lines give 164. The length 9 for binary.log keeps the bytes after the zero.
  const Case cases[] = {
      {"photo.png", pictures_test::encoded(300, 200), QSize(300, 200)},
      // Bounded to 1200 on the longer side.
      {"wide.jpg", pictures_test::encoded(3000, 1000, "JPG"), QSize(1200, 400)},
      {"broken.png", "not a picture at all", std::nullopt},
      // Too many pixels to decode: refused from the header alone.
      {"huge.png", pictures_test::png_header(20000, 20000), std::nullopt},
      {"notes.txt", "A first line\n第二行是中文\n", QSize(1200, 48 * 2 + 2 * 34)},
      // Only the first thirty lines are drawn.
      {"main.cpp", lines(200), QSize(1200, 48 * 2 + 30 * 34)},
      {"empty.md", "\n\n  \n", std::nullopt},
      {"binary.log", std::string("text\0more", 9), std::nullopt},
      {"song.mp3", "ID3", std::nullopt},
      {"bundle.zip", zip({{"a.txt", "a"}}), std::nullopt},
      {"clip.avi", avi(160, 120, 10), QSize(1200, 900), true},
      {"report.odt", odt, QSize(900, 1200), false, true},
  };
  std::set<std::string> missing;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_video && !video_tool) missing.insert("ffmpegthumbnailer");
    if (c.needs_odf && !odf_tool) missing.insert("the thumbnailer of libgsf-bin");
    if ((c.needs_video && !video_tool) || (c.needs_odf && !odf_tool)) continue;
    const fs::path file = stored(c.name, c.bytes);
    const std::optional<fs::path> png = editor::file::make_thumb(file);
    ASSERT_EQ(png.has_value(), c.thumb.has_value());
    // Whatever the outcome, the tool's scratch files are gone.
    std::vector<std::string> left;
    std::error_code ec;
    // The folder may not exist when no thumbnail was made. The error code turns that into an empty
    // list instead of an exception.
    for (fs::directory_iterator it(editor::file::thumb_dir(file), ec), end; !ec && it != end; it.increment(ec))
      left.push_back(it->path().filename().string());
    EXPECT_EQ(left, png ? std::vector<std::string>{"thumb.png"} : std::vector<std::string>{});
    if (!png) continue;
    EXPECT_EQ(png->parent_path(), editor::file::thumb_dir(file));
    QImage img(QString::fromStdString(png->string()));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), *c.thumb);
  }
  // The cases above ran; those of a missing tool say so rather than pass unseen.
  if (!missing.empty()) {
    std::string names;
    for (const auto& m : missing) names += (names.empty() ? "" : ", ") + m;
    // The skip leaves the test function, so it has to wait until all the runnable cases are done.
    GTEST_SKIP() << "not installed: " << names;
  }
}

TEST_F(Thumbs, TextIsDrawnDarkOnAPage) {
  const fs::path file = stored("readme.md", "# Heading\nSome words here\n");
  const auto png = editor::file::make_thumb(file);
  ASSERT_TRUE(png);
  QImage img(QString::fromStdString(png->string()));
  int ink = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) ink += qGray(img.pixel(x, y)) < 128;
  // A count of dark pixels alone would also pass for a black page; this point lies inside the
  // margin and must be plain white.
  EXPECT_EQ(img.pixel(4, 4), qRgb(255, 255, 255));
  EXPECT_GT(ink, 200) << "the lines are drawn";
}

TEST(Thumbnailers, ReadTheEntryGroupAndItsLists) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<thumbs::Thumbnailer> want;
  };
  // The second case also has CRLF line ends and a type list without a final semicolon: no carriage
  // return may stick to %u or c/d. An Exec of blanks counts as none, and a missing TryExec is an
  // empty string, not a failure.
  const Case cases[] = {
      {"plain",
       "[Thumbnailer Entry]\nTryExec=ffmpegthumbnailer\nExec=ffmpegthumbnailer -i %i -o %o -s %s -f\n"
       "MimeType=video/mp4;video/webm;\n",
       thumbs::Thumbnailer{"ffmpegthumbnailer", {"ffmpegthumbnailer", "-i", "%i", "-o", "%o", "-s", "%s", "-f"},
                           {"video/mp4", "video/webm"}}},
      {"quotes, escapes, comments and spaces around =",
       "# a comment\n[Thumbnailer Entry]\r\nExec = \"/opt/my tool/run\" --name=\"a \\\"b\\\"\" \"x\\sy\" p\\sq %u\r\n"
       "MimeType = a/b ; c/d\n",
       // \s is a space before the line is split: quoted it stays, bare it separates.
       thumbs::Thumbnailer{"", {"/opt/my tool/run", "--name=a \"b\"", "x y", "p", "q", "%u"}, {"a/b", "c/d"}}},
      {"keys of other groups are not read",
       "[Other]\nExec=wrong %i\n[Thumbnailer Entry]\nExec=right %i\nMimeType=a/b\n[Later]\nMimeType=c/d\n",
       thumbs::Thumbnailer{"", {"right", "%i"}, {"a/b"}}},
      {"no Exec", "[Thumbnailer Entry]\nTryExec=x\nMimeType=a/b\n", std::nullopt},
      {"an empty Exec", "[Thumbnailer Entry]\nExec=  \nMimeType=a/b\n", std::nullopt},
      {"no group", "Exec=tool %i %o\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = thumbs::parse_thumbnailer(c.text);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    EXPECT_EQ(got->try_exec, c.want->try_exec);
    EXPECT_EQ(got->exec, c.want->exec);
    EXPECT_EQ(got->mime_types, c.want->mime_types);
  }
}

TEST(Thumbnailers, EachValueStaysInsideItsOwnArgument) {
  thumbs::Thumbnailer t;
  // The command is already split, so values are put into finished arguments and their spaces or
  // quotes can't start new ones. The %o inside the input path stays as text, which shows that
  // inserted values are not expanded again. In the %u form the space becomes %20 and the percent
  // sign %25. Eleven templates give ten arguments, yet the one that was empty from the start is
  // kept.
  t.exec = {"tool", "-s", "%s", "%i", "--out=%o", "%u", "100%%", "%f", "%k%i", "", "-x"};
  // A path with spaces, a quote, a semicolon and a field code of its own.
  const fs::path in = "/lib/a b;'c%o.odt", out = "/tmp/t/out put.png";
  const std::vector<std::string> want = {"tool",
                                         "-s",
                                         "1200",
                                         "/lib/a b;'c%o.odt",
                                         "--out=/tmp/t/out put.png",
                                         "file:///lib/a%20b;'c%25o.odt",
                                         "100%",
                                         "/lib/a b;'c%o.odt",
                                         "",
                                         "-x"};
  EXPECT_EQ(thumbs::thumbnailer_args(t, in, out, 1200), want);
}

// Four entries compete and only the third may run: the first names a missing TryExec, the second
// serves another type, and the fourth matches but comes later.
TEST_F(Thumbs, TheFirstInstalledThumbnailerOfTheTypeIsRun) {
  const fs::path dir = outside() / "thumbnailers", bin = outside() / "bin";
  const fs::path picture = write(outside(), "big.png", pictures_test::encoded(2400, 1200, "PNG", Qt::green));
  const fs::path seen = outside() / "seen";
  // Writes a picture larger than the thumbnail bound to the output and notes its arguments.
  const fs::path good = script(bin, "good-thumbnailer",
                               "printf '%s\\n' \"$@\" > '" + seen.string() + "'\ncp '" + picture.string() + "' \"$4\"\n");
  // Leaves a file behind if it is ever started, which the last check looks for.
  const fs::path never = script(bin, "never", "touch '" + (outside() / "never-ran").string() + "'\n");
  thumbnailer(dir, "a-missing.thumbnailer",
              "[Thumbnailer Entry]\nTryExec=/nonexistent/tool\nExec=" + never.string() +
                  " %i %o\nMimeType=application/vnd.oasis.opendocument.text;\n");
  thumbnailer(dir, "b-other-type.thumbnailer",
              "[Thumbnailer Entry]\nExec=" + never.string() + " %i %o\nMimeType=video/mp4;\n");
  thumbnailer(dir, "c-good.thumbnailer",
              "[Thumbnailer Entry]\nExec=" + good.string() +
                  " -i %i -o %o -s %s\nMimeType=application/x-other;application/vnd.oasis.opendocument.text;\n");
  thumbnailer(dir, "d-later.thumbnailer",
              "[Thumbnailer Entry]\nExec=" + never.string() + " %i %o\nMimeType=application/vnd.oasis.opendocument.text;\n");
  // The first folder is never created, so the search has to pass over a missing one and go on to
  // the next.
  thumbs::set_thumbnailer_dirs({outside() / "empty", dir});

  const auto found = thumbs::thumbnailer_for("application/vnd.oasis.opendocument.text", thumbs::thumbnailer_dirs());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->exec[0], good.string());

  // The content is no real document, so the thumbnail can only come from the script. The space in
  // the name tests the argument passing.
  const fs::path doc = stored("my report.odt", "PK not really a document");
  const auto png = editor::file::make_thumb(doc);
  ASSERT_TRUE(png);
  // The tool ignored the size it was given and wrote 2400 x 1200; the result is still brought down
  // to the bound, by half.
  EXPECT_EQ(QImage(QString::fromStdString(png->string())).size(), QSize(1200, 600));
  std::ifstream in(seen);
  std::vector<std::string> args;
  for (std::string line; std::getline(in, line);) args.push_back(line);
  ASSERT_EQ(args.size(), 6u);
  // The list starts at 0 while the shell counts from 1, so args[1] is the script's second
  // argument, the input, and args[5] its sixth, the size.
  EXPECT_EQ(args[1], fs::absolute(doc).string());
  EXPECT_EQ(args[5], "1200");
  EXPECT_FALSE(fs::exists(outside() / "never-ran"));
  fs::remove_all(outside());
}

TEST_F(Thumbs, AHungOrOversizedToolGivesTheIcon) {
  const fs::path bin = outside() / "bin";
  struct Case {
    const char* what;
    std::string body;
  };
  // With exec, sleep takes over the shell's own process, so stopping that process stops the sleep
  // as well. In the second script the empty loop leaves the last argument in last, and 41943040 is
  // 40 * 1024 * 1024. The third shows that a successful exit without an output file is not enough.
  const Case cases[] = {
      {"hangs", "exec sleep 30\n"},
      // An output above the bound is not read at all.
      {"writes 40 MB", "for last; do :; done\nhead -c 41943040 /dev/zero > \"$last\"\n"},
      {"writes nothing and succeeds", "exit 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    editor::file::set_video_tool(script(bin, "tool", c.body).string());
    // Points at a folder that doesn't exist, so no thumbnailer installed on the machine can step
    // in for the failing tool.
    thumbs::set_thumbnailer_dirs({outside() / "none"});
    const fs::path clip = stored("clip.mp4", "not a video");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(editor::file::make_thumb(clip, std::chrono::milliseconds(200)));
    // Ten seconds leaves room for a slow machine beyond the 200 ms limit but is well short of the
    // 30 second sleep, so waiting for the tool to finish would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  }
  fs::remove_all(outside());
}

TEST_F(Thumbs, ACodeFilePreviewShowsItsLines) {
  const fs::path code = stored("main.py", "def main():\n    print('hi')\n");
  open(ed_test::doc("T", {file_block(code, model::FileView::Preview)}));
  draw();
  draw();
  // The entry is keyed by the attachment's path; at() throws if the preview never asked for a
  // thumbnail, which fails the test.
  const auto& th = editor::file::ui(get()).thumbs.at(code.string());
  ASSERT_EQ(th.kind, editor::file::Thumb::Kind::Ready);
  // The id includes the block's own id, so it is this block's picture that must be on screen, and
  // the loading element must be gone at the same time.
  EXPECT_TRUE(w->exists(gui::ElementId("file-thumb", int64_t(top(0)))));
  EXPECT_FALSE(w->exists("file-thumb-loading"));
}

}  // namespace thumbs_test
