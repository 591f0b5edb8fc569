/*
 * Keeps one painted picture per id and limits how much new drawing a frame takes on. A caller
 * tries find, then asks may_draw before draw, and falls back on stale. All three that return a
 * picture stamp its slot with the frame number, which is how trim tells what is on screen.
 */
#include "home/mini_pictures.h"

#include <algorithm>
#include <chrono>

#include "window.h"

namespace home {

void MiniPictures::start_frame(uint64_t frame) {
  // The counters restart once per frame, whether may_draw or draw is the first to see it.
  if (frame == frame_) return;
  frame_ = frame;
  made_ = 0;
  spent_ms_ = 0;
}

std::optional<gui::Picture> MiniPictures::find(const std::string& id, const PictureLook& look, uint64_t frame) {
  auto it = slots_.find(id);
  if (it == slots_.end() || !it->second.picture.complete || !(it->second.look == look)) return std::nullopt;
  it->second.used = frame;
  return it->second.picture;
}

std::optional<gui::Picture> MiniPictures::stale(const std::string& id, const PictureLook& look, uint64_t frame) {
  auto it = slots_.find(id);
  if (it == slots_.end()) return std::nullopt;
  const PictureLook& was = it->second.look;
  if (was.scale != look.scale || was.theme != look.theme || was.dark != look.dark) return std::nullopt;
  it->second.used = frame;
  return it->second.picture;
}

bool MiniPictures::may_draw(uint64_t frame) {
  start_frame(frame);
  // With a mean of 1.2 ms, a second picture is allowed after 1.5 ms spent (2.7) but not after 2.4
  // (3.6).
  return made_ == 0 || (made_ < PER_FRAME && spent_ms_ + mean_ms_ <= FRAME_MS);
}

gui::Picture MiniPictures::draw(const std::string& id, const PictureLook& look,
                                std::shared_ptr<const ThumbContent> record,
                                const std::function<gui::AnyElement()>& build, gui::Window& window) {
  const uint64_t frame = window.frame_count();
  start_frame(frame);
  const auto start = std::chrono::steady_clock::now();
  gui::Picture picture = maker_->draw(build(), look.size, look.text, window);
  const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  spent_ms_ += took;
  ++made_;
  ++drawn_;
  // The first picture sets the mean outright; from the 32nd on each one weighs 1/32, so the
  // estimate keeps following recent costs.
  mean_ms_ += (took - mean_ms_) / double(std::min<size_t>(drawn_, 32));
  Slot& slot = slots_[id];
  bytes_ -= slot.picture.bytes();
  slot = Slot{look, std::move(record), picture, frame};
  bytes_ += picture.bytes();
  // Runs after the slot is stamped with this frame, so the new picture cannot be the one dropped.
  trim(frame);
  return picture;
}

void MiniPictures::trim(uint64_t frame) {
  while (bytes_ > budget_) {
    auto oldest = slots_.end();
    for (auto it = slots_.begin(); it != slots_.end(); ++it)
      if (it->second.used != frame && (oldest == slots_.end() || it->second.used < oldest->second.used)) oldest = it;
    if (oldest == slots_.end()) return;  // every picture is on screen
    bytes_ -= oldest->second.picture.bytes();
    slots_.erase(oldest);
  }
}

void MiniPictures::clear() {
  slots_.clear();
  bytes_ = 0;
}

}  // namespace home
