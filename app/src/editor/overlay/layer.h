#pragma once
// The floating layer as the page and the editor reach it: every panel of a frame, the probes
// that anchor the panels to the last frame's geometry, and the popover text fields.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "editor/view/editor.h"
#include "editor/view/probe.h"

namespace input {
enum class TextFieldEvent : uint8_t;
}

namespace editor::overlays {

// The popover text fields, in the order they are created; each lives in the state of the
// feature it belongs to.
enum class PopoverField : uint8_t { Link, LinkText, Lang, Emoji, Find, Replace, Number, Equation };

// The layer's part in the editor: it makes the popover fields when the editor is built and
// answers the probes of the features below it.
view::Feature& feature();

// Every floating panel of this frame, already placed; empties the probe log first.
std::vector<gui::AnyElement> render_overlays(view::Editor& e, gui::Window& window, view::EditorCx& cx);

// The rectangle a probe names in the last frame's geometry; `probed` also logs it.
std::optional<gui::Bounds> probe(const view::Editor& e, const Probe& p);
std::optional<gui::Bounds> probed(view::Editor& e, const Probe& p);
// The caret point (top of its line) and the line height at a text position, logged.
std::optional<std::pair<gui::Point, float>> point_of(view::Editor& e, model::BlockId block, size_t offset);
// The block's hover handle in window coordinates (28 px compact, 42 px full), logged.
std::optional<gui::Bounds> handle_rect(view::Editor& e, model::BlockId block, bool compact);

// Creates the popover fields and their subscriptions (the editor's construction).
void create_fields(view::Editor& e, gui::Window& window, view::EditorCx& cx);
void on_field_event(view::Editor& e, PopoverField which, input::TextFieldEvent event, gui::Window& window,
                    view::EditorCx& cx);
void on_link_field(view::Editor& e, input::TextFieldEvent event, bool is_text_field, gui::Window& window,
                   view::EditorCx& cx);

}  // namespace editor::overlays
