#include "editor/media/doc_images.h"

#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <sstream>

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

DocImages::Decoded DocImages::safe_load(const gui::ImageSource& source, std::shared_ptr<const std::string> bytes) {
  if (bytes) {
    auto head = sniff(*bytes);
    if (head && uint64_t(head->width) * head->height > MAX_DECODE_PIXELS) return gui::Error{"picture too large"};
    return gui::decode_image_bytes(*bytes);
  }
  if (source.kind != gui::ImageSource::Kind::File) return gui::load_image(source, nullptr);
  auto head = sniff_file(source.path);
  // Only regular files holding one of the picture formats are read.
  if (!head) return gui::Error{"not a picture file"};
  if (uint64_t(head->width) * head->height > MAX_DECODE_PIXELS) return gui::Error{"picture too large"};
  return gui::load_image(source, nullptr);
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
      return std::nullopt;
    }
    return s.state;
  }
  Slot s;
  s.waiters.push_back(wid);
  s.last_used = now;
  s.seen[wid] = now;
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
  return std::nullopt;
}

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

void DocImages::forget(const gui::ImageSource& source) { slots_.erase(source.key()); }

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
    bool evict = total > OFFSCREEN_BUDGET ||
                 std::chrono::duration_cast<std::chrono::seconds>(now - c.last_used) >= IDLE_LIMIT;
    if (!evict) continue;
    total -= std::min(total, c.size);
    slots_.erase(c.key);
    ++evicted;
  }
  if (evicted) relief_sweeps_ = 3;
  if (relief_sweeps_ > 0) {
    --relief_sweeps_;
    relieve_memory();
  }
  return evicted;
}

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
  PICTURES.reset();
  FRAMES.clear();
}

}  // namespace editor::image
