#pragma once
// The page's own scrollbar, drawn from the virtual list's estimated metrics: a thin thumb at
// the right edge that widens under the pointer, can be dragged, and keeps its size during a
// drag while the estimate changes. The track itself does not react.
#include <cstdint>
#include <memory>
#include <optional>

#include "div.h"
#include "geometry.h"
#include "list.h"
#include "editor/view/editor_fwd.h"

namespace editor::scrollbar {

enum class Mode : uint8_t { Idle, Dragging };

struct State {
  Mode mode = Mode::Idle;
  float grab = 0;            // pointer y minus the thumb's top at the press
  float frozen_content = 0;  // content height at the press
  float frozen_thumb = 0;    // thumb height at the press
  bool hovered = false;      // the thumb was under the pointer when last painted
};
using Shared = std::shared_ptr<State>;

// This editor's page scrollbar; the page's canvas shares it.
const Shared& state(const view::Editor& e);

inline constexpr float TRACK_WIDTH = 12, MIN_THUMB = 32, EDGE_GAP = 2, IDLE_WIDTH = 4, ACTIVE_WIDTH = 6;

struct Thumb {
  float top = 0, height = 0;
  float content = 0, viewport = 0;
  gui::Bounds hit;
};

// The thumb over a track of these bounds; none when there is nothing to scroll.
std::optional<Thumb> thumb_for(const gui::ScrollMetrics& m, gui::Bounds track, const State& s);
// The scroll offset a drag to this pointer y asks for; +infinity at the very end.
float drag_offset(float pointer_y, gui::Bounds track, const Thumb& thumb, const State& s);

// The scrollbar's element, placed over the page's right edge.
gui::Canvas page_scrollbar(gui::ListState list, Shared state);
gui::Canvas page_scrollbar(const view::Editor& e);

}  // namespace editor::scrollbar
