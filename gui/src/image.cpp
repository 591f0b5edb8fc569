#include "image.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrl>
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "raster.h"
#include "render_image.h"

namespace gui {

std::string ImageSource::key() const {
  // After a NUL, which no path holds: a fitted key never reads as another file's.
  const std::string fit = fit_width || fit_height
                              ? std::string(1, '\0') + std::to_string(fit_width) + "x" + std::to_string(fit_height)
                              : std::string();
  switch (kind) {
    case Kind::Asset: return "asset:" + path + fit;
    case Kind::File: return "file:" + path + fit;
    case Kind::Uri: return "uri:" + path + fit;
    case Kind::Image: return "image:" + std::to_string(reinterpret_cast<uintptr_t>(image.get()));
  }
  return {};
}

namespace {

bool looks_like_svg(const std::string& bytes) {
  std::string_view head(bytes.data(), std::min<size_t>(bytes.size(), 1024));
  return head.find("<svg") != std::string_view::npos;
}

Result<std::string> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return Error{"cannot open " + p.string()};
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return Error{"cannot read " + p.string()};
  return ss.str();
}

}  // namespace

Result<std::shared_ptr<const RenderImage>> decode_image_bytes(const std::string& bytes, QSize fit) {
  if (bytes.empty()) return Error{"empty image"};
  if (looks_like_svg(bytes)) {
    QSvgRenderer r(QByteArray(bytes.data(), qsizetype(bytes.size())));
    if (!r.isValid()) return Error{"not a valid SVG"};
    QSize s = r.defaultSize();
    if (s.isEmpty()) s = QSize(16, 16);
    // Twice the intrinsic size, so it stays sharp on scale-2 screens.
    QImage img(s * 2, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    r.render(&p);
    p.end();
    auto out = std::make_shared<RenderImage>();
    out->frames.push_back({std::move(img), 0});
    return std::shared_ptr<const RenderImage>(std::move(out));
  }
  auto img = decode_image(bytes, fit);
  if (!img) return Error{"not an image"};
  return img;
}

Result<std::shared_ptr<const RenderImage>> load_image(const ImageSource& source, AssetSource* assets) {
  const QSize fit(int(std::min<uint32_t>(source.fit_width, INT32_MAX)), int(std::min<uint32_t>(source.fit_height, INT32_MAX)));
  switch (source.kind) {
    case ImageSource::Kind::Image:
      if (!source.image) return Error{"no image"};
      return source.image;
    case ImageSource::Kind::Asset: {
      if (!assets) return Error{"no asset source"};
      auto bytes = assets->load(source.path);
      if (!bytes) return Error{"no asset " + source.path};
      return decode_image_bytes(*bytes, fit);
    }
    case ImageSource::Kind::File: {
      auto bytes = read_file(source.path);
      if (!bytes) return Error{bytes.error()};
      return decode_image_bytes(*bytes, fit);
    }
    case ImageSource::Kind::Uri: {
      // Only local files: a URI never makes the loader reach the network.
      QUrl url(QString::fromStdString(source.path));
      if (!url.isLocalFile()) return Error{"unsupported URI " + source.path};
      auto bytes = read_file(url.toLocalFile().toStdString());
      if (!bytes) return Error{bytes.error()};
      return decode_image_bytes(*bytes, fit);
    }
  }
  return Error{"unknown source"};
}

// ---- the default cache ----

namespace {

class DefaultImageCache final : public ImageCache, public std::enable_shared_from_this<DefaultImageCache> {
 public:
  std::optional<ImageResult> load(const ImageSource& source, Window& w, App& app) override {
    if (source.kind == ImageSource::Kind::Image) {
      if (source.image) return ImageResult(source.image);
      return ImageResult(ImageError{"no image"});
    }
    std::string key = source.key();
    auto it = entries_.find(key);
    if (it != entries_.end()) {
      if (it->second.result) return it->second.result;
      it->second.waiters.insert(w.id());
      return std::nullopt;
    }
    Entry& e = entries_[key];
    e.waiters.insert(w.id());
    // Asset bytes are read here (the asset source lives on the main thread); decoding and
    // file reads run on the background pool.
    std::shared_ptr<const std::string> bytes;
    if (source.kind == ImageSource::Kind::Asset) {
      bytes = app.load_asset(source.path);
      if (!bytes) {
        e.result = ImageResult(ImageError{"no asset " + source.path});
        return e.result;
      }
    }
    std::weak_ptr<DefaultImageCache> weak = weak_from_this();
    using R = Result<std::shared_ptr<const RenderImage>>;
    e.task = app.background<R>(
        [source, bytes](StopToken) -> R {
          return bytes ? decode_image_bytes(*bytes, QSize(int(source.fit_width), int(source.fit_height)))
                       : load_image(source, nullptr);
        },
        [weak, key](R r, App& a) {
          auto self = weak.lock();
          if (!self) return;
          auto it = self->entries_.find(key);
          if (it == self->entries_.end()) return;
          it->second.result = r ? ImageResult(*r) : ImageResult(ImageError{r.error()});
          for (WindowId id : it->second.waiters)
            if (Window* win = a.window(id)) win->refresh();
          it->second.waiters.clear();
        });
    return std::nullopt;
  }
  void drop(const ImageSource& s) { entries_.erase(s.key()); }

 private:
  struct Entry {
    std::optional<ImageResult> result;
    std::set<WindowId> waiters;
    Task task;
  };
  std::map<std::string, Entry> entries_;
};

struct DefaultImageCacheGlobal {
  std::shared_ptr<DefaultImageCache> cache;
};

std::shared_ptr<DefaultImageCache> default_cache(App& app) {
  if (!app.has_global<DefaultImageCacheGlobal>()) app.set_global(DefaultImageCacheGlobal{std::make_shared<DefaultImageCache>()});
  return app.global<DefaultImageCacheGlobal>().cache;
}

}  // namespace

std::shared_ptr<ImageCache> default_image_cache(App& app) { return default_cache(app); }

void drop_image(App& app, const ImageSource& source) { default_cache(app)->drop(source); }

// ---- fitting ----

FittedImage fit_image(ObjectFit fit, Size image, Bounds box) {
  Bounds whole{Point{}, image};
  if (image.w <= 0 || image.h <= 0) return {box, whole, box};
  auto centred = [&](float scale) {
    Size s{image.w * scale, image.h * scale};
    return Bounds{Point{box.left() + (box.size.w - s.w) / 2, box.top() + (box.size.h - s.h) / 2}, s};
  };
  // Crops the image to what a centred, scaled copy shows inside the box.
  auto cropped = [&](float scale) {
    Bounds d = centred(scale);
    Bounds shown = d.intersect(box);
    Bounds src{Point{(shown.left() - d.left()) / scale, (shown.top() - d.top()) / scale},
               Size{shown.size.w / scale, shown.size.h / scale}};
    return FittedImage{shown, src, d};
  };
  float contain = std::min(box.size.w / image.w, box.size.h / image.h);
  switch (fit) {
    case ObjectFit::Fill: return {box, whole, box};
    case ObjectFit::Contain: return {centred(contain), whole, centred(contain)};
    case ObjectFit::Cover: return cropped(std::max(box.size.w / image.w, box.size.h / image.h));
    case ObjectFit::ScaleDown: return {centred(std::min(1.f, contain)), whole, centred(std::min(1.f, contain))};
    case ObjectFit::None: return cropped(1);
  }
  return {box, whole, box};
}

// ---- the element ----

LayoutId Img::request_layout(Window& w, App& app) {
  children_.clear();
  image_.reset();
  std::shared_ptr<ImageCache> cache = cache_ ? cache_ : default_image_cache(app);
  std::optional<ImageResult> r = cache->load(source_, w, app);
  if (!r) {
    w.note_image_loading();
    if (loading_) children_.push_back(loading_());
  } else if (auto* img = std::get_if<std::shared_ptr<const RenderImage>>(&*r); img && *img) {
    image_ = *img;
    // Without a size of its own the element takes the image's (later edits override it).
    Size s = image_->size();
    style_edits().insert(style_edits().begin(), [s](Style& st) {
      st.layout.size = {px(s.w), px(s.h)};
    });
  } else if (fallback_) {
    children_.push_back(fallback_());
  }
  return DivCore::request_layout(w, app);
}

void Img::paint_content(Bounds b, Window& w, App& app) {
  if (!image_ || image_->frames.empty()) return;
  size_t frame = 0;
  if (image_->frames.size() > 1) {
    // Multi-frame images play from when the element first appeared.
    GlobalId key = w.global_id();
    key.path.emplace_back("#image-start");
    Instant now = app.now();
    Instant start = w.with_element_state<Instant, Instant>(key, [now](std::optional<Instant> s, Window&) {
      Instant st = s.value_or(now);
      return std::pair<Instant, Instant>{st, st};
    });
    int64_t total = 0;
    for (const auto& f : image_->frames) total += std::max(f.delay_ms, 10);
    int64_t t = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count() % total;
    for (; frame + 1 < image_->frames.size(); ++frame) {
      t -= std::max(image_->frames[frame].delay_ms, 10);
      if (t < 0) break;
    }
    w.request_animation_frame();
  }
  Bounds box = b.inset(style_.layout.border_widths);
  const QImage& q = image_->frames[frame].image;
  FittedImage f = fit_image(fit_, Size{float(q.width()), float(q.height())}, box);
  Corners<float> radii = fit_radii(b, style_.corner_radii);
  // The rounded box clips what a cover or an unscaled image shows.
  w.with_content_mask(ContentMask{box, radii}, [&] { w.paint_image(f.placed, {}, image_, frame); });
}

}  // namespace gui
