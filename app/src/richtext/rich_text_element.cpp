#include "richtext/rich_text_element.h"

#include <unordered_map>

#include "window.h"

namespace editor::text {

namespace {

// Each window's press (an App global), so a press in one window never shows in another.
struct EquationPresses {
  std::unordered_map<uint64_t, std::pair<model::BlockId, size_t>> by_window;
};

std::unordered_map<uint64_t, std::pair<model::BlockId, size_t>>& presses(gui::App& app) {
  if (!app.has_global<EquationPresses>()) app.set_global(EquationPresses{});
  return app.global<EquationPresses>().by_window;
}

}  // namespace

std::optional<std::pair<model::BlockId, size_t>> equation_pressed(gui::App& app, uint64_t window) {
  if (!app.has_global<EquationPresses>()) return std::nullopt;
  const auto& by_window = app.global<EquationPresses>().by_window;
  auto it = by_window.find(window);
  if (it == by_window.end()) return std::nullopt;
  return it->second;
}

// What the measuring function keeps between its calls within one layout pass.
struct RichTextElement::State {
  gui::TextSystem* ts = nullptr;
  MeasureInput input;
  std::optional<Prepared> cell;
  // The measurement before `cell` at another wrap width: the layout engine may ask by turns for
  // the unwrapped and the wrapped size (a table cell's content contribution, then its rows).
  std::optional<Prepared> other;
  float width = 0;  // of `cell`
};

gui::LayoutId RichTextElement::request_layout(gui::Window& window, gui::App& app) {
  state_ = std::make_shared<State>();
  State& st = *state_;
  st.ts = &gui::text_system(app);
  st.ts->note_frame(window.id(), window.frame_count());
  ShapingArgs args;
  args.text = &text;
  args.spec = &spec;
  args.marked = marked;
  args.highlighter = highlighter ? &highlighter : nullptr;
  args.button_preview = button_preview;
  args.placeholder = placeholder.get();
  args.placeholder_color = placeholder_color;
  st.input.shaping = shaping_input(args);
  st.input.spec = spec;
  st.input.first_equation = first_equation;
  st.input.services = services;

  gui::Style style;
  if (grow && !spec.wrap) {
    // In a flex row: the longest line's width, never narrower than the row.
    style.layout.min_size.w = gui::pct(100);
    style.layout.flex_shrink = 0;
  } else {
    style.layout.size.w = gui::pct(100);
  }
  std::shared_ptr<State> keep = state_;
  return window.request_measured_layout(
      style, [keep](gui::SizeOf<std::optional<float>> known, gui::SizeOf<gui::AvailableSpace> available) {
        State& s = *keep;
        std::optional<float> wrap;
        if (s.input.spec.wrap) {
          if (known.w)
            wrap = *known.w;
          else if (available.w.is_definite())
            wrap = available.w.value;
        }
        // The layout engine may ask again within the pass: one shaping serves them all.
        auto fits = [&](const std::optional<Prepared>& c) {
          return c && ((!c->wrapped && !wrap) || (c->wrapped && wrap && *wrap == c->width));
        };
        if (!fits(s.cell)) {
          std::swap(s.cell, s.other);
          if (!fits(s.cell)) s.cell = measure(s.input, *s.ts, wrap, known.w);
          s.width = measured_width(*s.cell);
        }
        return gui::Size{known.w ? *known.w : s.width, s.cell->height};
      });
}

void RichTextElement::prepaint(gui::Bounds bounds, gui::Window& window, gui::App&) {
  placed_.clear();
  if (!state_ || !state_->cell) return;
  Prepared p = std::move(*state_->cell);
  state_->cell.reset();
  state_->other.reset();
  TextLayout layout = place(std::move(p), bounds, align, spec, &window, &placed_, text.empty());
  if (!layouts) layouts = std::make_shared<LayoutMap>();
  TextLayout& slot = (*layouts)[id];
  // The layout it replaces goes now, not with the element tree.
  slot = std::move(layout);
}

std::string RichTextElement::visible_text() const {
  if (text.empty() && placeholder) return *placeholder;
  return text.text;
}

void RichTextElement::listen_equations(gui::Window& window, gui::App& app) {
  struct Rec {
    gui::Hitbox hitbox;
    size_t key;
    bool hovered;
  };
  std::vector<Rec> recs;
  recs.reserve(placed_.size());
  for (const PlacedEq& p : placed_) recs.push_back(Rec{p.hitbox, p.geom->key, p.hitbox.is_hovered(window)});
  const model::BlockId block = id;
  if (!recs.empty()) {
    window.on_mouse_event<gui::MouseMoveEvent>(
        [recs](const gui::MouseMoveEvent&, gui::DispatchPhase phase, gui::Window& w, gui::App&) {
          if (phase != gui::DispatchPhase::Bubble) return;
          for (const Rec& r : recs)
            if (r.hitbox.is_hovered(w) != r.hovered) {
              w.refresh();
              return;
            }
        });
    window.on_mouse_event<gui::MouseDownEvent>(
        [recs, block](const gui::MouseDownEvent& e, gui::DispatchPhase phase, gui::Window& w, gui::App& a) {
          if (phase != gui::DispatchPhase::Capture || e.button != gui::MouseButton::Left) return;
          for (const Rec& r : recs)
            if (r.hitbox.is_hovered(w)) {
              presses(a)[w.id()] = std::pair{block, r.key};
              w.refresh();
              return;
            }
        });
  }
  // Any release in the window ends a press, also when the pressed object has gone away
  // since (deleted, or scrolled out of view).
  if (!recs.empty() || equation_pressed(app, window.id())) {
    window.on_mouse_event<gui::MouseUpEvent>(
        [](const gui::MouseUpEvent&, gui::DispatchPhase phase, gui::Window& w, gui::App& a) {
          if (phase != gui::DispatchPhase::Capture || presses(a).erase(w.id()) == 0) return;
          w.refresh();
        });
  }
}

void RichTextElement::paint_file(const gui::ShapedLine& label, gui::Point at, float line_height, gui::Bounds mask,
                                 gui::Window& window) {
  window.with_content_mask(gui::ContentMask{mask}, [&] { label.paint(at, line_height, window); });
}

void RichTextElement::paint_button(const gui::ShapedLine& label, gui::Point at, float chip_height, gui::Bounds mask,
                                   gui::Window& window) {
  window.with_content_mask(gui::ContentMask{mask}, [&] { label.paint(at, chip_height, window); });
}

}  // namespace editor::text
