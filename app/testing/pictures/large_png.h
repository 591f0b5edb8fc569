#pragma once
// Large test pictures written row by row, so that no picture of their size is ever held: tests
// and benchmarks of pictures too large to decode whole. Needs zlib.
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velto_testing {

// A w × h RGB PNG of one colour (every byte of every sample 0x60), written row by row so that no
// picture of that size is ever held (a 100-megapixel one takes well under a second);
// Adam7-interlaced when asked, with `depth` bits a channel (8 or 16), an alpha channel when
// asked, its data compressed at deflate `level` (0 stores it: the file is as large as its rows).
inline void write_large_png(const std::filesystem::path& to, uint32_t w, uint32_t h, bool interlaced = false,
                            int depth = 8, bool alpha = false, int level = 1) {
  const size_t pixel = size_t(alpha ? 4 : 3) * size_t(depth / 8);
  auto be32 = [](std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char((v >> shift) & 0xFF));
  };
  std::ofstream out(to, std::ios::binary);
  auto chunk = [&](const char* type, const std::string& data) {
    std::string c;
    be32(c, uint32_t(data.size()));
    c += type;
    c += data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(c.data() + 4), uInt(c.size() - 4));
    be32(c, uint32_t(crc));
    out.write(c.data(), std::streamsize(c.size()));
  };
  out.write("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  be32(ihdr, w);
  be32(ihdr, h);
  ihdr += std::string{char(depth), char(alpha ? 6 : 2), 0, 0, char(interlaced ? 1 : 0)};  // RGB or RGBA
  chunk("IHDR", ihdr);
  z_stream z{};
  deflateInit(&z, level);
  std::string idat;
  std::string buffer(1 << 16, '\0');
  auto feed = [&](const std::string& row, bool last) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    z.avail_in = uInt(row.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer.data());
      z.avail_out = uInt(buffer.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      idat.append(buffer.data(), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  // The passes' origins and steps; a plain picture is one pass of every pixel.
  struct Pass {
    uint32_t x, y, dx, dy;
  };
  const std::vector<Pass> passes = interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                              : std::vector<Pass>{{0, 0, 1, 1}};
  for (const Pass& p : passes) {
    const uint32_t pw = w > p.x ? (w - p.x + p.dx - 1) / p.dx : 0, ph = h > p.y ? (h - p.y + p.dy - 1) / p.dy : 0;
    if (!pw || !ph) continue;
    std::string row(1 + pixel * size_t(pw), '\x60');
    row[0] = 0;  // no filter
    for (uint32_t y = 0; y < ph; ++y) feed(row, false);
  }
  feed(std::string(), true);
  deflateEnd(&z);
  chunk("IDAT", idat);
  chunk("IEND", "");
}

}  // namespace velto_testing
