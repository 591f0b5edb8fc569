#pragma once
// Stand-in for the editor's rich-text element, with the interface the text field relies on:
// a key and a shared map of layouts, plain text with a spec, selection, caret, composition
// underline, placeholder and alignment; each frame it records the text's layout under its key.
// Only plain text (one run, no marks or inline objects). Replaced by the rich-text element of
// the editor once that exists.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "color.h"
#include "element.h"
#include "geometry.h"
#include "style.h"
#include "text/text_system.h"

namespace input::stub {

struct TextSpec {
  gui::Hsla color = gui::black();
  float size = 13, line_height = 20;
  bool wrap = false;
  bool code = false;       // the document theme's code font
  bool page_font = false;  // the document theme's page font when no family is given
};

// One visual row.
struct Row {
  size_t start = 0, end = 0;  // bytes of the element's text
  size_t line = 0;            // hard line
  float y = 0, height = 0, shift = 0;
  float x0 = 0;  // x of the row's first glyph in its hard line
  float dx = 0;  // alignment offset
};

struct TextLayout {
  std::vector<std::pair<size_t, gui::WrappedLine>> lines;  // (start byte, line)
  std::vector<Row> rows;
  gui::Bounds bounds;
  float line_height = 0;

  // Top of the caret at a byte offset, in window coordinates.
  gui::Point position_for(size_t index) const;
  // The byte offset in a row nearest to a window x.
  size_t index_in_row(size_t row, float x) const;
};

using Layouts = std::shared_ptr<std::unordered_map<uint64_t, TextLayout>>;

class RichTextElement final : public gui::Element {
 public:
  RichTextElement(uint64_t key, Layouts layouts, std::string text, TextSpec spec);
  RichTextElement&& selection(std::optional<std::pair<size_t, size_t>> s) &&;
  RichTextElement&& caret(size_t offset, bool shown) &&;
  RichTextElement&& marked(std::optional<std::pair<size_t, size_t>> m) &&;
  RichTextElement&& placeholder(std::string text, gui::Hsla colour) &&;
  RichTextElement&& align(gui::TextAlign a) &&;

  gui::LayoutId request_layout(gui::Window& w, gui::App& app) override;
  void prepaint(gui::Bounds bounds, gui::Window& w, gui::App& app) override;
  void paint(gui::Bounds bounds, gui::Window& w, gui::App& app) override;
  std::string visible_text() const override { return text_.empty() ? placeholder_ : text_; }

 private:
  struct Measured;
  uint64_t key_;
  Layouts layouts_;
  std::string text_;
  TextSpec spec_;
  std::optional<std::pair<size_t, size_t>> selection_, marked_;
  size_t caret_ = 0;
  bool caret_shown_ = false;
  std::string placeholder_;
  gui::Hsla placeholder_color_ = gui::black();
  gui::TextAlign align_ = gui::TextAlign::Left;
  std::shared_ptr<Measured> measured_;
};

}  // namespace input::stub
