#pragma once
// Picture formats recognised from their leading bytes, and the size their header declares,
// without decoding: PNG, JPEG, GIF, WebP and BMP.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace editor::image {

struct Header {
  std::string_view ext;  // the format's usual extension: "png", "jpg", "gif", "webp", "bmp"
  uint32_t width = 0;
  uint32_t height = 0;
};

// The format and size from the first bytes of a picture; none when the format is not one of
// the five or the header is cut short or declares an empty picture.
std::optional<Header> sniff(std::string_view bytes);

// The same from a file: only a regular file is opened (a FIFO or a device never blocks the
// caller), and only its first bytes are read.
std::optional<Header> sniff_file(const std::filesystem::path& path);

// Pictures declaring more pixels than this are never decoded.
inline constexpr uint64_t MAX_DECODE_PIXELS = 100'000'000;

}  // namespace editor::image
