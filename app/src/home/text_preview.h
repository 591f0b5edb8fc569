#pragma once
// Miniature text holding inline formulas: the text is shaped with a placeholder at each
// formula, every placeholder widened to its formula's width, the line wrapped, rows with tall
// formulas grown, and the formulas painted over the placeholders.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "element.h"
#include "math/math.h"
#include "model/model.h"
#include "text/text_system.h"

namespace home::text_preview {

// One formula of the text.
struct Equation {
  size_t offset = 0;  // byte of its object character in the text
  float width = 0, ascent = 0, descent = 0;
  float inset = 0;  // where the drawing starts inside its box
  bool display = false;
  std::variant<std::shared_ptr<const editor::math::Math>, gui::ShapedLine> content;
};

struct Placed {
  std::shared_ptr<const Equation> eq;
  float x = 0;         // from the element's left edge
  float baseline = 0;  // from the element's top
};

struct Prepared {
  // One wrapped line per paragraph, with the top of each of its rows.
  std::vector<std::pair<gui::WrappedLine, std::vector<float>>> lines;
  std::vector<Placed> placed;
  float height = 0;
  float width = 0;
};

// The shaped line with every glyph moved right by extra[glyph's byte] (the last entry for bytes
// past the end); the line grows by the last entry.
gui::ShapedLine widen(const gui::ShapedLine& line, const std::vector<float>& extra);

// A formula laid out for a row `wrap` wide at 5.04 px, shrunk to fit; its grey label when it
// cannot be typeset.
std::shared_ptr<const Equation> equation(size_t offset, std::string_view source, gui::Hsla colour, uint32_t first_number,
                                         float wrap, gui::TextSystem& ts);

class PreviewText final : public gui::Element {
 public:
  std::string text;
  std::vector<model::Run> runs;
  std::vector<gui::TextRun> text_runs;  // one per model run, same lengths
  float font_size = 0;
  float line_height = 0;
  uint32_t first_number = 0;
  uint8_t align = 0;  // 0 left, 1 centre, 2 right

  gui::LayoutId request_layout(gui::Window& w, gui::App& app) override;
  void prepaint(gui::Bounds, gui::Window&, gui::App&) override {}
  void paint(gui::Bounds bounds, gui::Window& w, gui::App& app) override;
  std::string visible_text() const override { return text; }

  // The last measure, for tests.
  std::shared_ptr<const std::optional<Prepared>> prepared() const { return cell_; }

  // Puts placeholders in place of the formulas (the layout step does it first).
  void prepare();
  // Measures at a wrap width; fills the cell.
  gui::Size measure(float wrap, gui::TextSystem& ts);

 private:
  struct Formula {
    size_t offset;
    std::string source;
    std::optional<gui::Hsla> colour;
  };
  std::vector<Formula> formulas_;
  std::string shaped_text_;
  std::vector<gui::TextRun> shaped_runs_;
  std::shared_ptr<std::optional<Prepared>> cell_ = std::make_shared<std::optional<Prepared>>();
};

}  // namespace home::text_preview
