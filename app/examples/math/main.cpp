// math-example [--dark] [--png out.png] [--scale 1|2]
// Inline and display formulas (fraction, root, matrix, cases, stretchy arrow and brace,
// numbered align) and an invalid one, typeset and painted by the formula pipeline. Without
// --png the page opens in a real window; with it, the page renders headless to a PNG.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/assets.h"
#include "common/png.h"
#include "gui.h"
#include "math/math.h"
#include "qt/qt_platform.h"
#include "testing/test_platform.h"

namespace math_example {

namespace {

using namespace gui;
namespace math = editor::math;

// One set of colours for a whole paint; colours() fills the fields by position, so their order
// here must match the lists there.
struct Colours {
  Hsla page, ink, muted, error;
};

Colours colours(bool dark) {
  if (dark) return {rgb(0x191919), rgb(0xE6E6E6), rgb(0x8F959E), rgb(0xF76964)};
  return {rgb(0xFFFFFF), rgb(0x1F2329), rgb(0x8F959E), rgb(0xD83931)};
}

// Embedded assets and the generated formula images, as the program serves them.
class Assets final : public AssetSource {
 public:
  // Paths under SVG_PREFIX go to the formula engine and the rest to the embedded assets. The
  // prefix test comes first, so a generated image is not looked up among the embedded ones.
  std::optional<std::string> load(const std::string& path) override {
    if (path.starts_with(math::SVG_PREFIX)) return math::svg_asset(path);
    return assets::read(path);
  }
  std::vector<std::string> list(const std::string&) override { return {}; }
};

// One stretch of the inline line: plain words, or TeX source when formula is set.
struct Piece {
  std::string text;
  bool formula = false;
};

// The root view. It holds only the colour choice and draws everything by hand on one canvas, so no
// child elements take part in the layout.
struct Page {
  bool dark = false;

  AnyElement render(Window&, EntityCx<Page>&) {
    // The flag is copied so that the paint callback captures a plain bool and not a pointer to
    // this page.
    bool d = dark;
    return AnyElement(canvas([](Bounds, Window&, App&) {}, [d](Bounds b, Window& w, App& a) { paint(b, d, w, a); })
                          .size_full());
  }

  // Shapes one string as a single run, paints it with its baseline at the given height and returns
  // the advance width, which the inline line uses to place the next piece.
  static float text(TextSystem& ts, const std::string& s, float size, Hsla c, float x, float baseline, Window& w,
                    bool bold = false) {
    TextRun run;
    // The run length is in bytes, not characters, and has to cover the whole string.
    run.len = s.size();
    run.font.family = ".SystemUIFont";
    run.font.fallbacks = {"PingFang SC"};
    run.font.weight = bold ? 600 : 400;
    run.color = c;
    ShapedLine line = ts.shape_line(s, size, std::span<const TextRun>(&run, 1));
    float a = line.layout.ascent, dsc = line.layout.descent;
    // Painting starts from the top of the line, so the ascent is taken off the baseline. With
    // ascent 15, descent 4 and baseline 96, the line starts at 81 and is 19 high.
    line.paint(Point{x, baseline - a}, a + dsc, w);
    return line.width();
  }

  // Lays out and paints the page from top to bottom in one pass, with y as the running position.
  // Formulas are laid out again on each paint, and nothing is kept between paints.
  static void paint(Bounds b, bool dark, Window& w, App& app) {
    Colours c = colours(dark);
    TextSystem& ts = text_system(app);
    w.fill(b, c.page);
    // There is a margin of 40 on both sides: a window 760 wide leaves 680, from x 40 to x 720.
    const float left = 40, width = b.size.w - 80, size = 18;
    float y = 52;
    text(ts, dark ? "Formulas (dark)" : "Formulas (light)", 22, c.ink, left, y, w, true);
    y += 44;

    // Inline formulas sit on the line's baseline.
    std::vector<Piece> line = {{"A fraction "},          {"\\frac{a+b}{c}", true}, {" and a root "},
                               {"\\sqrt[3]{x^2+1}", true}, {" inline, then "},     {"e^{i\\pi}+1=0", true},
                               {"."}};
    // x moves on by the width of each piece, text or formula, so the pieces join without gaps
    // beyond the spaces in the strings.
    float x = left;
    for (const Piece& p : line) {
      if (!p.formula) {
        x += text(ts, p.text, 16, c.ink, x, y, w);
        continue;
      }
      // A piece that gives no layout is skipped and x stays where it is, so the following text
      // closes up.
      if (auto m = math::layout(p.text, math::is_block(p.text), c.ink, size, 0, ts)) {
        m->paint(w, app, x, y);
        x += m->w;
      }
    }
    y += 46;

    struct Row {
      const char* label;
      const char* tex;
    };
    const Row rows[] = {
        {"matrix", "A=\\begin{pmatrix}1 & 2 & 3\\\\ 4 & 5 & 6\\\\ 7 & 8 & 9\\end{pmatrix}"},
        {"cases", "|x|=\\begin{cases}x & \\text{if } x\\ge 0\\\\ -x & \\text{otherwise}\\end{cases}"},
        {"arrow", "A\\xrightarrow[\\text{below}]{f\\circ g}B\\xleftarrow{\\quad h\\quad}C"},
        {"brace", "\\overbrace{a+b+\\cdots+z}^{26}\\quad\\underbrace{1+2+\\cdots+n}_{n(n+1)/2}"},
        {"align", "\\begin{align}\\nabla\\cdot E&=\\frac{\\rho}{\\varepsilon_0}\\\\ \\nabla\\times B&=\\mu_0 J+\\mu_0"
                  "\\varepsilon_0\\frac{\\partial E}{\\partial t}\\end{align}"},
        {"sum", "\\sum_{k=1}^{n}k^2=\\frac{n(n+1)(2n+1)}{6}\\qquad\\int_0^\\infty e^{-x^2}dx=\\frac{\\sqrt\\pi}{2}"},
        {"invalid", "\\frac{1}"},
    };
    // How many equation numbers the rows above have used. It is handed to layout so that numbering
    // runs on from row to row.
    uint32_t start = 0;
    for (const Row& r : rows) {
      // A row without a layout takes the branch below, which shows an error and the TeX source in
      // place of the formula.
      auto m = math::layout(r.tex, true, c.ink, size, start, ts);
      float top = y;
      text(ts, r.label, 12, c.muted, left, top + 14, w);
      if (!m) {
        text(ts, "\xE6\x97\xA0\xE6\x95\x88\xE5\x85\xAC\xE5\xBC\x8F", 15, c.error, left + 80, top + 20, w);  // 无效公式
        text(ts, r.tex, 13, c.muted, left + 160, top + 20, w);
        // There is no height or depth to measure here, so the row takes a fixed 40.
        y += 40;
        continue;
      }
      // h is the part above the baseline and d the part below. With top 142, h 20 and d 10 the
      // baseline is 168 and the next row starts at 200.
      float baseline = top + m->h + 6;
      // Centred in the text width: a formula 200 wide starts at 40 + (680 - 200) / 2 = 280.
      m->paint(w, app, left + (width - m->w) / 2, baseline);
      // The equation number is a layout of its own. It shares the formula's baseline and ends at
      // the right margin.
      if (m->tag) m->tag->paint(w, app, left + width - m->tag->w, baseline);
      start += math::numbers_in(r.tex);
      y = baseline + m->d + 22;
    }
  }
};

}  // namespace

// Reads the options, then takes one of two paths with the same page and setup. Unknown arguments
// are passed over, and so is --png or --scale as the last argument, since neither has a value to
// read.
int run(int argc, char** argv) {
  bool dark = false;
  std::string png;
  float scale = 1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--dark") {
      dark = true;
    } else if (a == "--png" && i + 1 < argc) {
      png = argv[++i];
    } else if (a == "--scale" && i + 1 < argc) {
      scale = std::stof(argv[++i]);
    }
  }
  const Size size{760, 900};
  // Captures nothing, so it can be copied into the callback of the real application as well as
  // called directly. Fonts that fail to load are reported and the program goes on.
  auto setup = [](App& app) {
    math::start_engine();
    app.set_asset_source(std::make_shared<Assets>());
    if (auto r = text_system(app).add_fonts(math::load_fonts()); !r.ok()) std::fprintf(stderr, "%s\n", r.error().c_str());
  };
  if (!png.empty()) {
    // Declared before the test application and its window, so it is destroyed after them.
    QGuiApplication qt(examples::offscreen(argc), argv);
    gui::testing::TestApp t;
    setup(t.app());
    auto w = t.open_window<Page>(size, [dark](Window&, App& app) { return app.insert_entity(Page{dark}); });
    return examples::save_png(w, png, scale);
  }
  auto platform = std::make_shared<QtPlatform>(argc, argv);
  return App::run(platform, [setup, size, dark](App& app) {
    setup(app);
    WindowOptions o;
    o.title = "formulas";
    o.bounds = WindowedBounds{Bounds{Point{}, size}};
    auto h = app.open_window<Page>(o, [dark](Window&, App& a) { return a.insert_entity(Page{dark}); });
    // Closing the only window also ends the application.
    if (Window* win = app.window(h.id())) win->on_should_close([](Window&, App& a) {
      a.quit();
      return true;
    });
  });
}

}  // namespace math_example
