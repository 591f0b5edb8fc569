#pragma once
// Card miniatures kept as pictures: a card's miniature page is laid out and painted once into an
// image at the window's scale, and that image is painted while the record, the page's size, the
// title, the scale and the look stay the same. A frame draws only a few new pictures (the other
// cards wait a frame); pictures of cards out of view are kept within a memory budget.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "fwd.h"
#include "home/thumbs.h"
#include "picture.h"

namespace home {

// Everything a miniature page's pixels depend on besides the clock.
struct PictureLook {
  const ThumbContent* record = nullptr;
  std::string title;
  std::optional<std::string> icon;
  gui::Size size;
  float padding = 0;
  float scale = 1;
  uint64_t theme = 0;  // the theme generation (selection and dark mode)
  bool dark = false;
  bool english = false;
  gui::TextStyle text;  // inherited from the card
  bool operator==(const PictureLook&) const = default;
};

class MiniPictures {
 public:
  // New pictures per frame: the first is always drawn, another only while the time spent on
  // pictures in this frame plus the mean time of one stays within FRAME_MS.
  static constexpr size_t PER_FRAME = 4;
  static constexpr double FRAME_MS = 3.0;
  // Pictures not painted in the current frame are dropped, least recently painted first, while
  // all pictures together take more bytes than this.
  static constexpr size_t BUDGET = size_t(32) << 20;

  // The kept picture of a document when its look is the same, marking it painted in `frame`.
  std::optional<gui::Picture> find(const std::string& id, const PictureLook& look, uint64_t frame);
  // The picture the document had before, at the same scale and theme: it stands in while a new
  // one waits for its turn (a resized card, a record that changed).
  std::optional<gui::Picture> stale(const std::string& id, const PictureLook& look, uint64_t frame);
  // Whether another new picture may be drawn in `frame`.
  bool may_draw(uint64_t frame);
  // Draws and keeps a new picture of the element `build` gives. A picture still waiting for an
  // image inside is shown but drawn again when next asked for.
  gui::Picture draw(const std::string& id, const PictureLook& look, std::shared_ptr<const ThumbContent> record,
                    const std::function<gui::AnyElement()>& build, gui::Window& window);

  size_t size() const { return slots_.size(); }
  size_t bytes() const { return bytes_; }
  size_t drawn() const { return drawn_; }  // pictures drawn so far
  void clear();
  // The window of the last picture drawn, with its elements and texts (tests).
  const gui::Window* last_drawing() const { return maker_->last(); }
  // Replaces the byte budget (tests).
  void set_budget(size_t bytes) { budget_ = bytes; }

 private:
  struct Slot {
    PictureLook look;
    std::shared_ptr<const ThumbContent> record;  // keeps `look.record` from naming another one
    gui::Picture picture;
    uint64_t used = 0;
  };
  void start_frame(uint64_t frame);
  void trim(uint64_t frame);

  std::unordered_map<std::string, Slot> slots_;
  // Shared by copies (a scratch window, used one drawing at a time on the main thread).
  std::shared_ptr<gui::PictureMaker> maker_ = std::make_shared<gui::PictureMaker>();
  uint64_t frame_ = UINT64_MAX;
  size_t made_ = 0;
  double spent_ms_ = 0;
  double mean_ms_ = 0;  // of the pictures drawn so far
  size_t bytes_ = 0;
  size_t drawn_ = 0;
  size_t budget_ = BUDGET;
};

}  // namespace home
