#pragma once
// The editor's state of its image blocks: resolving a block's source to a local file or a
// web-download state, picture sizes read from headers, web downloads, the last frame's
// image boxes and widths, hover, the resize drag, the crop being edited and the viewer.
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

#include "clock.h"
#include "editor/media/images.h"
#include "executor.h"
#include "focus.h"
#include "geometry.h"
#include "image.h"
#include "model/model.h"
#include "style.h"
#include "editor/view/editor_fwd.h"

namespace editor::image {

using model::BlockId;

// One web download of one editor: queued, running, or failed; none after success.
enum class Remote : uint8_t { Queued = 0, Running = 1, Failed = 2 };

// What a block's source resolves to.
struct Resolved {
  enum class Kind : uint8_t { File, Missing, Downloading, Failed, NotDownloaded };
  Kind kind = Kind::Failed;
  std::filesystem::path path;  // File only

  bool is_file() const { return kind == Kind::File; }
  bool operator==(const Resolved&) const = default;
};

// The display size of an image block: the crop in effect, the shown size of the visible
// part, and the size of the whole picture at that scale.
struct Geometry {
  Crop crop{0, 0, 1, 1};
  float width = 0, height = 0;
  float full_width = 0, full_height = 0;
  float available = 0;
};

// The display-size rule: stored sizes, else the cropped natural size, else 480 × 270;
// the width kept between 32 and the available width.
Geometry geometry(std::optional<float> width, std::optional<float> height, const std::optional<Crop>& crop,
                  std::optional<std::pair<float, float>> natural, float available);

// The crop being edited; `rect` holds fractions, the drag fields pixels.
struct CropEdit {
  enum class Drag : uint8_t { Idle, Handle, Move };
  BlockId block = 0;
  Crop rect{0, 0, 1, 1};
  std::array<float, 4> start_rect{};  // left, top, width, height
  gui::Point start_point;
  gui::Size shown_size;
  int8_t edge_x = 0;  // -1 left, 1 right
  int8_t edge_y = 0;  // -1 top, 1 bottom
  gui::CursorStyle cursor = gui::CursorStyle::OpenHand;
  Drag drag = Drag::Idle;
};

// A resize drag on one of an image's corner handles.
struct Resize {
  enum class Phase : uint8_t { Started, Changed };
  BlockId block = 0;
  float start_x = 0;
  float start_width = 0;
  int direction = 1;  // -1 for a handle on the left side
  float factor = 1;   // 2 for a centred image
  float max_width = 0;
  float ratio = 0;  // height ÷ width
  gui::CursorStyle cursor = gui::CursorStyle::ResizeNwse;
  Phase phase = Phase::Started;
};

// The full-window image viewer.
struct Lightbox {
  std::vector<BlockId> images;
  size_t index = 0;
  gui::Size viewport;
  float zoom = 1;
  gui::Point pan;
  uint8_t rotation = 0;
  bool fit_pending = true;
  bool one_to_one = false;
  bool chrome = false;
  gui::Instant opened_at{}, chrome_changed_at{}, last_activity{};
  std::optional<gui::Instant> closing_at;
  std::optional<std::pair<gui::Point, gui::Point>> drag;  // pointer and pan at the press
  bool moved = false;
  struct Rotated {
    BlockId block = 0;
    uint8_t rotation = 0;
    std::shared_ptr<const gui::RenderImage> copy;
  };
  std::optional<Rotated> rotated;
  gui::Task rotate_task;

  std::optional<BlockId> shown() const {
    return index < images.size() ? std::optional<BlockId>(images[index]) : std::nullopt;
  }
};

using Bounds = std::unordered_map<BlockId, gui::Bounds>;

struct ImageUi {
  mutable std::filesystem::path remote_dir;  // assets/remote; set on first use
  mutable std::unordered_map<std::string, std::optional<std::pair<float, float>>> dims_cache;
  mutable std::unordered_map<std::string, Remote> remote_downloads;
  std::unordered_map<std::string, gui::Instant> retry_at;
  uint64_t download_generation = 0;

  std::optional<BlockId> hovered;
  std::shared_ptr<Bounds> bounds = std::make_shared<Bounds>();
  std::unordered_map<BlockId, float> widths;
  std::optional<CropEdit> crop_edit;
  std::optional<Resize> resize;

  std::optional<Lightbox> lightbox;
  std::optional<gui::FocusHandle> viewer_focus;
  gui::Task chrome_task;

  // The natural pixel size from the picture's header; cached per path, failures too.
  std::optional<std::pair<float, float>> dims(const std::filesystem::path& path) const;
  // A block's source as a local file or a download state; may queue a web download.
  Resolved resolve(const std::string& source) const;
  // The folder of local copies of web pictures.
  const std::filesystem::path& remote() const;
};

// This editor's picture state.
ImageUi& ui(view::Editor& e);
const ImageUi& ui(const view::Editor& e);

// The editor's hooks into this feature.
view::Feature& feature();

}  // namespace editor::image

namespace editor::render {
struct R;
// An image block as one page row draws it: the picture, its caption field, handles and crop layer.
gui::AnyElement image_block(R& r, const model::Block& b, float available);
}  // namespace editor::render
