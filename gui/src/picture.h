#pragma once
// Pictures: an element drawn alone into an image, for parts of a frame that look the same over
// many frames. Drawn once, the image is painted in their place until what they show changes.
#include <memory>

#include "element.h"
#include "geometry.h"
#include "scene.h"
#include "style.h"

namespace gui {

class Window;

struct Picture {
  std::shared_ptr<const RenderImage> image;  // the size times the scale, rounded up
  Size size;                                 // logical pixels
  float scale = 1;
  // False when an image inside was still loading: its arrival refreshes the window the picture
  // was drawn for.
  bool complete = true;
  size_t bytes() const;
};

// Draws pictures through a window of its own, which no platform shows.
class PictureMaker {
 public:
  PictureMaker();
  ~PictureMaker();
  PictureMaker(PictureMaker&&) noexcept;
  PictureMaker& operator=(PictureMaker&&) noexcept;

  // Lays `element` out alone in `size` and paints it on a transparent image at the scale and in
  // the appearance of `window`, inheriting the text style `text`. The drawing counts as part of
  // the window's current frame (its id and frame number), so per-frame caches see one frame.
  Picture draw(AnyElement element, Size size, const TextStyle& text, Window& window);
  // The window of the last drawing, whose elements and texts stay until the next one (tests).
  const Window* last() const { return window_.get(); }

 private:
  std::unique_ptr<Window> window_;
};

// Paints a picture with its top-left corner at `origin`, moved to the nearest whole device
// pixel so that its pixels land on the screen's unchanged.
void paint_picture(Window& window, Point origin, const Picture& picture);

}  // namespace gui
