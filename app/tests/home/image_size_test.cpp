// Image sizes from file headers, and files that must not be read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <vector>

#include "home/image_size.h"
#include "support/files.h"

namespace image_size_test {

using Bytes = std::vector<unsigned char>;

// Appends the highest byte first, as PNG stores its numbers: 1200 becomes 00 00 04 B0.
void put_be32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
}
// Appends the lowest n bytes, lowest first: 640 in two bytes becomes 80 02. Higher bytes are
// dropped, so v has to fit in n bytes.
void put_le(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Ends right after the height, at 24 bytes. The rest of the IHDR chunk and its checksum are
// absent, so the size must be found from these bytes alone.
Bytes png(uint32_t w, uint32_t h) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  put_be32(b, w);
  put_be32(b, h);
  return b;
}
Bytes gif(uint32_t w, uint32_t h) {
  Bytes b = text("GIF89a");
  put_le(b, w, 2);
  put_le(b, h, 2);
  return b;
}
// A negative height marks rows stored from the top down. The cast keeps its two's complement bits,
// so -200 is written as 38 FF FF FF and must be read back as signed.
Bytes bmp(uint32_t w, int32_t h) {
  Bytes b = {'B', 'M'};
  put_le(b, 0, 4);
  put_le(b, 0, 4);
  put_le(b, 54, 4);
  put_le(b, 40, 4);
  put_le(b, w, 4);
  put_le(b, static_cast<uint32_t>(h), 4);
  return b;
}
// A segment's length includes its own two bytes, hence app_len + 2: 5000 is written as 5002, or 13
// 8A. The reader has to skip that block to reach the frame header, where the height comes before
// the width.
Bytes jpeg(uint32_t w, uint32_t h, size_t app_len) {
  Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, static_cast<unsigned char>((app_len + 2) >> 8),
             static_cast<unsigned char>(app_len + 2)};
  b.insert(b.end(), app_len, 0);
  Bytes sof = {0xFF, 0xC2, 0, 17, 8, static_cast<unsigned char>(h >> 8), static_cast<unsigned char>(h),
               static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w), 3};
  return cat({b, sof});
}
// Meant for cutting: an n above the present length would pad with zeros instead.
Bytes first(Bytes b, size_t n) {
  b.resize(n);
  return b;
}
// The chunk name must have four characters, which is why the lossy one ends in a space. The RIFF
// length is a fixed 100 whatever the payload; only the chunk's own length is real.
Bytes webp(const char* chunk, Bytes payload) {
  Bytes b = text("RIFF");
  put_le(b, 100, 4);
  b = cat({b, text("WEBP"), text(chunk)});
  put_le(b, static_cast<uint32_t>(payload.size()), 4);
  return cat({b, payload});
}

TEST(HomeImageSize, Headers) {
  // Three bytes of frame tag, then the start code 9D 01 2A, then width and height in two bytes
  // each. Zeros fill the payload up to 20 bytes.
  Bytes vp8 = {0, 0, 0, 0x9D, 0x01, 0x2A};
  put_le(vp8, 640, 2);
  put_le(vp8, 480, 2);
  vp8.resize(20, 0);
  Bytes vp8l = {0x2F};
  // Lossless WebP packs width and height into 14 bits each, both stored less one: 99 and 49 stand
  // for 100 by 50.
  put_le(vp8l, (99u) | (49u << 14), 4);
  vp8l.resize(20, 0);
  Bytes vp8x = {0, 0, 0, 0};
  // The extended header also stores each side less one, in three bytes: 1919 stands for 1920.
  put_le(vp8x, 1919, 3);
  put_le(vp8x, 1079, 3);
  vp8x.resize(20, 0);
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<home::PixelSize> size;
  } cases[] = {
      {"png", png(1200, 800), home::PixelSize{1200, 800}},
      {"huge png, nothing decoded", png(100000, 100000), home::PixelSize{100000, 100000}},
      {"gif", gif(32, 16), home::PixelSize{32, 16}},
      {"bmp top-down", bmp(300, -200), home::PixelSize{300, 200}},
      {"jpeg behind a metadata block", jpeg(4032, 3024, 5000), home::PixelSize{4032, 3024}},
      {"webp lossy", webp("VP8 ", vp8), home::PixelSize{640, 480}},
      {"webp lossless", webp("VP8L", vp8l), home::PixelSize{100, 50}},
      {"webp extended", webp("VP8X", vp8x), home::PixelSize{1920, 1080}},
      {"truncated png", first(png(1, 1), 20), std::nullopt},
      {"jpeg without a frame", Bytes{0xFF, 0xD8, 0xFF, 0xD9}, std::nullopt},
      {"text", text("hello, world, not an image"), std::nullopt},
      {"empty", Bytes{}, std::nullopt},
  };
  // An incomplete or unknown header must give no size at all, not a zero or partial one. The PNG
  // cut to 20 bytes still has its width but has lost its height.
  for (const Case& c : cases) EXPECT_EQ(home::header_size(c.bytes), c.size) << c.name;
}

TEST(HomeImageSize, OnlyRegularFilesAreRead) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("home-image-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const Bytes p = png(7, 9);
  std::ofstream(dir / "a.png", std::ios::binary).write(reinterpret_cast<const char*>(p.data()), p.size());
  // Opening a pipe for reading normally waits for a writer. None exists here, so a reader that
  // opened it that way would hang the test.
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  EXPECT_EQ(home::image_file_size(dir / "a.png"), (home::PixelSize{7, 9}));
  EXPECT_EQ(home::image_file_size(dir / "pipe.png"), std::nullopt);  // returns at once, no writer needed
  EXPECT_EQ(home::image_file_size(dir), std::nullopt);
  EXPECT_EQ(home::image_file_size(dir / "missing.png"), std::nullopt);
  // A device that delivers bytes without end, so it must be turned down by its file type.
  EXPECT_EQ(home::image_file_size("/dev/zero"), std::nullopt);
  std::filesystem::remove_all(dir);
}

// A picture of the library is read from the library's root: a link in its place (or on the way
// to it) is not followed, though the same picture is read where the person keeps it outside.
TEST(HomeImageSize, ALinkInTheLibraryIsNotFollowed) {
  test_files::TempDir top;
  const auto root = top / "library";
  // Makes root the library for this test; it has to be set before the first size is asked for.
  test_files::ScopedEnv home("VELTO_MD_HOME", root.string());
  std::filesystem::create_directories(root / "assets");
  const Bytes p = png(7, 9);
  std::ofstream(top / "private.png", std::ios::binary).write(reinterpret_cast<const char*>(p.data()), p.size());
  std::filesystem::create_symlink(top / "private.png", root / "assets" / "linked.png");
  // Here the link is a folder on the way and the picture at the end is a regular file, so checking
  // only the last part of the path would miss it.
  std::filesystem::create_directory_symlink(top.path(), root / "assets" / "folder");
  EXPECT_EQ(home::image_file_size(root / "assets" / "linked.png"), std::nullopt);
  EXPECT_EQ(home::image_file_size(root / "assets" / "folder" / "private.png"), std::nullopt);
  // The very file both links lead to is readable by its own path outside the library, so the
  // refusals above come from the links and not from the picture.
  EXPECT_EQ(home::image_file_size(top / "private.png"), (home::PixelSize{7, 9}));
}

}  // namespace image_size_test
