#pragma once
// The one cache of decoded pictures that every window shares: each picture is decoded once,
// off the main thread and at most two at a time; every 2 s pictures that no window drew in
// its latest frame are evicted, oldest first while they hold more than 64 MiB, and any idle
// for 30 s.
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app.h"
#include "image.h"

namespace editor::image {

inline constexpr size_t OFFSCREEN_BUDGET = 67'108'864;
inline constexpr size_t MAX_DECODERS = 2;

// Pictures of at most this many pixels decode at their own size. Larger ones decode at the size
// they are drawn (drawn_source): at their own size they would pass the image reader's
// allocation limit (128 MiB) and hold far more than any window shows.
inline constexpr uint64_t FULL_DECODE_PIXELS = 16'777'216;  // 64 MiB at 4 bytes a pixel
// A picture file larger than this is not read to be shown (100 megapixels fit well within).
inline constexpr uint64_t MAX_SHOWN_PICTURE_BYTES = uint64_t(1) << 30;
// The box a larger picture asked for at no particular size is decoded to fit in.
inline constexpr uint32_t DEFAULT_FIT = 2048;
// The most pixels a fitted decode holds, the viewer's included: within the reader's limit.
inline constexpr uint64_t MAX_FIT_PIXELS = 25'165'824;  // 96 MiB at 4 bytes a pixel

// Why a picture is not shown, as the decode tells it (keys of the interface texts).
inline constexpr std::string_view TOO_MANY_PIXELS_REASON = "图片超过 1 亿像素，无法显示";
inline constexpr std::string_view NOT_A_PICTURE_REASON = "文件不是可以显示的图片";
inline constexpr std::string_view UNREADABLE_REASON = "无法读取图片文件";
inline constexpr std::string_view TOO_LARGE_REASON = "图片太大，无法按这种格式解码";
inline constexpr std::string_view DAMAGED_REASON = "图片已损坏，无法解码";

// The side of the square a picture of `natural` pixels, drawn at `drawn` device pixels, is
// decoded to fit in; 0 for a picture small enough to decode at its own size. The drawn size's
// longer side is rounded up to a rung of a ladder from 256 px that grows by √2 a rung, so that
// a picture resized by a few pixels keeps its decode; the decode never holds more than
// MAX_FIT_PIXELS.
uint32_t decode_fit(std::pair<float, float> natural, gui::Size drawn);
// A picture file as an image source that decodes at the size drawn (decode_fit); unknown
// dimensions ask for the file as it is.
gui::ImageSource drawn_source(const std::filesystem::path& path, std::optional<std::pair<float, float>> natural,
                              gui::Size drawn);
// The reason a finished picture failed, in the interface language; none for a picture, one
// still loading, or a failure without a reason of ours.
std::optional<std::string> failure_reason(const std::optional<gui::ImageResult>& result);

class DocImages final : public gui::ImageCache, public std::enable_shared_from_this<DocImages> {
 public:
  using Decoded = gui::Result<std::shared_ptr<const gui::RenderImage>>;
  // Runs on a background thread: the source (asset bytes already read on the main thread).
  using Decoder = std::function<Decoded(const gui::ImageSource&, std::shared_ptr<const std::string>)>;

  DocImages();

  // While a picture decodes at a new size, a decode of the same file at another size stands in,
  // so that resizing or zooming never blanks it.
  std::optional<gui::ImageResult> load(const gui::ImageSource& source, gui::Window& window, gui::App& app) override;
  // The finished result, without stamping use or starting a decode.
  std::optional<gui::ImageResult> peek(const gui::ImageSource& source) const;
  // Forgets a source, so that its next request decodes again; a source at its own size takes
  // its decodes at other sizes with it.
  void forget(const gui::ImageSource& source);
  // One sweep; the number of pictures evicted.
  size_t sweep(gui::App& app);

  // The standard loader behind the picture limits: regular files only, nothing that declares
  // more than 100 megapixels, and a picture over FULL_DECODE_PIXELS only fitted (at its
  // source's size, else within DEFAULT_FIT). Failures carry one of the reasons above.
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
  // A finished picture of the same file at another size, for a fitted source still loading.
  std::optional<gui::ImageResult> stand_in(const gui::ImageSource& source) const;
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
