/*
 * Picks an image format by its leading signature bytes and reads width and height from the fields
 * that format lays down. image_file_size fetches the head of a file and hands it to header_size,
 * which goes on to jpeg or webp when the size has no single fixed place. The length is checked
 * before the fields are read, so a head cut short gives no size.
 */
#include "home/image_size.h"

#include <array>
#include <cstring>

#include "base/library_files.h"

namespace home {

namespace {

// JPEG markers can sit behind large metadata blocks; the frame header is looked for within
// this many bytes.
constexpr size_t READ_LIMIT = 256 * 1024;

uint32_t be16(const unsigned char* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t le16(const unsigned char* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t le24(const unsigned char* p) { return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
uint32_t le32(const unsigned char* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

// Walks the segments from just behind the start marker in bytes 0 and 1 until a frame header turns
// up. A segment that does not begin with 0xFF means the walk has lost its place, so it gives up.
std::optional<PixelSize> jpeg(std::span<const unsigned char> b) {
  size_t i = 2;
  while (i + 4 <= b.size()) {
    if (b[i] != 0xFF) return std::nullopt;
    const unsigned char marker = b[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    // These markers stand alone: no length follows them, so they are stepped over before one is
    // read.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      i += 2;
      continue;
    }
    const uint32_t len = be16(&b[i + 2]);
    // The length counts its own two bytes but not the marker's: a stated 16 moves the walk on by
    // 18.
    if (len < 2) return std::nullopt;
    // C4, C8 and CC lie within the frame range but are not frame headers and state no size.
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      if (i + 9 > b.size()) return std::nullopt;
      // The height is stored ahead of the width.
      return PixelSize{be16(&b[i + 7]), be16(&b[i + 5])};
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // end, or scan data before any frame
    i += 2 + len;
  }
  return std::nullopt;
}

std::optional<PixelSize> webp(std::span<const unsigned char> b) {
  // 30 bytes reach the end of the furthest field read below, the VP8X height in bytes 27 to 29.
  if (b.size() < 30) return std::nullopt;
  const unsigned char* c = &b[12];
  if (std::memcmp(c, "VP8 ", 4) == 0) {
    // Key frame start code, then 14-bit width and height.
    if (c[11] != 0x9D || c[12] != 0x01 || c[13] != 0x2A) return std::nullopt;
    // The top two bits of each field are a scaling hint, not part of the size.
    return PixelSize{le16(c + 14) & 0x3FFF, le16(c + 16) & 0x3FFF};
  }
  if (std::memcmp(c, "VP8L", 4) == 0) {
    if (c[8] != 0x2F) return std::nullopt;
    const uint32_t bits = le32(c + 9);
    // Both sizes are stored less one: 799 stands for 800 pixels.
    return PixelSize{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
  }
  if (std::memcmp(c, "VP8X", 4) == 0) return PixelSize{le24(c + 12) + 1, le24(c + 15) + 1};
  return std::nullopt;
}

}  // namespace

std::optional<PixelSize> header_size(std::span<const unsigned char> b) {
  static constexpr unsigned char PNG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (b.size() >= 24 && std::memcmp(b.data(), PNG, 8) == 0 && std::memcmp(&b[12], "IHDR", 4) == 0)
    return PixelSize{be32(&b[16]), be32(&b[20])};
  if (b.size() >= 10 && (std::memcmp(b.data(), "GIF87a", 6) == 0 || std::memcmp(b.data(), "GIF89a", 6) == 0))
    return PixelSize{le16(&b[6]), le16(&b[8])};
  if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
    const uint32_t dib = le32(&b[14]);
    if (dib == 12) return PixelSize{le16(&b[18]), le16(&b[20])};
    if (dib >= 40) {
      // A negative height marks rows stored top down. It is negated in 64 bits because the lowest
      // 32-bit value has no positive counterpart there.
      const auto h = static_cast<int32_t>(le32(&b[22]));
      return PixelSize{le32(&b[18]), static_cast<uint32_t>(h < 0 ? -static_cast<int64_t>(h) : h)};
    }
    return std::nullopt;
  }
  if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return jpeg(b);
  if (b.size() >= 16 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(&b[8], "WEBP", 4) == 0) return webp(b);
  return std::nullopt;
}

std::optional<PixelSize> image_file_size(const std::filesystem::path& path) {
  // A file of the library from the root's descriptor, nothing followed; a FIFO is refused
  // without waiting for a writer.
  auto head = library_files::read_head(path, READ_LIMIT);
  if (!head) return std::nullopt;
  return header_size(std::span(reinterpret_cast<const unsigned char*>(head->data()), head->size()));
}

}  // namespace home
