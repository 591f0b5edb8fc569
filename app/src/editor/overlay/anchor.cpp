// Resolving probes against the last frame's geometry, the handle rectangle and the placement
// of every floating panel.
#include "editor/blocks/table_ui.h"
#include "editor/media/file_ui.h"
#include "editor/media/image_ui.h"
#include "editor/overlay/builders.h"
#include "editor/overlay/layer.h"
#include "editor/view/editor.h"
#include "editor/view/overlays.h"
#include "editor/view/probe.h"

namespace editor::overlays {

// Answers from what was recorded earlier and changes nothing. An empty result means the thing
// asked about has no recorded place, so the caller should draw nothing for it.
std::optional<gui::Bounds> probe(const Editor& e, const Probe& p) {
  // File cards: the box each file block recorded when it was last painted.
  if (p.kind == Probe::Kind::FileCard) {
    auto it = file::ui(e).cards->find(p.block);
    if (it == file::ui(e).cards->end()) return std::nullopt;
    return it->second;
  }
  switch (p.kind) {
    case Probe::Kind::Text: {
      auto it = e.geometry().layouts->find(p.block);
      if (it == e.geometry().layouts->end()) return std::nullopt;
      // The result has no width: it marks the caret's position, as tall as its line.
      gui::Point at = it->second.position_for(p.offset);
      return gui::Bounds{at, gui::Size{0, it->second.line_height}};
    }
    case Probe::Kind::Block: {
      auto it = e.geometry().block_bounds->find(p.block);
      if (it == e.geometry().block_bounds->end()) return std::nullopt;
      return it->second;
    }
    case Probe::Kind::TableSlot: {
      // The key is made of the table block, 1 for a column or 0 for a row, and the offset as the
      // position along that axis.
      auto it = table::ui(e).slots->find(table::SlotKey{p.block, uint8_t(p.column ? 1 : 0), p.offset});
      if (it == table::ui(e).slots->end()) return std::nullopt;
      return it->second;
    }
    case Probe::Kind::Image: {
      auto it = image::ui(e).bounds->find(p.block);
      if (it == image::ui(e).bounds->end()) return std::nullopt;
      return it->second;
    }
    case Probe::Kind::FileCard:
      // The file elements record no boxes yet.
      return std::nullopt;
    case Probe::Kind::Object: {
      auto it = e.geometry().layouts->find(p.block);
      if (it == e.geometry().layouts->end()) return std::nullopt;
      // Here the offset is compared with the chip's key instead of being used as a text position.
      for (const text::Placed& chip : it->second.chips)
        if (chip.key == p.offset) return chip.rect;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Keeps the probe together with its answer, misses included, so that it can be asked again later
// and the two answers compared. Code that places a panel should use this rather than probe.
std::optional<gui::Bounds> probed(Editor& e, const Probe& p) {
  std::optional<gui::Bounds> answer = probe(e, p);
  overlays::ui(e).probes.emplace_back(p, answer);
  return answer;
}

std::optional<std::pair<gui::Point, float>> point_of(Editor& e, BlockId block, size_t offset) {
  std::optional<gui::Bounds> r = probed(e, Probe::text(block, offset));
  if (!r) return std::nullopt;
  return std::make_pair(r->origin, r->size.h);
}

// Both widths end 6 px left of the block (-48 + 42 and -34 + 28). A foldable block and a quote as
// parent each push the handle 14 further out.
std::optional<gui::Bounds> handle_rect(Editor& e, BlockId block, bool compact) {
  std::optional<gui::Bounds> B = probed(e, Probe::of_block(block));
  if (!B) return std::nullopt;
  std::optional<gui::Bounds> T = probed(e, Probe::text(block, 0));
  const model::BlockKind* kind = e.engine().kind_of(block);
  const auto tag = kind ? kind->tag() : model::BlockKind::Tag::Paragraph;
  const float w = compact ? 28.f : 42.f;
  if (tag == model::BlockKind::Tag::Table)
    return gui::Bounds{gui::Point{B->left() - 44.5f, B->top() - 29.5f}, gui::Size{w, 26}};
  float y, h;
  if (tag == model::BlockKind::Tag::Code) {
    y = B->top() + 3;
    h = 26;
  } else if (T) {
    y = T->top();
    h = T->size.h;
  } else {
    y = B->top();
    h = std::min(B->size.h, 26.f);
  }
  float dx = compact ? -34.f : -48.f;
  if (e.engine().can_fold(block)) dx -= 14;
  if (const model::Block* parent = e.engine().parent_of(block))
    if (parent->kind.tag() == model::BlockKind::Tag::Quote) dx -= 14;
  // Centres the 26 px handle on the first line: a line at 100 that is 30 tall gives y 102. Without
  // text the height is capped at 26, so the handle of a tall block stays at its top.
  return gui::Bounds{gui::Point{B->left() + dx, y + (h - 26) / 2}, gui::Size{w, 26}};
}

}  // namespace editor::overlays
