#pragma once
// Pixel sizes of image files read from their headers only: PNG, GIF, BMP, JPEG and WebP.
// Only regular files are opened, and only their first bytes are read; nothing is decoded.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace home {

struct PixelSize {
  uint32_t w = 0, h = 0;
  bool operator==(const PixelSize&) const = default;
};

// The size a header states, if the bytes start a known image format.
std::optional<PixelSize> header_size(std::span<const unsigned char> bytes);
// The size of an image file, from its header; none for anything but a readable regular file
// of a known format.
std::optional<PixelSize> image_file_size(const std::filesystem::path& path);

}  // namespace home
