// Reveal: after the page was painted, the pending request scrolls the caret, a find hit
// or a block into view. A target far away has no geometry yet: the list first jumps to
// its row, and the request is tried again on the next frame.
#include "editor/render/code.h"
#include "editor/view/render.h"

namespace editor::view {

namespace {

// Margin kept between the caret and the viewport's edges.
constexpr float CARET_MARGIN = 40;
// A find hit this close to the top is moved to the middle.
constexpr float HIT_TOP = 250;
// A revealed block's top lands this far below the viewport's top.
constexpr float BLOCK_TOP = 24;
// Jumps to a target's row before the request is dropped.
constexpr uint8_t MAX_JUMPS = 3;

}  // namespace

void Editor::apply_reveal(gui::Window& window) {
  if (!reveal_) return;
  render::Reveal req = *reveal_;
  reveal_.reset();
  std::optional<gui::Bounds> vp = list_.viewport_bounds();
  if (!vp) return;
  const float T = vp->top(), H = vp->size.h;

  // The target's block (0: the title) and its top and height in the window, when laid out.
  BlockId target = req.block;
  std::optional<std::pair<float, float>> found;
  auto text_at = [&](BlockId id, size_t offset) -> std::optional<std::pair<float, float>> {
    auto it = layouts_->find(id);
    if (it == layouts_->end()) return std::nullopt;
    return std::pair{it->second.position_for(offset).y, it->second.line_height};
  };
  switch (req.kind) {
    case render::Reveal::Kind::Caret:
      if (core_.selection().block_sel) {
        target = core_.selection().block_sel->head;
        if (auto it = block_bounds_->find(target); it != block_bounds_->end())
          found = std::pair{it->second.top(), it->second.size.h};
      } else {
        target = core_.selection().head.block.value_or(model::TITLE_ID);
        found = text_at(target, shown_offset(core_.selection().head.block, core_.selection().head.offset));
      }
      break;
    case render::Reveal::Kind::FindHit: found = text_at(target, req.offset); break;
    case render::Reveal::Kind::Block:
      if (auto it = block_bounds_->find(target); it != block_bounds_->end()) found = std::pair{it->second.top(), 0.f};
      break;
  }

  if (!found) {
    if (req.attempts >= MAX_JUMPS) return;
    std::optional<size_t> row =
        target == model::TITLE_ID ? std::optional<size_t>(0) : grid::item_containing(items_, core_.document().blocks, target);
    if (!row) return;
    list_.scroll_to({*row, 0});
    ++req.attempts;
    reveal_ = req;
    window.request_animation_frame();
    return;
  }

  if (req.kind == render::Reveal::Kind::Caret && !core_.selection().block_sel) reveal_code_caret(window);

  auto [Y, L] = *found;
  float d = 0;
  switch (req.kind) {
    case render::Reveal::Kind::Caret:
      if (Y < T + CARET_MARGIN)
        d = Y - (T + CARET_MARGIN);
      else if (Y + L > T + H - CARET_MARGIN)
        d = std::min(Y - (T + CARET_MARGIN), (Y + L) - (T + H - CARET_MARGIN));
      break;
    case render::Reveal::Kind::FindHit:
      if (Y < T + HIT_TOP || Y + L > T + H - CARET_MARGIN) d = Y - (T + H / 2);
      break;
    case render::Reveal::Kind::Block: d = Y - (T + BLOCK_TOP); break;
  }
  if (d != 0) {
    list_.scroll_by(d);
    window.request_animation_frame();
  }
}

void Editor::reveal_code_caret(gui::Window& window) {
  if (!core_.selection().head.block) return;
  const BlockId id = *core_.selection().head.block;
  const model::Block* b = core_.block(id);
  const auto* code = b ? b->kind.get_if<model::BlockKind::Code>() : nullptr;
  auto scroll = page_.code_scroll.find(id);
  auto layout = layouts_->find(id);
  if (!code || code->wrap || scroll == page_.code_scroll.end() || layout == layouts_->end()) return;
  // The code text's clip as drawn this frame; the caret keeps its room at the right edge.
  const gui::Bounds clip = scroll->second.bounds();
  const float x = layout->second.position_for(shown_offset(core_.selection().head.block, core_.selection().head.offset)).x;
  float dx = 0;
  if (x < clip.left()) dx = clip.left() - x;
  else if (x > clip.right() - render::CODE_CARET_ROOM) dx = clip.right() - render::CODE_CARET_ROOM - x;
  if (dx == 0) return;
  const gui::Point o = scroll->second.offset();
  scroll->second.set_offset({o.x + dx, o.y});
  window.request_animation_frame();
}

}  // namespace editor::view
