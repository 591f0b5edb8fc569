#pragma once
// The one cache of decoded pictures that every window shares: each picture is decoded once,
// off the main thread and at most two at a time; every 2 s pictures that no window drew in
// its latest frame are evicted, oldest first while they hold more than 64 MiB, and any idle
// for 30 s.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app.h"
#include "image.h"

namespace editor::image {

inline constexpr size_t OFFSCREEN_BUDGET = 67'108'864;
inline constexpr size_t MAX_DECODERS = 2;

class DocImages final : public gui::ImageCache, public std::enable_shared_from_this<DocImages> {
 public:
  using Decoded = gui::Result<std::shared_ptr<const gui::RenderImage>>;
  // Runs on a background thread: the source (asset bytes already read on the main thread).
  using Decoder = std::function<Decoded(const gui::ImageSource&, std::shared_ptr<const std::string>)>;

  DocImages();

  std::optional<gui::ImageResult> load(const gui::ImageSource& source, gui::Window& window, gui::App& app) override;
  // The finished result, without stamping use or starting a decode.
  std::optional<gui::ImageResult> peek(const gui::ImageSource& source) const;
  // Forgets a source, so that its next request decodes again.
  void forget(const gui::ImageSource& source);
  // One sweep; the number of pictures evicted.
  size_t sweep(gui::App& app);

  // The standard loader behind the picture limits: regular files only, and nothing that
  // declares more than 100 megapixels is decoded.
  static Decoded safe_load(const gui::ImageSource& source, std::shared_ptr<const std::string> asset_bytes);

  Decoder decoder = safe_load;
  size_t running() const { return running_; }
  size_t queued() const { return queue_.size(); }
  size_t slots() const { return slots_.size(); }
  // Pixel bytes of every decoded picture held.
  size_t bytes() const;
  uint8_t relief_sweeps() const { return relief_sweeps_; }

 private:
  struct Slot {
    std::optional<gui::ImageResult> state;
    std::vector<gui::WindowId> waiters;
    gui::Instant last_used{};
    std::unordered_map<gui::WindowId, gui::Instant> seen;
    std::shared_ptr<int> token;
    uint64_t order = 0;  // creation order, for stable sorting
  };
  struct Pending {
    std::string key;
    gui::ImageSource source;
    std::shared_ptr<const std::string> bytes;
    std::weak_ptr<int> token;
  };
  void pump(gui::App& app);
  void finish(const std::string& key, const std::weak_ptr<int>& token, Decoded result, gui::App& app);

  std::unordered_map<std::string, Slot> slots_;
  std::deque<Pending> queue_;
  size_t running_ = 0;
  uint64_t next_order_ = 0, next_task_ = 0;
  std::unordered_map<uint64_t, gui::Task> tasks_;
  uint8_t relief_sweeps_ = 0;
};

// Records the start of a window's frame; pictures it requests from then on count as drawn.
void stamp_frame(gui::WindowId window, gui::Instant at);
// Creates the cache once per process and starts its 2 s sweep.
void init_pictures(gui::App& app);
// The cache, when it exists.
std::shared_ptr<DocImages> pictures();
// Forgets a source in the cache (nothing without a cache).
void remove_picture(const gui::ImageSource& source);
// The element set to draw through the cache; unchanged when no cache exists.
gui::Img doc_picture(gui::Img element);
// Drops the cache and the frame stamps (tests).
void reset_pictures_for_tests();

}  // namespace editor::image
