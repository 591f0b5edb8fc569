/*
 * Keeps one process-wide cache of decoded pictures, filled by background decodes and trimmed on a
 * timer. DocImages::load answers from a slot or queues a decode; pump starts it, finish stores the
 * result and refreshes the windows that waited, and their next load finds the slot filled. A token
 * owned by the slot ties a decode to it, so a result for a forgotten picture is dropped. Windows
 * are stamped through stamp_frame, and sweep compares those stamps with the times of each slot's
 * loads to find off-screen pictures. init_pictures must run before pictures() returns a cache.
 */
#include "editor/media/doc_images.h"

#include <malloc.h>

#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include "base/library_files.h"
#include "base/localize.h"
#include "base/sniff.h"
#include "render_image.h"
#include "window.h"

namespace editor::image {

namespace {

// One cache for the process, on the main thread, behind init_pictures() and pictures().
std::unordered_map<gui::WindowId, gui::Instant> FRAMES;
std::shared_ptr<DocImages> PICTURES;
gui::Task SWEEP_LOOP;

constexpr auto SWEEP_INTERVAL = std::chrono::seconds(2);
constexpr auto IDLE_LIMIT = std::chrono::seconds(30);

// Hands freed pages back to the system.
void relieve_memory() { ::malloc_trim(0); }

}  // namespace

DocImages::DocImages() = default;

namespace {

// The product is 64-bit because it can pass 32 bits: 100000 x 100000 is 10,000,000,000.
uint64_t area(uint64_t w, uint64_t h) { return w * h; }

// The box a picture with this header decodes within: the source's own fit, DEFAULT_FIT for a
// large picture asked for at no size, and never more than MAX_FIT_PIXELS.
QSize fit_for(const gui::ImageSource& source, const Header& head) {
  uint32_t w = source.fit_width, h = source.fit_height;
  if (area(head.width, head.height) > FULL_DECODE_PIXELS) {
    if (!w && !h) w = h = DEFAULT_FIT;
    const QSize natural(int(head.width), int(head.height));
    const QSize target = gui::fitted_size(natural, QSize(int(w), int(h)));
    const uint64_t pixels = area(uint64_t(target.width()), uint64_t(target.height()));
    if (pixels > MAX_FIT_PIXELS) {
      // Area grows with the square of the side, so a target four times over the limit gets k =
      // 0.5. The box becomes a square of the shortened longer side, at least 1, because 0 would
      // mean no fit.
      const double k = std::sqrt(double(MAX_FIT_PIXELS) / double(pixels));
      w = h = uint32_t(std::max(1.0, std::floor(std::max(target.width(), target.height()) * k)));
    }
  }
  return QSize(int(w), int(h));
}

// Whether the reader scales this picture while it decodes, holding only the smaller copy: PNG
// row by row unless interlaced, JPEG and WebP in their decoders; GIF and BMP decode whole.
bool scales_while_decoding(std::string_view first_bytes, const Header& head) {
  if (head.ext == "png") return first_bytes.size() > 28 && first_bytes[28] == 0;  // IHDR's interlace method
  return head.ext == "jpg" || head.ext == "webp";
}

// Why a decode the reader refused failed: a picture whose full size passes the reader's limit, in
// a form that decodes whole, is too large; anything else is damaged.
gui::Error decode_failure(std::string_view first_bytes, const Header& head) {
  // Qt gives the limit in megabytes, and a decoded pixel is counted as 4 bytes. With a limit of
  // 256 (268,435,456 bytes), a 10000 x 8000 GIF needs 320,000,000 and is too large, while a JPEG
  // of that size is reported as damaged.
  const uint64_t limit = uint64_t(std::max(QImageReader::allocationLimit(), 0)) << 20;
  const bool too_large = area(head.width, head.height) * 4 > limit && !scales_while_decoding(first_bytes, head);
  return gui::Error{std::string(too_large ? TOO_LARGE_REASON : DAMAGED_REASON)};
}

}  // namespace

// Returns the longer side to decode at, or 0 for full size. Rounding up to a rung lets nearby
// drawn sizes share one cache key and one decode.
uint32_t decode_fit(std::pair<float, float> natural, gui::Size drawn) {
  const double w = natural.first, h = natural.second;
  if (!(w > 0 && h > 0) || w * h <= double(FULL_DECODE_PIXELS)) return 0;
  const double longest = std::max({double(drawn.w), double(drawn.h), 1.0});
  // Rung k is 256 · √2^k, the even ones exact powers of two.
  double side = 256;
  // For a drawn side of 600 the rungs run 256, 362, 512, 724 and the loop stops at 724, so the
  // decoded copy is no smaller than the drawn one unless the caps below cut it.
  for (int k = 1; side < longest; ++k) side = std::ldexp(k % 2 ? std::numbers::sqrt2 : 1.0, 8 + k / 2);
  side = std::min(side, std::max(w, h));
  const double k = side / std::max(w, h), pixels = w * h * k * k;
  if (pixels > double(MAX_FIT_PIXELS)) side *= std::sqrt(double(MAX_FIT_PIXELS) / pixels);
  return uint32_t(std::max(1.0, std::floor(side)));
}

gui::ImageSource drawn_source(const std::filesystem::path& path, std::optional<std::pair<float, float>> natural,
                              gui::Size drawn) {
  gui::ImageSource source = gui::ImageSource::file(path);
  // Without a known natural size no fit is asked for; fit_for still bounds a large picture once
  // its header is read.
  if (!natural) return source;
  const uint32_t side = decode_fit(*natural, drawn);
  return side ? source.fitted(side, side) : source;
}

std::optional<std::string> failure_reason(const std::optional<gui::ImageResult>& result) {
  const auto* error = result ? std::get_if<gui::ImageError>(&*result) : nullptr;
  if (!error) return std::nullopt;
  // The constants serve as both message and lookup key, so only an error worded exactly like one
  // of them gets a reason; "no image", for instance, gives none.
  for (std::string_view reason :
       {TOO_MANY_PIXELS_REASON, NOT_A_PICTURE_REASON, UNREADABLE_REASON, TOO_LARGE_REASON, DAMAGED_REASON})
    if (error->message == reason) return std::string(settings::localize(reason));
  return std::nullopt;
}

DocImages::Decoded DocImages::safe_load(const gui::ImageSource& source, std::shared_ptr<const std::string> bytes) {
  if (bytes) {
    auto head = sniff(*bytes);
    if (!head) return gui::decode_image_bytes(*bytes);  // an icon drawn from its vector source
    // Checked from the header before decoding, since a small file can declare an enormous picture.
    if (area(head->width, head->height) > MAX_DECODE_PIXELS) return gui::Error{std::string(TOO_MANY_PIXELS_REASON)};
    auto decoded = gui::decode_image_bytes(*bytes, fit_for(source, *head));
    if (!decoded) return decode_failure(*bytes, *head);
    return decoded;
  }
  if (source.kind != gui::ImageSource::Kind::File) return gui::load_image(source, nullptr);
  // Read once, through the library's layer (only a regular file, nothing followed), and decoded
  // from those bytes: the file looked at is the file shown, whatever replaces it meanwhile.
  auto read = library_files::read(source.path, MAX_SHOWN_PICTURE_BYTES);
  if (!read) {
    if (read.error().code == EFBIG) return gui::Error{std::string(TOO_LARGE_REASON)};
    if (read.error().code == EIO) return gui::Error{std::string(UNREADABLE_REASON)};
    return gui::Error{std::string(NOT_A_PICTURE_REASON)};
  }
  const std::string& file = *read;
  auto head = sniff(file);
  if (!head) return gui::Error{std::string(NOT_A_PICTURE_REASON)};
  if (area(head->width, head->height) > MAX_DECODE_PIXELS) return gui::Error{std::string(TOO_MANY_PIXELS_REASON)};
  auto decoded = gui::decode_image_bytes(file, fit_for(source, *head));
  if (decoded) return decoded;
  return decode_failure(std::string_view(file).substr(0, 32), *head);
}

std::optional<gui::ImageResult> DocImages::load(const gui::ImageSource& source, gui::Window& window, gui::App& app) {
  if (source.kind == gui::ImageSource::Kind::Image) {
    if (source.image) return gui::ImageResult(source.image);
    return gui::ImageResult(gui::ImageError{"no image"});
  }
  const gui::Instant now = app.now();
  const gui::WindowId wid = window.id();
  std::string key = source.key();
  if (auto it = slots_.find(key); it != slots_.end()) {
    Slot& s = it->second;
    s.last_used = now;
    s.seen[wid] = now;
    if (!s.state) {
      if (std::find(s.waiters.begin(), s.waiters.end(), wid) == s.waiters.end()) s.waiters.push_back(wid);
      return stand_in(source);
    }
    return s.state;
  }
  Slot s;
  s.waiters.push_back(wid);
  s.last_used = now;
  s.seen[wid] = now;
  // The slot owns the token; the queue and the task keep weak pointers. If the key is forgotten
  // and loaded again, the new slot has a new token and the old decode cannot fill it.
  s.token = std::make_shared<int>(0);
  s.order = next_order_++;
  // Asset bytes are read here: the asset source lives on the main thread.
  std::shared_ptr<const std::string> bytes;
  if (source.kind == gui::ImageSource::Kind::Asset) {
    bytes = app.load_asset(source.path);
    if (!bytes) {
      s.state = gui::ImageResult(gui::ImageError{"no asset " + source.path});
      auto result = s.state;
      slots_.emplace(key, std::move(s));
      return result;
    }
  }
  queue_.push_back(Pending{key, source, std::move(bytes), s.token});
  slots_.emplace(std::move(key), std::move(s));
  pump(app);
  return stand_in(source);
}

// While a new size decodes, the largest copy of the same picture already decoded is shown in its
// place, so a resize does not blank it.
std::optional<gui::ImageResult> DocImages::stand_in(const gui::ImageSource& source) const {
  if (!source.fit_width && !source.fit_height) return std::nullopt;
  gui::ImageSource whole = source.fitted(0, 0);
  // Fitted copies are found by the whole source's key followed by a NUL; the NUL keeps a.png from
  // also matching a.png2.
  const std::string base = whole.key(), variant = base + '\0';
  std::shared_ptr<const gui::RenderImage> best;
  for (const auto& [key, s] : slots_) {
    if (key != base && !key.starts_with(variant)) continue;
    const auto* img = s.state ? std::get_if<std::shared_ptr<const gui::RenderImage>>(&*s.state) : nullptr;
    if (img && *img && (!best || (*img)->byte_size() > best->byte_size())) best = *img;
  }
  if (!best) return std::nullopt;
  return gui::ImageResult(best);
}

// Leaves last_used and seen alone and starts no decode, so peeking does not keep a picture in the
// cache.
std::optional<gui::ImageResult> DocImages::peek(const gui::ImageSource& source) const {
  auto it = slots_.find(source.key());
  if (it == slots_.end()) return std::nullopt;
  return it->second.state;
}

size_t DocImages::bytes() const {
  size_t total = 0;
  for (const auto& [key, s] : slots_)
    if (s.state)
      if (auto* img = std::get_if<std::shared_ptr<const gui::RenderImage>>(&*s.state); img && *img)
        total += (*img)->byte_size();
  return total;
}

void DocImages::forget(const gui::ImageSource& source) {
  const std::string key = source.key();
  // Erasing the slot ends its token: pump then skips a queued decode, and finish drops the result
  // of a running one. A whole source takes its fitted copies with it, a fitted one only itself.
  slots_.erase(key);
  if (source.fit_width || source.fit_height) return;
  const std::string variant = key + '\0';
  std::erase_if(slots_, [&](const auto& slot) { return slot.first.starts_with(variant); });
}

// Starts waiting decodes while fewer than two run; a source removed while it waited is
// skipped without decoding.
void DocImages::pump(gui::App& app) {
  while (running_ < MAX_DECODERS && !queue_.empty()) {
    Pending p = std::move(queue_.front());
    queue_.pop_front();
    if (p.token.expired()) continue;
    ++running_;
    uint64_t id = next_task_++;
    std::weak_ptr<DocImages> weak = weak_from_this();
    // The decoder, source and bytes are copied so that the background work touches no cache
    // member; the cache may be gone before it ends.
    Decoder decode = decoder;
    auto source = p.source;
    auto bytes = p.bytes;
    tasks_.emplace(id, app.background<Decoded>(
                           [decode, source, bytes](gui::StopToken) -> Decoded { return decode(source, bytes); },
                           [weak, id, key = p.key, token = p.token](Decoded r, gui::App& a) {
                             auto self = weak.lock();
                             if (!self) return;
                             self->tasks_.erase(id);
                             --self->running_;
                             self->finish(key, token, std::move(r), a);
                             self->pump(a);
                           }));
  }
}

void DocImages::finish(const std::string& key, const std::weak_ptr<int>& token, Decoded result, gui::App& app) {
  auto it = slots_.find(key);
  auto live = token.lock();
  if (it != slots_.end() && live && it->second.token == live) {
    Slot& s = it->second;
    s.state = result ? gui::ImageResult(*result) : gui::ImageResult(gui::ImageError{result.error()});
    for (gui::WindowId w : s.waiters)
      if (gui::Window* win = app.window(w)) win->refresh();
    s.waiters.clear();
  }
  relieve_memory();
}

size_t DocImages::sweep(gui::App& app) {
  const gui::Instant now = app.now();
  std::vector<gui::WindowId> open;
  for (const auto& h : app.windows()) open.push_back(h.id());
  std::erase_if(FRAMES, [&](const auto& f) { return std::find(open.begin(), open.end(), f.first) == open.end(); });

  struct Candidate {
    std::string key;
    gui::Instant last_used;
    size_t size;
    uint64_t order;
  };
  std::vector<Candidate> candidates;
  size_t total = 0;
  for (auto& [key, s] : slots_) {
    // Entries without a stamp go first, so FRAMES.at below cannot throw. A load at or after the
    // window's latest stamp counts as on screen: loaded at 100 with a stamp of 100 the picture
    // stays, but once a frame stamped 200 leaves it out it may go.
    std::erase_if(s.seen, [](const auto& e) { return !FRAMES.contains(e.first); });
    bool current = false;
    for (const auto& [w, at] : s.seen)
      if (at >= FRAMES.at(w)) current = true;
    if (current) continue;
    size_t size = 0;
    if (s.state)
      if (auto* img = std::get_if<std::shared_ptr<const gui::RenderImage>>(&*s.state); img && *img)
        size = (*img)->byte_size();
    candidates.push_back({key, s.last_used, size, s.order});
    total += size;
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.last_used != b.last_used ? a.last_used < b.last_used : a.order < b.order;
  });
  size_t evicted = 0;
  for (const Candidate& c : candidates) {
    // Oldest first, pictures go while the off-screen total is above the budget; after that only
    // those idle for 30 whole seconds.
    bool evict = total > OFFSCREEN_BUDGET ||
                 std::chrono::duration_cast<std::chrono::seconds>(now - c.last_used) >= IDLE_LIMIT;
    if (!evict) continue;
    total -= std::min(total, c.size);
    slots_.erase(c.key);
    ++evicted;
  }
  // Memory is handed back on this sweep and the next two, since a picture still held elsewhere at
  // eviction is freed only later.
  if (evicted) relief_sweeps_ = 3;
  if (relief_sweeps_ > 0) {
    --relief_sweeps_;
    relieve_memory();
  }
  return evicted;
}

// Call this before the frame's loads: a stamp later than them makes sweep take the pictures on
// screen for off-screen ones.
void stamp_frame(gui::WindowId window, gui::Instant at) { FRAMES[window] = at; }

void init_pictures(gui::App& app) {
  if (PICTURES) return;
  PICTURES = std::make_shared<DocImages>();
  // Each wait starts after the previous sweep; the loop ends with the cache.
  SWEEP_LOOP = app.interval(SWEEP_INTERVAL, [](gui::App& a) {
    auto cache = PICTURES;
    if (!cache) return false;
    cache->sweep(a);
    return true;
  });
}

std::shared_ptr<DocImages> pictures() { return PICTURES; }

void remove_picture(const gui::ImageSource& source) {
  if (PICTURES) PICTURES->forget(source);
}

gui::Img doc_picture(gui::Img element) {
  if (!PICTURES) return element;
  return std::move(element).image_cache(PICTURES);
}

void reset_pictures_for_tests() {
  SWEEP_LOOP = gui::Task();
  // Decodes still running hold only a weak pointer, so their results are discarded once nothing
  // else holds the cache.
  PICTURES.reset();
  FRAMES.clear();
}

}  // namespace editor::image
