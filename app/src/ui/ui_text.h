#pragma once
// Interface text outside the document: UiText (one line, optionally cut with the inherited
// truncation string, optionally colouring one byte range) and UiPara (a wrapping paragraph).
// Both give the Chinese and full-width punctuation marks a font of their own.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "element.h"
#include "text/text_element.h"
#include "text/text_system.h"

namespace ui {

using Range = std::pair<size_t, size_t>;  // [start, end) in bytes

// The family that punctuation runs get.
inline constexpr std::string_view PUNCT_FAMILY = "PingFang SC";

// Ideographic and full-width punctuation marks, which get runs of their own.
bool is_punct(char32_t c);

// Runs that cover `text` exactly, in the style's attributes: every punctuation mark is a run
// of its own in PUNCT_FAMILY; runs inside one of `ranges` take `colour`.
std::vector<gui::TextRun> ui_runs(std::string_view text, const gui::TextStyle& style, std::span<const Range> ranges,
                                  gui::Hsla colour);

// What a UiText keeps from layout to paint within one frame.
struct UiTextLayout {
  std::vector<gui::TextRun> runs;
  std::string text;
  std::optional<std::string> truncation;
  float font_size = 0, line_height = 0;
  gui::LayoutId node = 0;
  std::shared_ptr<std::optional<gui::ShapedLine>> line;  // shaped once, then reused
  gui::TextSystem* ts = nullptr;
};

class UiText final : public gui::Element {
 public:
  explicit UiText(std::string text) : text_(std::move(text)) {}
  UiText(std::string text, Range highlight, gui::Hsla colour)
      : text_(std::move(text)), highlight_(std::pair{highlight, colour}) {}

  gui::LayoutId request_layout(gui::Window& w, gui::App& app) override;
  void prepaint(gui::Bounds bounds, gui::Window& w, gui::App& app) override;
  void paint(gui::Bounds bounds, gui::Window& w, gui::App& app) override;
  // The text as drawn (with the truncation string when cut).
  std::string visible_text() const override { return shown_ ? shown_->text : text_; }

 private:
  std::string text_;
  std::optional<std::pair<Range, gui::Hsla>> highlight_;
  std::shared_ptr<UiTextLayout> layout_;
  std::optional<gui::ShapedLine> shown_;
};

class UiPara final : public gui::Element {
 public:
  explicit UiPara(std::string text) : text_(std::move(text)) {}
  gui::LayoutId request_layout(gui::Window& w, gui::App& app) override;
  void prepaint(gui::Bounds bounds, gui::Window& w, gui::App& app) override;
  void paint(gui::Bounds bounds, gui::Window& w, gui::App& app) override;
  std::string visible_text() const override { return text_; }

 private:
  std::string text_;
  std::optional<gui::StyledText> inner_;
};

}  // namespace ui
