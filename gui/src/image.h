#pragma once
// The image element, its cache interface and the standard loader.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <QSize>

#include "assets.h"
#include "div.h"
#include "result.h"
#include "scene.h"

namespace gui {

// An asset path, a file path, a URI ("file://" only) or a ready image.
struct ImageSource {
  enum class Kind : uint8_t { Asset, File, Uri, Image };
  Kind kind = Kind::Asset;
  std::string path;
  std::shared_ptr<const RenderImage> image;
  // Decoded to fit within this many pixels each way, keeping its proportions (never enlarged);
  // 0 × 0: at its own size. A picture drawn much smaller than it is costs only what is drawn.
  uint32_t fit_width = 0, fit_height = 0;

  static ImageSource asset(std::string p) { return {Kind::Asset, std::move(p), nullptr}; }
  static ImageSource file(const std::filesystem::path& p) { return {Kind::File, p.string(), nullptr}; }
  static ImageSource uri(std::string u) { return {Kind::Uri, std::move(u), nullptr}; }
  static ImageSource ready(std::shared_ptr<const RenderImage> i) { return {Kind::Image, {}, std::move(i)}; }
  // The same source decoded to fit within w × h pixels.
  ImageSource fitted(uint32_t w, uint32_t h) const {
    ImageSource s = *this;
    s.fit_width = w;
    s.fit_height = h;
    return s;
  }
  // The cache key: a fitted source is another entry than the same source at its own size, its
  // key that one's followed by a NUL and the fit.
  std::string key() const;
};

struct ImageError {
  std::string message;
};
using ImageResult = std::variant<std::shared_ptr<const RenderImage>, ImageError>;

class ImageCache {
 public:
  virtual ~ImageCache() = default;
  // Called during request layout on every frame: none means still loading.
  virtual std::optional<ImageResult> load(const ImageSource&, Window&, App&) = 0;
};

// The standard loader: bytes from the asset source, a file or a file URI; the format is decided
// from the content; SVG is rendered at twice its intrinsic size. Safe on background threads
// (given a thread-safe asset source).
Result<std::shared_ptr<const RenderImage>> load_image(const ImageSource& source, AssetSource* assets);
// `fit`: decoded to fit within it (see ImageSource); empty: at the picture's own size.
Result<std::shared_ptr<const RenderImage>> decode_image_bytes(const std::string& bytes, QSize fit = {});

// The app-wide default cache: decodes each source once on the background pool and keeps it.
std::shared_ptr<ImageCache> default_image_cache(App& app);
// Forgets a source in the default cache, so the next use loads it again.
void drop_image(App& app, const ImageSource& source);

enum class ObjectFit : uint8_t { Fill, Contain, Cover, ScaleDown, None };

// Where an image of `image` pixels lands in `box`, and which part of it is shown.
struct FittedImage {
  Bounds dest;    // the part of the box that shows the image
  Bounds source;  // in image pixels
  Bounds placed;  // the whole scaled image (larger than the box for Cover and None)
};
FittedImage fit_image(ObjectFit fit, Size image, Bounds box);

class Img final : public DivCore, public DivMethods<Img> {
 public:
  explicit Img(ImageSource s) : source_(std::move(s)) {}
  Img(Img&&) = default;
  Img& operator=(Img&& o) noexcept {
    if (this != &o) {
      DivCore::operator=(std::move(o));
      source_ = std::move(o.source_);
      fit_ = o.fit_;
      loading_ = std::move(o.loading_);
      fallback_ = std::move(o.fallback_);
      cache_ = std::move(o.cache_);
    }
    return *this;
  }
  using DivCore::id;
  using DivMethods<Img>::id;
  using DivCore::style_edits;

  Img&& object_fit(ObjectFit f) {
    fit_ = f;
    return std::move(*this);
  }
  Img&& with_loading(std::function<AnyElement()> f) {
    loading_ = std::move(f);
    return std::move(*this);
  }
  Img&& with_fallback(std::function<AnyElement()> f) {
    fallback_ = std::move(f);
    return std::move(*this);
  }
  Img&& image_cache(std::shared_ptr<ImageCache> c) {
    cache_ = std::move(c);
    return std::move(*this);
  }

  LayoutId request_layout(Window& w, App& app) override;

 protected:
  void paint_content(Bounds b, Window& w, App& app) override;

 private:
  ImageSource source_;
  ObjectFit fit_ = ObjectFit::Fill;
  std::function<AnyElement()> loading_, fallback_;
  std::shared_ptr<ImageCache> cache_;
  std::shared_ptr<const RenderImage> image_;  // this frame
};

inline Img img(ImageSource s) { return Img(std::move(s)); }

}  // namespace gui
