#pragma once
// Captions of image and code blocks: one text field per block, created when its row is first
// drawn and kept in step with the document while it does not have the focus.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app.h"
#include "model/model.h"
#include "editor/view/editor_fwd.h"

namespace input {
class TextField;
}

namespace editor::caption {

struct Field {
  gui::Entity<input::TextField> field;
  gui::Subscription subscription;
};
using Fields = std::unordered_map<model::BlockId, Field>;

struct CaptionUi {
  Fields fields;
  // The caption whose field holds the focus.
  std::optional<model::BlockId> edit;
};

// This editor's caption fields.
CaptionUi& ui(view::Editor& e);
const CaptionUi& ui(const view::Editor& e);

// One caption a drawn row shows.
struct Entry {
  model::BlockId block = 0;
  bool code = false;
  std::string text;

  bool operator==(const Entry&) const = default;
};

// A code block's name ("代码块" when it has none) or an image's caption (empty when none).
std::optional<std::string> caption_text(const model::Block& b);
// The captions of one page row: none for a list item or other text block that shows its
// children as rows of their own; else the block's and all its descendants', in document order.
std::vector<Entry> captions_in(const model::Block& b);

}  // namespace editor::caption
