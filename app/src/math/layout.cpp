// The formula pipeline's entry: markup from the engine, read into a tree, laid out line by
// line into one Math, cached per thread.
#include <cmath>
#include <cstring>

#include "math/cache.h"
#include "math/engine.h"
#include "math/katex.h"
#include "math/text_service.h"

namespace editor::math {

namespace {

// Holds the inputs as plain values compared member by member, with the text copied so that an
// entry does not depend on the caller's string staying alive.
struct Key {
  std::string text;
  bool display;
  uint32_t size;    // the float's bits: 18.0 and 18.000001 differ, so do 0.0 and -0.0
  uint32_t colour;  // RGBA, 8 bits each
  uint32_t start;
  bool operator==(const Key&) const = default;
};

struct KeyHash {
  size_t operator()(const Key& k) const {
    size_t h = std::hash<std::string>()(k.text);
    // Shifting start by one leaves the lowest bit to display, so flipping display is not mistaken
    // for the next start. A collision costs only a comparison, as operator== decides.
    uint64_t rest = (uint64_t(k.size) << 32) ^ (uint64_t(k.colour) * 0x9E3779B97F4A7C15ULL) ^
                    (uint64_t(k.start) << 1) ^ uint64_t(k.display);
    return h ^ (std::hash<uint64_t>()(rest) + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2));
  }
};

// Failures are kept as null, so a broken formula is not rendered again every frame.
thread_local BoundedMap<Key, std::shared_ptr<const Math>, KeyHash> CACHE;

// Truncates instead of rounding: 0.5 gives 127.5 and so 127. The negated test also sends NaN to 0,
// which matters because converting NaN or an out-of-range float to an integer is undefined.
uint32_t channel(float v) {
  float p = v * 255;
  if (!(p > 0)) return 0;
  if (p >= 255) return 255;
  return static_cast<uint32_t>(p);
}

// Red ends up in the top byte and alpha in the lowest, so opaque red is 0xFF0000FF. Colours that
// truncate to the same four bytes share a cache entry.
uint32_t pack(gui::Hsla c) {
  gui::Rgba r = c.to_rgba();
  return channel(r.r) << 24 | channel(r.g) << 16 | channel(r.b) << 8 | channel(r.a);
}

// Null means the engine failed or its markup could not be read. Readable markup without the HTML
// root is no failure: it gives an empty Math one line high.
std::shared_ptr<const Math> typeset(std::string_view text, bool display, gui::Hsla colour, float size, uint32_t start,
                                    gui::TextSystem& text_system) {
  auto html = render_html(text, display);
  if (!html) return nullptr;
  auto root = read(*html);
  if (!root) return nullptr;
  // The least height and depth of a line. At size 20 they are 18.31 and 5.69, together 24, or 1.2
  // times the size.
  const float hs = 0.9155f * size, ds = 0.2845f * size;
  auto math = std::make_shared<Math>();
  const El* found = root->find();
  if (!found) {
    math->h = hs;
    math->d = ds;
    return math;
  }
  Sty sty;
  sty.family = family::MAIN;
  sty.color = colour;
  sty.size = size;
  Engine engine(text_system, start);
  // Starts with one line so that lines.back() is valid before any newline element has been met.
  std::vector<Bx> lines(1);
  for (const El* c : found->els()) {
    if (c->has_class("newline")) {
      lines.emplace_back();
    } else if (c->has_class("tag")) {
      // The tag's box stays out of lines, so its width affects neither W nor the centring of the
      // formula.
      Bx b = engine.el(*c, sty, found->classes, false);
      auto tag = std::make_shared<Math>();
      tag->items = std::move(b.items);
      tag->w = b.w;
      tag->h = b.h;
      tag->d = b.d;
      math->tag = std::move(tag);
    } else {
      lines.back().append(engine.el(*c, sty, found->classes, false));
    }
  }
  float W = 0;
  for (const Bx& l : lines) W = std::fmax(W, l.w);
  const float align = display ? 0.5f : 0.f;
  float y = 0, first_h = 0, last_d = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    Bx& l = lines[i];
    float h = std::fmax(l.h, hs), d = std::fmax(l.d, ds);
    if (i == 0) {
      first_h = h;
    } else {
      // Baselines are spaced by the depth of the line above plus the height of this one. Two low
      // lines at size 20 put the second baseline at 5.69 + 18.31 = 24, and the total depth becomes
      // 29.69.
      y += last_d + h;
    }
    last_d = d;
    float dx = (W - l.w) * align;
    for (Item& it : l.items) {
      it.move(dx, y);
      math->items.push_back(std::move(it));
    }
  }
  math->w = W;
  math->h = first_h;
  math->d = y + last_d;
  return math;
}

// Rich text typesets its formulas here unless its owner hands it other services. Set at load
// from this file, which every program typesetting formulas links.
[[maybe_unused]] const bool RICH_TEXT_TYPESETTER = (text::set_default_math(text_service), true);

}  // namespace

std::shared_ptr<const Math> layout(std::string_view text, bool display, gui::Hsla colour, float size, uint32_t start,
                                   gui::TextSystem& text_system) {
  uint32_t bits;
  std::memcpy(&bits, &size, sizeof bits);
  Key key{std::string(text), display, bits, pack(colour), start};
  // The outer pointer tells whether there is an entry, the inner one may be null: a remembered
  // failure returns here too.
  if (const auto* hit = CACHE.find(key)) return *hit;
  auto math = typeset(text, display, colour, size, start, text_system);
  CACHE.insert(std::move(key), math);
  return math;
}

bool is_block(std::string_view text) {
  if (text.find("\\tag") != std::string_view::npos) return true;
  static constexpr std::string_view NAMES[] = {"equation", "split", "align", "gather", "alignat", "CD"};
  for (size_t at = text.find("\\begin"); at != std::string_view::npos; at = text.find("\\begin", at + 1)) {
    // Skips the six characters of the command, then newlines only; a space before the brace makes
    // this occurrence fail.
    size_t i = at + 6;
    while (i < text.size() && text[i] == '\n') ++i;
    if (i >= text.size() || text[i] != '{') continue;
    std::string_view rest = text.substr(i + 1);
    // The brace must follow the name directly. "align" therefore does not match "alignat}", which
    // its own entry catches, and "equation*}" matches nothing.
    for (std::string_view n : NAMES)
      if (rest.starts_with(n) && rest.size() > n.size() && rest[n.size()] == '}') return true;
  }
  return false;
}

// The prefix gives inline formulas display-style sizes as well; display still decides the engine's
// mode.
std::optional<std::string> render_html(std::string_view text, bool display) {
  std::string src = "\\displaystyle ";
  src += trim_unicode(text);
  return katex::render(src, display, katex::Output::Html);
}

std::optional<std::string> mathml(std::string_view text) {
  std::string src = "\\displaystyle ";
  src += trim_unicode(text);
  return katex::render(src, is_block(text), katex::Output::MathMl);
}

void start_engine() { katex::start(); }

}  // namespace editor::math
