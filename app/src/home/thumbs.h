#pragma once
// Miniatures of documents for the home cards: the immutable record of one document, the key
// that says when it must be built again, and the per-window cache of at most 128 records.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "clock.h"
#include "model/model.h"
#include "store/store.h"

namespace home {

// Blocks of one miniature, sub-page rows included.
inline constexpr size_t THUMB_BUDGET = 64;

// The miniature record of one document; never changed once shared.
struct ThumbContent {
  std::vector<model::Block> blocks;  // empty when the document could not be loaded
  std::optional<model::Cover> cover;
  // Equation numbers before each miniature block that holds formulas, by the block's id.
  std::unordered_map<uint64_t, uint32_t> equation_numbers;
  // A countdown shows the time left, so its miniature changes with the clock.
  bool countdown = false;
};

// The content key of a document: its modification time, the block look, and the ids, titles
// and icons of the other entries of its folder (`folder` in display order; the document itself
// is skipped wherever it stands, so its own title and icon do not count).
uint64_t content_key(const store::Entry& entry, bool tovik, const std::vector<const store::Entry*>& folder);

// The same keys for every document of a listing, kept between frames: the folders' hashes are
// worked out once per listing change, so a key costs a lookup instead of a walk of its folder.
class ThumbKeys {
 public:
  // Starts over when the stamp (listing revision, storage, size, version) or the block look
  // changed. `children` gives a folder's entries in display order (none: the top level); it is
  // kept until the stamp changes, so what it reads must live as long as the stamp holds.
  struct Stamp {
    uint64_t revision = 0;
    const void* data = nullptr;
    size_t size = 0;
    uint64_t version = 0;
    bool operator==(const Stamp&) const = default;
  };
  using Children = std::function<std::span<const store::Entry* const>(const std::string* folder)>;
  void sync(Stamp stamp, bool tovik, Children children);
  uint64_t key(const store::Entry& entry);
  // The other entries of the entry's folder in display order, at most `limit` of them.
  std::vector<const store::Entry*> others(const store::Entry& entry, size_t limit);

 private:
  struct Folder {
    std::span<const store::Entry* const> members;
    std::unordered_map<std::string_view, size_t> at;
    std::vector<uint64_t> before;  // hash of members[0, i)
    std::vector<uint64_t> after;   // hash of members(i, n), from the end
  };
  Folder& folder(const store::Entry& entry);
  Stamp stamp_;
  bool tovik_ = false;
  bool synced_ = false;
  Children children_;
  std::unordered_map<std::string, Folder> folders_;  // "" the top level
};

// The window's miniatures by document id, at most CAPACITY of them; the least recently
// requested one leaves first.
class ThumbCache {
 public:
  static constexpr size_t CAPACITY = 128;

  // The record stored for the id under this key, marking it used now.
  std::shared_ptr<const ThumbContent> get(const std::string& id, uint64_t key, gui::Instant now);
  // Stores a record, evicting the least recently used one when full.
  void put(const std::string& id, uint64_t key, std::shared_ptr<const ThumbContent> record, gui::Instant now);
  size_t size() const { return entries_.size(); }
  bool contains(const std::string& id) const { return entries_.count(id) > 0; }

 private:
  struct Slot {
    uint64_t key = 0;
    std::shared_ptr<const ThumbContent> record;
    gui::Instant used{};
  };
  std::unordered_map<std::string, Slot> entries_;
};

}  // namespace home

#include <functional>
#include <string_view>

#include "home/image_size.h"

namespace home {

// Equation numbers before a block, by block id.
using NumberMap = std::unordered_map<model::BlockId, uint32_t>;
// The natural size of an image source, when it names a readable local image file.
using ImageSizer = std::function<std::optional<PixelSize>(std::string_view source)>;

// The miniature blocks of a block list: at most `budget` blocks over all levels (each one
// emitted takes one), 9 levels deep, texts cut to 600 characters with inline objects other
// than formulas turned into text, numbered items numbered, images sized, tables cut to 6 by 6.
// Fresh identities; `numbers` of source blocks are copied into `out` under the new ones.
std::vector<model::Block> thumb_blocks(const std::vector<model::Block>& blocks, size_t& budget, unsigned depth,
                                       const NumberMap& numbers, NumberMap& out, const ImageSizer& size_of);

}  // namespace home

namespace home {

// Fills every sub-page list of the tree with one paragraph per other document of the folder
// ("icon title"), as far as the budget goes; lists keep none of their own children.
void thumb_subpages(std::vector<model::Block>& blocks, const std::vector<const store::Entry*>& others, size_t& budget);

// The record of a loaded document (none: it could not be loaded).
std::shared_ptr<const ThumbContent> build_thumb(const model::Document* doc, const std::vector<const store::Entry*>& others,
                                                const ImageSizer& size_of);

}  // namespace home
