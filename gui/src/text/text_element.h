#pragma once
// Text leaves for interface text: the inherited text style, explicit runs or highlights,
// soft wrap, no-wrap, truncation with a string, line clamp, alignment and letter spacing.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "element.h"
#include "text/text_system.h"

namespace gui {

// Fields that are set recolour or restyle a byte range of the inherited style.
struct HighlightStyle {
  std::optional<Hsla> color;
  std::optional<Hsla> background;
  std::optional<UnderlineStyle> underline;
  std::optional<StrikethroughStyle> strikethrough;
  std::optional<float> font_weight;
  std::optional<FontStyle> font_style;
};

using ByteRange = std::pair<size_t, size_t>;  // [start, end)

// One row of a laid-out text element: a byte range of one shaped line.
struct TextRow {
  size_t line = 0;  // index into TextLayout::lines
  size_t from = 0, to = 0;
  float start_x = 0;  // x of the row's first glyph in its line
  float width = 0;    // without hanging white space
};

struct TextLayout {
  std::vector<ShapedLine> lines;
  std::vector<TextRow> rows;
  float line_height = 0;
  float width() const;
  float height() const { return float(rows.size()) * line_height; }
  // The text each row shows (truncated rows end with the truncation string).
  std::vector<std::string> row_texts() const;
};

// Lays out text under the layer's rules for interface text (see text_element.cpp).
TextLayout layout_text(TextSystem& ts, const std::string& text, const std::vector<TextRun>& runs,
                       const TextStyle& style, std::optional<float> width);
// The runs a text leaf uses: one run of the style, split and restyled by the highlights.
std::vector<TextRun> runs_for_style(const TextStyle& style, size_t len,
                                    const std::vector<std::pair<ByteRange, HighlightStyle>>& highlights);

class StyledText final : public Element {
 public:
  explicit StyledText(std::string text);
  StyledText(StyledText&&) = default;
  StyledText& operator=(StyledText&&) = default;

  StyledText&& runs(std::vector<TextRun> runs) &&;
  StyledText&& highlights(std::vector<std::pair<ByteRange, HighlightStyle>> highlights) &&;

  LayoutId request_layout(Window& w, App& app) override;
  void prepaint(Bounds bounds, Window& w, App& app) override;
  void paint(Bounds bounds, Window& w, App& app) override;
  std::string visible_text() const override { return text_; }

  // The last layout, for tests.
  const TextLayout* layout() const;

 private:
  struct State;
  std::string text_;
  std::optional<std::vector<TextRun>> runs_;
  std::vector<std::pair<ByteRange, HighlightStyle>> highlights_;
  std::shared_ptr<State> state_;
};

StyledText styled_text(std::string s);

// Makes `text(s)` and string children real text leaves. Idempotent.
void install_text_elements();

}  // namespace gui
