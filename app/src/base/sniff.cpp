/*
 * Reads a picture's format and pixel size from its leading bytes. sniff_file fetches the head of a
 * file and hands it to sniff, where any() matches the signature and passes JPEG, WebP and BMP on
 * to their own parsers; PNG and GIF sizes sit at fixed offsets. The byte helpers check no bounds,
 * so each caller must compare the length before reading.
 */
#include "base/sniff.h"

#include <string>

#include "base/library_files.h"

namespace editor::image {

namespace {

uint32_t be16(std::string_view b, size_t i) { return uint32_t(uint8_t(b[i])) << 8 | uint8_t(b[i + 1]); }
uint32_t le16(std::string_view b, size_t i) { return uint32_t(uint8_t(b[i + 1])) << 8 | uint8_t(b[i]); }
uint32_t be32(std::string_view b, size_t i) { return be16(b, i) << 16 | be16(b, i + 2); }
uint32_t le32(std::string_view b, size_t i) { return le16(b, i + 2) << 16 | le16(b, i); }
uint32_t le24(std::string_view b, size_t i) { return uint32_t(uint8_t(b[i + 2])) << 16 | le16(b, i); }

// Walks the segments from just after the two-byte start marker until a frame header gives the
// size.
std::optional<Header> jpeg(std::string_view b) {
  size_t i = 2;
  while (i + 4 <= b.size()) {
    if (uint8_t(b[i]) != 0xFF) return std::nullopt;
    uint8_t marker = uint8_t(b[i + 1]);
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
      i += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image data before any frame header
    uint32_t len = be16(b, i + 2);
    if (len < 2) return std::nullopt;
    // C4, C8 and CC lie in the frame header range but mark other segments, so their bytes hold no
    // size.
    bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      if (i + 9 > b.size()) return std::nullopt;
      // Height comes before width in the frame header, after marker, length and a precision byte.
      return Header{"jpg", be16(b, i + 7), be16(b, i + 5)};
    }
    // The length counts its own two bytes but not the marker: a length of 16 moves on 18.
    i += 2 + len;
  }
  return std::nullopt;
}

// Relies on any() having seen 16 bytes, so the chunk name at 12 can be read.
std::optional<Header> webp(std::string_view b) {
  std::string_view chunk = b.substr(12, 4);
  if (chunk == "VP8 " && b.size() >= 30) {
    if (uint8_t(b[23]) != 0x9D || uint8_t(b[24]) != 0x01 || uint8_t(b[25]) != 0x2A) return std::nullopt;
    // The low 14 bits are the size; the upper two hold a scale.
    return Header{"webp", le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF};
  }
  if (chunk == "VP8L" && b.size() >= 25) {
    if (uint8_t(b[20]) != 0x2F) return std::nullopt;
    uint32_t bits = le32(b, 21);
    // Both sizes are stored less one in 14 bits each: a field of 99 means 100 pixels.
    return Header{"webp", (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
  }
  if (chunk == "VP8X" && b.size() >= 30) return Header{"webp", le24(b, 24) + 1, le24(b, 27) + 1};
  return std::nullopt;
}

std::optional<Header> bmp(std::string_view b) {
  if (b.size() < 26) return std::nullopt;
  uint32_t dib = le32(b, 14);
  if (dib == 12) return Header{"bmp", le16(b, 18), le16(b, 20)};
  if (dib < 40) return std::nullopt;
  int32_t h = int32_t(le32(b, 22));
  // A negative height marks rows stored top down. Widening first keeps the negation of INT32_MIN
  // from overflowing.
  uint32_t height = h < 0 ? uint32_t(-int64_t(h)) : uint32_t(h);
  return Header{"bmp", le32(b, 18), height};
}

std::optional<Header> any(std::string_view b) {
  if (b.size() >= 24 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8) && b.substr(12, 4) == "IHDR")
    return Header{"png", be32(b, 16), be32(b, 20)};
  if (b.size() >= 4 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8 && uint8_t(b[2]) == 0xFF) return jpeg(b);
  if (b.size() >= 10 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a"))
    return Header{"gif", le16(b, 6), le16(b, 8)};
  if (b.size() >= 16 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return webp(b);
  if (b.size() >= 2 && b.substr(0, 2) == "BM") return bmp(b);
  return std::nullopt;
}

}  // namespace

std::optional<Header> sniff(std::string_view bytes) {
  auto h = any(bytes);
  // Empty pictures of every format are refused here, so the parsers need not check.
  if (!h || h->width == 0 || h->height == 0) return std::nullopt;
  return h;
}

std::optional<Header> sniff_file(const std::filesystem::path& path) {
  // A file of the library from the root's descriptor, nothing followed; only a regular file,
  // opened without waiting (a FIFO returns at once). JPEG frame headers may follow large
  // metadata segments.
  auto head = library_files::read_head(path, 1 << 20);
  if (!head) return std::nullopt;
  return sniff(*head);
}

}  // namespace editor::image
