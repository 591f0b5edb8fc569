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
// With a `fit` (either side above 0) a larger picture is decoded to fit within it, keeping its
// proportions: the reader scales while it decodes where the format allows (PNG row by row, JPEG
// and WebP in their decoders), so a large picture never needs its full size in memory.
std::shared_ptr<const RenderImage> decode_image(const std::string& bytes, QSize fit = {});
// The size a picture of `natural` pixels is decoded at to fit within `fit` (see decode_image).
QSize fitted_size(QSize natural, QSize fit);

}  // namespace gui
