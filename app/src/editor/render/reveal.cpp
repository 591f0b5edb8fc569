// Reveal: after the page was painted, the pending request scrolls the caret, a find hit
// or a block into view. A target far away has no geometry yet: the list first jumps to
// its row, and the request is tried again on the next frame.
#include "editor/render/code.h"
#include "editor/render/page.h"
#include "editor/render/rows.h"
#include "editor/text/find.h"
#include "editor/view/render.h"

namespace editor::render {

using view::Editor;

namespace {

// Margin kept between the caret and the viewport's edges.
constexpr float CARET_MARGIN = 40;
// A find hit this close to the top is moved to the middle.
constexpr float HIT_TOP = 250;
// A revealed block's top lands this far below the viewport's top.
constexpr float BLOCK_TOP = 24;
// Room kept between a find match and the find bar above it.
constexpr float FIND_MARGIN = 12;
// Jumps to a target's row before the request is dropped.
constexpr uint8_t MAX_JUMPS = 3;

// A match that after its scroll would still lie under the find bar (at the page's very top,
// which no scroll moves down) gets room above the page's first row to come out from under it.
// `Y` and `L`: the top and height of its line once scrolled.
void make_find_room(Editor& e, BlockId block, size_t offset, float Y, float L, gui::Window& window) {
  std::optional<find::Find>& f = find::ui(e);
  if (!f || !f->current || *f->current >= f->hits.size()) return;
  const gui::Bounds bar = *f->bar;
  auto it = e.geometry().layouts->find(block);
  if (bar.empty() || it == e.geometry().layouts->end()) return;
  const float left = it->second.position_for(offset).x, right = it->second.position_for(f->hits[*f->current].end).x;
  const bool beside = right < bar.left() || left > bar.right();
  const float below = bar.bottom() + FIND_MARGIN;
  if (beside || Y >= below || Y + L <= bar.top()) return;
  f->room += below - Y;
  window.request_animation_frame();
}

}  // namespace

void apply_reveal(Editor& e, gui::Window& window) {
  std::optional<render::Reveal>& pending = e.page_writer().reveal;
  if (!pending) return;
  render::Reveal req = *pending;
  pending.reset();
  std::optional<gui::Bounds> vp = e.geometry().list.viewport_bounds();
  if (!vp) return;
  const float T = vp->top(), H = vp->size.h;

  // The target's block (0: the title) and its top and height in the window, when laid out.
  BlockId target = req.block;
  std::optional<std::pair<float, float>> found;
  auto text_at = [&](BlockId id, size_t offset) -> std::optional<std::pair<float, float>> {
    auto it = e.geometry().layouts->find(id);
    if (it == e.geometry().layouts->end()) return std::nullopt;
    return std::pair{it->second.position_for(offset).y, it->second.line_height};
  };
  switch (req.kind) {
    case render::Reveal::Kind::Caret:
      if (e.engine().selection().block_sel) {
        target = e.engine().selection().block_sel->head;
        if (auto it = e.geometry().block_bounds->find(target); it != e.geometry().block_bounds->end())
          found = std::pair{it->second.top(), it->second.size.h};
      } else {
        target = e.engine().selection().head.block.value_or(model::TITLE_ID);
        found = text_at(target, e.shown_offset(e.engine().selection().head.block, e.engine().selection().head.offset));
      }
      break;
    case render::Reveal::Kind::FindHit: found = text_at(target, req.offset); break;
    case render::Reveal::Kind::Block:
      if (auto it = e.geometry().block_bounds->find(target); it != e.geometry().block_bounds->end()) found = std::pair{it->second.top(), 0.f};
      break;
  }

  if (!found) {
    if (req.attempts >= MAX_JUMPS) return;
    std::optional<size_t> row =
        target == model::TITLE_ID ? std::optional<size_t>(0) : grid::item_containing(e.geometry().items, e.engine().document().blocks, target);
    if (!row) return;
    e.page_writer().list.scroll_to({*row, 0});
    ++req.attempts;
    pending = req;
    window.request_animation_frame();
    return;
  }

  if (req.kind == render::Reveal::Kind::Caret && !e.engine().selection().block_sel) reveal_code_caret(e, window);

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
      make_find_room(e, target, req.offset, Y - std::max(d, -e.geometry().list.metrics().offset), L, window);
      break;
    case render::Reveal::Kind::Block: d = Y - (T + BLOCK_TOP); break;
  }
  if (d != 0) {
    e.page_writer().list.scroll_by(d);
    window.request_animation_frame();
  }
}

void reveal_code_caret(Editor& e, gui::Window& window) {
  if (!e.engine().selection().head.block) return;
  const BlockId id = *e.engine().selection().head.block;
  const model::Block* b = e.engine().block(id);
  const auto* code = b ? b->kind.get_if<model::BlockKind::Code>() : nullptr;
  auto scroll = e.page_writer().page.code_scroll.find(id);
  auto layout = e.geometry().layouts->find(id);
  if (!code || code->wrap || scroll == e.geometry().page.code_scroll.end() || layout == e.geometry().layouts->end()) return;
  // The code text's clip as drawn this frame; the caret keeps its room at the right edge.
  const gui::Bounds clip = scroll->second.bounds();
  const float x = layout->second.position_for(e.shown_offset(e.engine().selection().head.block, e.engine().selection().head.offset)).x;
  float dx = 0;
  if (x < clip.left()) dx = clip.left() - x;
  else if (x > clip.right() - render::CODE_CARET_ROOM) dx = clip.right() - render::CODE_CARET_ROOM - x;
  if (dx == 0) return;
  const gui::Point o = scroll->second.offset();
  scroll->second.set_offset({o.x + dx, o.y});
  window.request_animation_frame();
}

}  // namespace editor::render
