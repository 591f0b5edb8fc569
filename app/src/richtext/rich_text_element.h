#pragma once
// The element that lays out, hit-tests and paints one block's rich text with its inline
// objects (also the document title and the text field's content). Built fresh every frame.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "element.h"
#include "model/model.h"
#include "richtext/inline_objects.h"
#include "richtext/runs.h"
#include "richtext/text_layout.h"
#include "richtext/text_style.h"

namespace editor::text {

struct FindHit {
  ByteRange range;
  bool current = false;
};


// The inline object on which the left button went down in a window: (element id, object key).
std::optional<std::pair<model::BlockId, size_t>> equation_pressed(gui::App& app, uint64_t window);

class RichTextElement final : public gui::Element {
 public:
  model::RichText text;
  model::BlockId id = 0;
  TextSpec spec;
  SharedLayouts layouts = std::make_shared<LayoutMap>();
  std::shared_ptr<const std::string> placeholder;
  std::optional<gui::Hsla> placeholder_color;
  std::optional<ByteRange> selection;
  bool caret_collapsed = false;
  size_t caret = 0;
  bool caret_shown = false;
  std::optional<ByteRange> marked;
  std::vector<FindHit> find_hits;
  std::optional<std::pair<size_t, model::InlineButton>> button_preview;
  Highlighter highlighter;
  // Formulas, file icons and button colours, handed by the owner; none: the thread's.
  std::shared_ptr<const ObjectServices> services;
  uint32_t first_equation = 0;
  uint8_t align = 0;  // 0 start, 1 centre, 2 end
  // Unwrapped text as wide as its longest line, at least as wide as its container (which
  // then scrolls it sideways).
  bool grow = false;

  RichTextElement() = default;
  RichTextElement(model::RichText t, model::BlockId block, TextSpec s, SharedLayouts map)
      : text(std::move(t)), id(block), spec(std::move(s)), layouts(std::move(map)) {}
  RichTextElement(RichTextElement&&) = default;
  RichTextElement& operator=(RichTextElement&&) = default;

  gui::LayoutId request_layout(gui::Window& window, gui::App& app) override;
  void prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;
  void paint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;
  std::string visible_text() const override;

  // A file or document-link label at (reference x + label x, rect y), clipped to `mask`.
  static void paint_file(const gui::ShapedLine& label, gui::Point at, float line_height, gui::Bounds mask,
                         gui::Window& window);
  // A button label at (rect x + inset, rect y), the chip height as line height, clipped to `mask`.
  static void paint_button(const gui::ShapedLine& label, gui::Point at, float chip_height, gui::Bounds mask,
                           gui::Window& window);

  // The placed objects of this frame (after prepaint).
  const std::vector<PlacedEq>& placed() const { return placed_; }

 private:
  void listen_equations(gui::Window& window, gui::App& app);
  struct State;
  std::shared_ptr<State> state_;
  std::vector<PlacedEq> placed_;
};

}  // namespace editor::text
