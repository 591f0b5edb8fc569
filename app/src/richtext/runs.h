#pragma once
// From a block's rich text to the text system's styled runs: one run per stretch of equal
// style, Chinese punctuation and curly quotes in runs of their own, the colours of links,
// code, named colours and highlights, and the substitute glyphs of inline objects.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/rich_text.h"
#include "richtext/text_style.h"
#include "text/text_system.h"

namespace editor::text {

using ByteRange = std::pair<size_t, size_t>;  // [start, end)

// A recoloured stretch of text (syntax colouring of code blocks).
struct HighlightSpan {
  ByteRange range;
  gui::Hsla color;
  bool italic = false;
};
using Highlighter = std::function<std::optional<std::vector<HighlightSpan>>(const std::string&)>;

// The source of one inline object, keyed by the byte offset of its U+FFFC.
struct ObjSrc {
  struct Eq {
    std::string latex;
  };
  struct Button {
    std::string label, link, color;
    uint8_t action = 0;
    uint8_t preview = 0;  // 1: the button panel's live values
  };
  struct File {
    std::string src_key, src, name;
  };
  struct Reminder {
    int64_t time = 0, notify_time = 0;
    uint8_t notify = 0, all_day = 0;
  };
  struct Doc {
    std::string id;
  };
  using Kind = std::variant<Eq, Button, File, Reminder, Doc>;
  Kind kind;
  size_t key = 0;
};

// The text colour of a stretch with these marks.
gui::Hsla span_color(const TextSpec& spec, const model::Marks& marks);

// One pass over the runs of `text`. Offsets of `marked` and of the highlights are taken at
// character boundaries; runs that do not cover the text are completed with default marks.
gui::RunList build_runs(const model::RichText& text, const TextSpec& spec,
                        std::optional<ByteRange> marked = std::nullopt,
                        const std::vector<HighlightSpan>* highlights = nullptr);

// What gets shaped for an element: the text with objects replaced by U+2013 (same byte
// length), its runs (handed to the text system as they are), and the object sources in text
// order.
struct ShapingInput {
  std::string text;
  gui::RunList runs;
  std::vector<ObjSrc> objects;
};

struct ShapingArgs {
  const model::RichText* text = nullptr;
  const TextSpec* spec = nullptr;
  std::optional<ByteRange> marked;
  const Highlighter* highlighter = nullptr;
  std::optional<std::pair<size_t, model::InlineButton>> button_preview;
  const std::string* placeholder = nullptr;
  std::optional<gui::Hsla> placeholder_color;
};
ShapingInput shaping_input(const ShapingArgs& args);

// The characters that always form a run of their own.
bool isolated_punct(char32_t c);
bool curly_quote(char32_t c);

}  // namespace editor::text
