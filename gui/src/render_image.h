#pragma once
// The decoded frames of a picture, as the rasterizer draws them.
#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "geometry.h"

namespace gui {

struct RenderImage {
  struct Frame {
    QImage image;
    int delay_ms = 0;
  };
  std::vector<Frame> frames;
  size_t byte_size() const;
  Size size() const;
};
// Decodes an image from bytes (format from content); none when the bytes are not an image.
std::shared_ptr<const RenderImage> decode_image(const std::string& bytes);

}  // namespace gui
