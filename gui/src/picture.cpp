/*
 * Draws an element into an image through a private window, and paints such images into other
 * windows. The private window takes its size, scale, appearance and frame number from the call
 * before it draws, and the element runs under a complete copy of the given text style.
 */
#include "picture.h"

#include <cmath>

#include "render_image.h"
#include "window.h"

namespace gui {

size_t Picture::bytes() const { return image ? image->byte_size() : 0; }

namespace {

// Every field of a text style, as a refinement that sets them all.
TextStyleRefinement whole_style(const TextStyle& t) {
  // A field left out here would fall back to the private window's own text style, so a new
  // TextStyle field needs a line too.
  TextStyleRefinement r;
  r.font_family = t.font_family;
  r.font_fallbacks = t.font_fallbacks;
  r.font_features = t.font_features;
  r.font_size = px(t.font_size);
  r.line_height = t.line_height;
  r.font_weight = t.font_weight;
  r.italic = t.italic;
  r.color = t.color;
  r.background = t.background;
  r.underline = t.underline;
  r.strikethrough = t.strikethrough;
  r.letter_spacing = t.letter_spacing;
  r.white_space = t.white_space;
  r.truncate = t.truncate;
  r.line_clamp = t.line_clamp;
  r.align = t.align;
  return r;
}

// The picture's root: its element under the inherited text style.
class Inherited final : public Element {
 public:
  Inherited(TextStyleRefinement text, AnyElement child) : text_(std::move(text)), child_(std::move(child)) {}
  // with_text_style covers only its callback, so layout, prepaint and paint each apply the style
  // again.
  LayoutId request_layout(Window& w, App& app) override {
    LayoutId id = 0;
    w.with_text_style(text_, [&] { id = child_.request_layout(w, app); });
    return id;
  }
  void prepaint(Bounds, Window& w, App& app) override {
    w.with_text_style(text_, [&] { child_.prepaint(w, app); });
  }
  void paint(Bounds, Window& w, App& app) override {
    w.with_text_style(text_, [&] { child_.paint(w, app); });
  }

 private:
  TextStyleRefinement text_;
  AnyElement child_;
};

}  // namespace

// Defined here, where Window is a complete type; the header only declares it, and unique_ptr needs
// the full type to delete it.
PictureMaker::PictureMaker() = default;
PictureMaker::~PictureMaker() = default;
PictureMaker::PictureMaker(PictureMaker&&) noexcept = default;
PictureMaker& PictureMaker::operator=(PictureMaker&&) noexcept = default;

Picture PictureMaker::draw(AnyElement element, Size size, const TextStyle& text, Window& window) {
  // The private window is reused while the id and application match, and replaced otherwise.
  if (!window_ || window_->id() != window.id() || &window_->app() != &window.app())
    window_ = std::make_unique<Window>(window.app(), window.id(), WindowOptions{});
  auto held = std::make_shared<AnyElement>(std::move(element));
  AnyView root;
  // Rendering moves the element out of the holder, so this root can supply it only once.
  root.render = [held, style = whole_style(text)](Window&, App&) {
    return AnyElement(Inherited(style, std::move(*held)));
  };
  window_->set_root(std::move(root));
  const float scale = window.scale_factor();
  window_->handle_resize(size, scale);
  window_->handle_appearance(window.appearance());
  window_->set_frame_count(window.frame_count());
  window_->draw();
  Picture p;
  auto image = std::make_shared<RenderImage>();
  image->frames.push_back(RenderImage::Frame{window_->render_image(scale, std::nullopt), 0});
  p.image = std::move(image);
  p.size = size;
  p.scale = scale;
  // Read after the draw, since the count must include images the element asked for while drawing.
  p.complete = window_->images_loading() == 0;
  // The element is not kept beyond its frame.
  window_->set_root(AnyView{});
  return p;
}

void paint_picture(Window& window, Point origin, const Picture& picture) {
  // The scale check also guards the divisions below.
  if (!picture.image || picture.image->frames.empty() || picture.scale <= 0) return;
  const QImage& q = picture.image->frames.front().image;
  const float s = picture.scale;
  // At scale 2 an x of 10.3 is 20.6 device pixels, which rounds to 21 and gives 10.5.
  const Point at{std::round(origin.x * s) / s, std::round(origin.y * s) / s};
  // The size comes from the image's pixels, not picture.size, which may be a fraction smaller;
  // this keeps one image pixel per device pixel.
  window.paint_image(Bounds{at, Size{float(q.width()) / s, float(q.height()) / s}}, {}, picture.image);
}

}  // namespace gui
