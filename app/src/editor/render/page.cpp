// The editor page, rebuilt every frame: upkeep of the editor's timed states, the page
// geometry, the row-list resync, the element tree with the virtual list of rows, and the
// paint canvas that ties the editor to the window's text input and settles the frame.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "base/counts.h"
#include "base/localize.h"
#include "base/log.h"
#include "deferred.h"
#include "editor/blocks/button_ui.h"
#include "editor/blocks/link_ui.h"
#include "editor/blocks/reminder_ui.h"
#include "editor/blocks/table_ui.h"
#include "editor/media/cover_ui.h"
#include "editor/media/file_ui.h"
#include "editor/media/image_edit.h"
#include "editor/media/page_layers.h"
#include "editor/overlay/layer.h"
#include "editor/render/grid.h"
#include "editor/render/listeners.h"
#include "editor/render/page.h"
#include "editor/render/reading.h"
#include "editor/render/table.h"
#include "editor/text/find.h"
#include "editor/text/links.h"
#include "editor/text/outline.h"
#include "editor/view/block_drag.h"
#include "editor/view/editor_keys.h"
#include "editor/view/probe.h"
#include "editor/render/rows.h"
#include "editor/view/render.h"
#include "richtext/rich_text_element.h"
#include "editor/view/scrollbar.h"
#include "input_handler.h"
#include "list.h"
#include "text/text_element.h"
#include "text/text_system.h"
#include "themes/colors.h"
#include "themes/editor_theme.h"
#include "themes/theme.h"
#include "ui/toast.h"

namespace editor::render {

// Frames in a row that may still find the page moving before settling gives up.
inline constexpr uint32_t MAX_UNSETTLED = 8;

PageLayout page_layout(float W, std::optional<float> P, bool has_outline, bool outline_open) {
  PageLayout L;
  if (!has_outline)
    L.outline = OutlineMode::None;
  else if (!outline_open)
    L.outline = OutlineMode::Collapsed;
  else if (W < 796)
    L.outline = OutlineMode::Floating;
  else
    L.outline = OutlineMode::Docked;
  if (L.outline != OutlineMode::Docked) {
    float m = P ? std::max((W - *P) / 2, 66.f) : 66.f;
    L.left = L.right = m;
  } else {
    if (!P) {
      L.left = 302.5f;
      L.right = 66;
    } else if (W - 66 < 822.5f) {
      L.left = W - 586;
      L.right = 66;
    } else {
      float c = std::min(W - 302.5f, *P);
      float h = (W - c) / 2;
      if (h >= 302.5f) {
        L.left = L.right = h;
      } else {
        L.right = std::max((W - c - 236.5f) / 2, 66.f);
        L.left = 236.5f + L.right;
      }
    }
    L.outline_width = L.left - 66;
  }
  L.width = W - L.left - L.right;
  return L;
}

std::optional<float> page_width_of(store::PageWidth mode) {
  switch (mode) {
    case store::PageWidth::Standard: return editor_theme::style()->num("page.width");
    case store::PageWidth::Wide: return 1020.f;
    case store::PageWidth::Full: return std::nullopt;
  }
  return std::nullopt;
}

namespace {

// Whole seconds since `at`.
int64_t whole_seconds(gui::Instant now, gui::Instant at) {
  return std::chrono::duration_cast<std::chrono::seconds>(now - at).count();
}

// The words of the selection; none for a collapsed caret.
std::optional<uint64_t> selection_words(const view::Editor& e) {
  const core::Core& c = e.engine();
  if (c.selection().block_sel) {
    auto index = core::block_index(c.document().blocks);
    uint64_t n = 0;
    for (BlockId id : c.block_sel_ids()) {
      auto it = index.find(id);
      if (it != index.end()) n += counts::blocks_word_count({*it->second});
    }
    return n;
  }
  if (c.selection().anchor == c.selection().head) return std::nullopt;
  return counts::word_count(c.selected_text());
}

// The count of a selection in the bottom right corner, 34 px from the edge. Where the margin
// right of the text column is too narrow for that (the English count is wider), it moves
// towards the edge, to 8 px from it, rather than lie over the text.
gui::AnyElement word_chip(uint64_t words, float margin, gui::App& app) {
  std::string label = settings::counted(words, "{} 字");
  gui::TextStyle style;
  style.font_family = ".SystemUIFont";
  style.font_size = 12;
  const float text_w = gui::text_system(app).shape_line(label, 12, gui::runs_for_style(style, label.size(), {})).layout.width;
  const float chip_w = text_w + 2 * 9 + 2;
  const float right = std::clamp(margin - chip_w - 4, 8.f, 34.f);
  const bool dark = theme::dark();
  return gui::AnyElement(gui::div()
                             .id("word-chip")
                             .absolute()
                             .right(gui::px(right))
                             .bottom(gui::px(10))
                             .h(gui::px(24))
                             .flex()
                             .items_center()
                             .px_(9)
                             .rounded(8)
                             .border(1)
                             .border_color(text::Tokens::button_border())
                             .bg(dark ? colors::surface_dark() : editor_theme::Theme::bg_body())
                             .shadow({gui::BoxShadow{colors::shade_drop().alpha(dark ? 0.15f : 0.05f), {0, 1}, 1.5f, 0}})
                             .font_family(".SystemUIFont")
                             .text_size(12)
                             .line_height(22)
                             .whitespace_nowrap()
                             .text_color(text::Tokens::text_caption())
                             .child(gui::AnyElement(std::move(label))));
}

// The left button released over the editor: each gesture in progress ends, in this order
// (inline chips end here too once their feature keeps the press's release).
void release(view::Editor& e, const gui::MouseUpEvent& ev, gui::Window& window, view::Editor::Cx& cx) {
  image::end_resize(e, cx);
  image::end_crop_drag(e, cx);
  grid::end_col_drag(e, window, cx);
  table::end_table_drag(e, window, cx);
  e.end_block_drag(ev.position, window, cx);
  e.gap_release(window, cx, ev.position);
  e.end_drag(ev.position, cx);
  reminder::chip_release(e, ev.position, cx);
  button::button_release(e, ev.position, window, cx);
}

// The dragged blocks the engine still knows, drawn again for the ghost at their nesting depth
// into private geometry maps, so the page's recorded geometry stays the drop search's.
std::vector<gui::AnyElement> ghost_blocks(view::Editor& e, gui::Window& window, view::Editor::Cx& cx) {
  std::vector<gui::AnyElement> out;
  const drag::BlockDrag& d = *drag::ui(e);
  const float width = std::max(d.size.w * drag::ghost_scale(d.size.w, d.size.h) - 4, 0.f);
  Rows r{{e,
           cx,
           window,
           e.geometry().frame.units,
           e.geometry().frame.eq_numbers,
           std::make_shared<const std::unordered_set<BlockId>>(),
           std::make_shared<text::LayoutMap>(),
           std::make_shared<view::BoundsMap>(),
           {},
           std::nullopt,
           false}};
  r.ghost = true;
  float prev_after = 0;
  bool first = true;
  for (BlockId id : d.ids) {
    auto path = e.engine().path(id);
    if (!path) continue;
    auto at = core::siblings_at(e.engine().document().blocks, *path);
    if (!at || at->second >= at->first->size()) continue;
    const Block& b = (*at->first)[at->second];
    uint32_t depth = 0;
    for (size_t i = path->size(); i-- > 1 && (*path)[i].is_child();) ++depth;
    Place place;
    place.depth = depth;
    place.width = width;
    place.top_level = depth == 0;
    auto [before, after] = margins(b, place);
    const float gap = first ? 0.f : std::max(before, prev_after);
    first = false;
    prev_after = after;
    out.push_back(gui::AnyElement(gui::div().w_full().mt(gap).child(r.block(b, *at->first, at->second, place))));
  }
  return out;
}

// What the paint canvas takes along from the build of the frame.
struct Capture {
  gui::WeakEntity<view::Editor> editor;
  gui::FocusHandle focus;
  gui::Point build_origin;
  gui::Size build_viewport;
  bool read_only = false;
  std::shared_ptr<const overlays::ProbeLog> probes;
  DragState drags;
};

void paint_canvas(const Capture& cap, gui::Bounds bounds, gui::Window& window, gui::App& app) {
  // Only while the page itself has the focus: the window keeps one handler, and a field drawn
  // over the page (the find bar) registers its own earlier in the frame.
  if (!cap.read_only && cap.focus.is_focused(window))
    window.handle_input(cap.focus, gui::entity_input_handler(cap.editor), bounds);
  install_drag_listeners(cap.drags, cap.editor, window);
  cap.editor.update(app, [&](view::Editor& e, view::Editor::Cx& cx) {
    // Settle check: anything that moved since the overlays were built asks for one more frame.
    bool moved = *e.geometry().origin != cap.build_origin || bounds.size != cap.build_viewport ||
                 code_rows(*e.geometry().layouts) != e.geometry().page.code_rows;
    for (const auto& [p, answer] : *cap.probes)
      if (!moved && overlays::answer_moved(answer, overlays::probe(e, p))) moved = true;
    PageState& page = e.page_writer().page;
    if (!moved) {
      page.unsettled = 0;
    } else if (page.unsettled < MAX_UNSETTLED) {
      ++page.unsettled;
      gui::WeakEntity<view::Editor> weak = cx.weak();
      window.on_next_frame([weak](gui::Window&, gui::App& a) {
        // The callback's frame draws the editor again.
        weak.update(a, [](view::Editor& ed, view::Editor::Cx&) { ed.page_writer().page.settling = true; });
      });
    } else if (page.unsettled == MAX_UNSETTLED) {
      ++page.unsettled;
      logging::warn("velto_md::editor",
                    "page still moving after " + std::to_string(MAX_UNSETTLED) + " frames: origin (" +
                        std::to_string(e.geometry().origin->x) + ", " + std::to_string(e.geometry().origin->y) + "), size " +
                        std::to_string(bounds.size.w) + "x" + std::to_string(bounds.size.h) + ", " +
                        std::to_string(overlays::ui(e).probes.size()) + " probes");
    }
    apply_reveal(e, window);
    e.apply_page_move(window, cx);
    if (catalogue::update_active(e)) window.request_animation_frame();
  });
}

}  // namespace

}  // namespace editor::render

namespace editor::render {

gui::AnyElement render_editor(view::Editor& e, gui::Window& window, view::EditorCx& cx) {
  using view::Editor;
  using Cx = view::EditorCx;
  PageState& page = e.page_writer().page;
  const gui::Instant now = cx.app().now();
  // A frame not asked for by settling starts a new count.
  if (!page.settling) page.unsettled = 0;
  page.settling = false;

  // Upkeep of timed states and of the caption fields.
  if (e.toast() && whole_seconds(now, e.toast()->shown_at) >= 3) e.hide_toast();
  e.caption_focus_frame(window, cx);

  // Overlays are built from the last frame's geometry; their probes are checked at paint.
  overlays::ui(e).probes.clear();
  image::page_frame(e, window, cx);
  file::page_frame(e, window, cx);

  // The word count of a selection; the same selection of the same document counts once.
  std::optional<uint64_t> words;
  {
    const core::Core& c = e.engine();
    ChipKey key{c.version(), c.selection().anchor, c.selection().head, c.selection().block_sel};
    if (page.chip_key != key) {
      page.chip_key = key;
      page.chip_words = selection_words(e);
    }
    words = page.chip_words;
  }

  // A change asks for the caret to be revealed after this frame's paint.
  if (e.page_writer().reveal_pending) {
    e.page_writer().reveal_pending = false;
    if (!e.geometry().reveal) e.page_writer().reveal = Reveal{};
  }

  // Geometry of the previous frame.
  std::optional<gui::Bounds> viewport = e.geometry().list.viewport_bounds();
  page.hover_clipped = false;
  if (e.interaction().hovered && viewport) {
    auto it = e.geometry().block_bounds->find(*e.interaction().hovered);
    if (it != e.geometry().block_bounds->end()) {
      float top = it->second.top();
      page.hover_clipped = top < viewport->top() || top + 26 > viewport->bottom();
    }
  }
  page.code_rows = code_rows(*e.geometry().layouts);

  // Outline entries and the page geometry.
  if (page.outline_version != e.engine().version()) {
    // Edits that touched no heading keep the count; the row resync carries the entries.
    const bool kept = page.rows_base && page.outline_version == page.rows_base->version &&
                      catalogue::ui(e).version == page.rows_base->version && plain_reach(e);
    if (!kept) page.outline_entries = catalogue::refresh(e).size();
    page.outline_version = e.engine().version();
  }
  gui::Size vp = viewport ? viewport->size : gui::Size{0, 0};
  {
    gui::App& app = cx.app();
    if (!app.has_global<PageViewports>()) app.set_global(PageViewports{});
    // Written in place: nothing observes it.
    auto& sizes = app.global<PageViewports>().sizes;
    if (vp.w > 0) {
      sizes[window.id()] = vp;
    } else if (auto it = sizes.find(window.id()); it != sizes.end()) {
      vp = it->second;
    }
  }
  e.page_writer().page_layout =
      render::page_layout(vp.w, page_width_of(e.settings().page_width), page.outline_entries > 0, e.settings().outline_shown);

  // A row or column move's auto-scroll; the block drag (activation, drop target,
  // auto-scroll) and the drop flash's end.
  table::table_drag_scroll(e, window, now);
  e.block_drag_frame(window, cx);

  // The mention list is placed from the last frame's text geometry.
  std::optional<gui::AnyElement> mention_el = links::mention_box(e, window, cx);

  // The floating panels, from the last frame's geometry; their probes are checked at paint.
  std::vector<gui::AnyElement> floating = overlays::render_overlays(e, window, cx);
  auto logged = std::make_shared<const overlays::ProbeLog>(std::move(overlays::ui(e).probes));
  overlays::ui(e).probes.clear();

  // A row or column move finds its drop boundary again from the last frame's bars.
  table::update_table_drop(e);

  // The hovered link's rectangles, where the pointer shows the pointing hand.
  std::vector<gui::Bounds> link_rects;
  if (const auto& h = link::ui(e).hovered)
    if (auto it = e.geometry().layouts->find(h->block); it != e.geometry().layouts->end()) link_rects = it->second.rects_for(h->start, h->end);

  // This frame's layout refills the geometry maps; a row kept out of view takes its part of
  // the last frame's, and the layouts no row took are dropped.
  KeptRows& kept = page.kept;
  kept.layouts.clear();
  std::swap(kept.layouts, *e.geometry().layouts);
  kept.bounds.clear();
  std::swap(kept.bounds, *e.geometry().block_bounds);
  std::swap(kept.tops, kept.next_tops);
  kept.next_tops.clear();
  kept.shown.clear();
  page.rows_built = 0;
  // The caret's blocks are always drawn again: their last layouts (a long paragraph's may be
  // large) are dropped now, not held through the new layout.
  for (const core::Pos& at : {e.engine().selection().anchor, e.engine().selection().head})
    if (at.block)
      kept.layouts.erase(*at.block);
  table::ui(e).slots->clear();
  table::ui(e).pinned_headers->clear();
  grid::tick_grid_animations(e, window, now);

  // Rows and frame data.
  const bool has_focus = e.focused(window);
  resync_rows(e, window);
  refresh_frame_data(e, has_focus);
  // The rest of a long document's rows, a slice a turn: input and frames come in between.
  if (e.geometry().page.tail && !e.geometry().page.tail_queued) {
    e.page_writer().page.tail_queued = true;
    cx.app().post([weak = cx.weak()](gui::App& app) {
      weak.update(app, [](view::Editor& ed, view::Editor::Cx& c) {
        extend_rows(ed);
        c.notify();
      });
    });
  }
  // Rows out of view keep their last drawing only while nothing that shapes every row moved:
  // no row walk, the same viewport and margins, no fold turning, flash or drag.
  {
    const PageLayout& L = e.geometry().page_layout;
    kept.allowed = !kept.rebuilt && kept.viewport == vp && kept.left == L.left && kept.width == L.width &&
                   !e.geometry().fold_anim && !e.geometry().drop_flash && !(drag::ui(e) && drag::ui(e)->moving);
    kept.viewport = vp;
    kept.left = L.left;
    kept.width = L.width;
  }

  // The element tree.
  gui::WeakEntity<Editor> weak = cx.weak();
  gui::AnyElement rows = gui::AnyElement(
      gui::list(e.page_writer().list,
                [weak](size_t ix, gui::Window& w, gui::App& app) {
                  gui::AnyElement out;
                  weak.update(app, [&](Editor& ed, Cx& c) { out = render_item(ed, ix, w, c); });
                  return out;
                })
          .keep_rows(
              [weak](size_t ix, gui::Window&, gui::App& app) {
                bool keep = false;
                weak.update(app, [&](Editor& ed, Cx&) { keep = keeps_row(ed, ix); });
                return keep;
              },
              [weak](size_t ix, gui::Bounds row, bool kept, gui::Window&, gui::App& app) {
                weak.update(app, [&](Editor& ed, Cx&) { row_placed(ed, ix, row, kept); });
              })
          .size_full());
  gui::Div page_el =
      gui::div()
          .id("editor-page")
          .size_full()
          .cursor(gui::CursorStyle::IBeam)
          .on_mouse_down(gui::MouseButton::Left,
                         [weak](const gui::MouseDownEvent& ev, gui::Window& w, gui::App& app) {
                           weak.update(app, [&](Editor& e, Cx& c) { e.on_mouse_down(ev, w, c); });
                         })
          // Moves reach the editor only over the page: leaving it leaves every link, chip and
          // block handle.
          .on_hover([weak](bool over, gui::Window&, gui::App& app) {
            if (over) return;
            weak.update(app, [&](Editor& e, Cx& c) {
              link::link_hover(e, std::nullopt, c);
              button::button_hover(e, std::nullopt, c);
              view::leave_blocks(e, c);
            });
          })
          .child(std::move(rows));
  page_el = file::accept_drops(std::move(page_el), cx);

  gui::Div root = gui::div()
                      .key_context(std::string(e.reading() ? keymap::CONTEXT_RO : keymap::CONTEXT))
                      .track_focus(e.focus_handle())
                      .size_full()
                      .relative()
                      .font_family(".SystemUIFont")
                      .text_color(editor_theme::Theme::text())
                      .on_mouse_move([weak](const gui::MouseMoveEvent& ev, gui::Window& w, gui::App& app) {
                        weak.update(app, [&](Editor& e, Cx& c) { e.on_hover_move(ev, w, c); });
                      })
                      .on_mouse_up(gui::MouseButton::Left,
                                   [weak](const gui::MouseUpEvent& ev, gui::Window& w, gui::App& app) {
                                     weak.update(app, [&](Editor& e, Cx& c) { release(e, ev, w, c); });
                                   })
                      .child(gui::AnyElement(std::move(page_el)))
                      .child(gui::AnyElement(scrollbar::page_scrollbar(e)));
  root = keymap::listen(std::move(root), weak);
  if (e.reading()) {
    gui::FocusHandle fh = e.focus_handle();
    root = std::move(root).on_key_down([weak, fh](const gui::KeyDownEvent& e, gui::Window& w, gui::App& app) {
      if (!fh.is_focused(w)) return;
      weak.update(app, [&](Editor& ed, Cx& c) { reading::read_only_key(ed, e, w, c); });
    });
  }

  if (auto panel = catalogue::outline_panel(e, window, cx)) root = std::move(root).child(std::move(*panel));
  if (auto bar = find::find_box(e, window, cx)) root = std::move(root).child(std::move(*bar));
  if (mention_el) root = std::move(root).child(std::move(*mention_el));

  // The drag layer, drawn above the page and its panels, over the editor's own area.
  if (drag::ui(e) && drag::ui(e)->moving) {
    if (auto layer = e.block_drag_overlay(ghost_blocks(e, window, cx))) {
      gui::Div area = gui::div().relative().w(gui::px(vp.w)).h(gui::px(vp.h)).child(
          gui::AnyElement(std::move(*layer).cursor(gui::CursorStyle::ClosedHand)));
      root = std::move(root).child(gui::AnyElement(
          gui::div().absolute().top(gui::px(0)).left(gui::px(0)).child(
              gui::AnyElement(gui::deferred(gui::AnyElement(std::move(area))).priority(4)))));
    }
  }

  if (words) root = std::move(root).child(word_chip(*words, e.geometry().page_layout.right, cx.app()));

  if (const auto& toast = e.toast()) {
    if (auto el = ui::toast_el(toast->kind, toast->message, toast->shown_at, window))
      root = std::move(root).child(std::move(*el));
  }

  for (gui::AnyElement& f : floating) root = std::move(root).child(std::move(f));
  if (auto layer = drag_overlay(e)) root = std::move(root).child(std::move(*layer));

  for (gui::AnyElement& layer : image::page_layers(e, window, cx)) root = std::move(root).child(std::move(layer));
  for (gui::AnyElement& layer : file::file_layers(e, window, cx)) root = std::move(root).child(std::move(layer));
  if (auto layer = cover::drag_layer(e, cx)) root = std::move(root).child(std::move(*layer));

  Capture cap{weak, e.focus_handle(), *e.geometry().origin, vp, e.reading(), logged, sample_drags(e)};
  std::shared_ptr<gui::Point> origin_cell = e.geometry().origin;
  root = std::move(root).child(gui::AnyElement(
      gui::canvas(
          [origin_cell, link_rects = std::move(link_rects)](gui::Bounds b, gui::Window& w, gui::App&) {
            *origin_cell = b.origin;
            for (const gui::Bounds& r : link_rects)
              w.insert_hitbox(r, gui::HitboxBehavior::Normal, std::nullopt, false, gui::CursorStyle::PointingHand);
          },
                  [cap](gui::Bounds b, gui::Window& w, gui::App& app) { paint_canvas(cap, b, w, app); })
          .absolute()
          .top(gui::px(0))
          .left(gui::px(0))
          .size_full()));
  return gui::AnyElement(std::move(root));
}

}  // namespace editor::render
