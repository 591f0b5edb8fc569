// richtext_example [--dark] [--png out.png] [--scale 1|2]
// One page of rich text: marks, a link, inline code, every inline object, find hits, a
// selection, the caret, Chinese with punctuation and emoji, a done to-do item, a centred row
// and a placeholder, in light or dark colours. Without --png it opens a real window; with it,
// the page renders headless to a PNG.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/assets.h"
#include "base/localize.h"
#include "common/png.h"
#include "editor/blocks/button_ui.h"
#include "editor/media/chip_card.h"
#include "gui.h"
#include "math/math.h"
#include "math/text_service.h"
#include "model/time.h"
#include "qt/qt_platform.h"
#include "richtext/rich_text_element.h"
#include "testing/test_platform.h"
#include "themes/editor_theme.h"
#include "themes/theme.h"

namespace richtext_example {

namespace {

using namespace editor::text;

// The placeholder character that stands in the text wherever an inline object sits; the object
// itself is carried by the marks on that character.
const std::string OBJ(model::OBJECT_CHAR);

class EmbeddedAssets final : public gui::AssetSource {
 public:
  // Generated formula images are told apart by their path prefix and come from the formula engine;
  // other paths are read from the embedded assets.
  std::optional<std::string> load(const std::string& path) override {
    if (path.starts_with(editor::math::SVG_PREFIX)) return editor::math::svg_asset(path);
    return assets::read(path);
  }
  std::vector<std::string> list(const std::string&) override { return {}; }
};

// Lets a push call state its marks in one expression: it starts from default marks and has the
// callback change them.
model::Marks with(std::function<void(model::Marks&)> f) {
  model::Marks m;
  f(m);
  return m;
}

// Makes the marks that turn one OBJ character into an inline object. Each object also gets a
// source string with a number of its own, so two objects of the same kind and content still
// differ.
model::Marks object(model::InlineKind kind) {
  // Counts on across calls and is not reset between renders. A page has 14 objects, so the first
  // render uses 1 to 14 and the second 15 to 28.
  static int n = 0;
  model::Marks m;
  m.set_object(model::Inline{std::move(kind), "<o n=\"" + std::to_string(++n) + "\"/>"});
  return m;
}

// The root view. Each render builds the elements again from the fixed content in blocks(); only
// the layout map outlives a render.
struct Page {
  // Shared by pointer with each element that add creates, so the elements of one page work on the
  // same map.
  SharedLayouts layouts = std::make_shared<LayoutMap>();

  // Builds the page's nine elements in order, with ids counting up from base.
  std::vector<RichTextElement> blocks(model::BlockId base) {
    std::vector<RichTextElement> out;
    // The id is worked out before the element is added: with base 1 the heading gets 1, the marks
    // paragraph 2 and the placeholder 9. The returned reference points into the vector and may
    // dangle once another element is added, so finish with it before the next add.
    auto add = [&](model::RichText t, TextSpec spec) -> RichTextElement& {
      out.emplace_back(std::move(t), base + out.size(), spec, layouts);
      return out.back();
    };
    TextSpec body = TextSpec::body();

    // The heading changes a copy, so body keeps its values for the paragraphs below.
    TextSpec h = body;
    h.size = 24;
    h.line_height = 34;
    h.weight = 700;
    add(model::RichText::plain("富文本 Rich text"), h);

    model::RichText marks;
    marks.push("Bold", with([](auto& m) { m.bold = true; }));
    marks.push(", ", {});
    marks.push("italic", with([](auto& m) { m.italic = true; }));
    marks.push(", ", {});
    marks.push("underline", with([](auto& m) { m.underline = true; }));
    marks.push(", ", {});
    marks.push("struck", with([](auto& m) { m.strike = true; }));
    marks.push(", ", {});
    marks.push("red text", with([](auto& m) { m.set_color("red"); }));
    marks.push(", ", {});
    marks.push("a yellow mark", with([](auto& m) { m.set_bg("yellow"); }));
    marks.push(", ", {});
    marks.push("a link", with([](auto& m) { m.set_link("https://example.com"); }));
    marks.push(" and ", {});
    marks.push("inline_code()", with([](auto& m) { m.code = true; }));
    marks.push(" in one paragraph that wraps onto a second row.", {});
    add(marks, body);

    add(model::RichText::plain("中文排版：逗号，句号。“引号”与（括号）不落在行首或行尾；标点单独用中文字体，"
                               "表情也能显示 😀🎉👍，混排 English 也可以。"),
        body);

    // Read once, so the three reminders are offset from the same moment.
    const int64_t now = timeutil::now_ms();
    model::RichText objects;
    objects.push("Formula ", {});
    objects.push(OBJ, object(model::InlineKind::Math{"E=mc^2"}));
    objects.push(" invalid ", {});
    // The open brace is deliberate: this is the formula that cannot be typeset, next to a good one
    // and an empty one.
    objects.push(OBJ, object(model::InlineKind::Math{"\\frac{1"}));
    objects.push(" empty ", {});
    objects.push(OBJ, object(model::InlineKind::Math{""}));
    objects.push(" link ", {});
    objects.push(OBJ, object(model::InlineKind::DocLink{"plan", "计划"}));
    objects.push(" and ", {});
    objects.push(OBJ, object(model::InlineKind::DocLink{"notes", "Notes"}));
    objects.push(" deleted ", {});
    // "gone" has no entry in the titles that setup installs, unlike "plan" and "notes", so this
    // link stands for a deleted document.
    objects.push(OBJ, object(model::InlineKind::DocLink{"gone", "Gone"}));
    objects.push(" file ", {});
    objects.push(OBJ, object(model::InlineKind::File{"path", "a/report.pdf", "report.pdf", model::FileView::Card}));
    objects.push(" buttons ", {});
    objects.push(OBJ, object(model::InlineKind::Button{"打开链接", "https://example.com", "light-blue",
                                                       model::ButtonAction::OpenLink}));
    objects.push(" ", {});
    objects.push(OBJ, object(model::InlineKind::Button{"关注文档更新", "", "deep-blue", model::ButtonAction::FollowPage}));
    objects.push(" reminders ", {});
    // Times are in milliseconds: this one is due a day ahead (86,400,000) and the next was due an
    // hour ago (3,600,000).
    objects.push(OBJ, object(model::InlineKind::Reminder{now + 86'400'000, now, true, false}));
    objects.push(" ", {});
    objects.push(OBJ, object(model::InlineKind::Reminder{now - 3'600'000, now, false, false}));
    objects.push(" ", {});
    // The LL suffix matters: 30 days are 2,592,000,000 milliseconds, more than a 32-bit int can
    // hold.
    objects.push(OBJ, object(model::InlineKind::Reminder{now + 30 * 86'400'000LL, now, false, true}));
    add(objects, body);

    model::RichText display;
    display.push("A numbered display formula:", {});
    // The equation environment sits in the middle of a paragraph, with text before and after it,
    // to show how a display formula breaks the flow.
    display.push(OBJ, object(model::InlineKind::Math{"\\begin{equation}\\int_0^1 x^2\\,dx=\\frac{1}{3}\\end{equation}"}));
    display.push("and the text goes on.", {});
    add(display, body);

    const std::string found = "Find hits: the current match and another match; a selection; the caret.";
    // The reference is used only up to the next add, which may move the elements.
    auto& find = add(model::RichText::plain(found), body);
    // Ranges are byte offsets with the end excluded. The first "match" is 23 to 28 and is the
    // current hit; the last is 41 to 46. The number 5 is the length of the word and must change
    // with it.
    find.find_hits = {FindHit{{found.find("match"), found.find("match") + 5}, true},
                      FindHit{{found.rfind("match"), found.rfind("match") + 5}, false}};
    // "a selection" is 11 bytes long, so the range is 48 to 59.
    find.selection = ByteRange{found.find("a selection"), found.find("a selection") + 11};
    // The caret goes after the last byte, at offset 71.
    find.caret = found.size();
    find.caret_collapsed = true;
    find.caret_shown = true;

    TextSpec done = body;
    done.struck = true;
    done.color = Tokens::todo_done();
    model::RichText todo;
    todo.push("A finished to-do item with a button ", {});
    todo.push(OBJ, object(model::InlineKind::Button{"完成", "", "light-green", model::ButtonAction::OpenLink}));
    add(todo, done);

    // The alignment is set before the next add, for the same reason as the find hits above.
    auto& centred = add(model::RichText::plain("居中的一行 Centred row"), body);
    centred.align = 1;
    // The text is left empty so that the placeholder shows.
    auto& empty = add(model::RichText{}, body);
    empty.placeholder = std::make_shared<const std::string>("输入 “/” 快速插入");
    return out;
  }

  gui::AnyElement render(gui::Window&, gui::EntityCx<Page>&) {
    // Drops the layouts of the last render before new elements are given the map, so entries from
    // replaced elements do not stay behind.
    layouts->clear();
    std::vector<RichTextElement> els = blocks(1);
    return gui::AnyElement(
        gui::div().size_full().bg(Tokens::bg_body()).child(gui::div().w(gui::px(560)).flex_col().gap(10).p(24).children(els)));
  }
};

// Used by both the headless and the real window, so the two show the page at the same size.
const gui::Size PAGE_SIZE{560, 560};

// Prepares an application for the page. Both paths of run call it before they open a window, so
// the fonts, the assets and the object services are in place for the first render.
void setup(gui::App& app) {
  app.set_asset_source(std::make_shared<EmbeddedAssets>());
  editor::math::start_engine();
  if (auto r = gui::text_system(app).add_fonts(editor::math::load_fonts()); !r.ok())
    std::fprintf(stderr, "%s\n", r.error().c_str());
  // Pins the interface language to Chinese, to go with the Chinese button labels and titles on the
  // page.
  settings::ENGLISH.store(false);
  // The services are global, not passed to the elements, so they have to be set before anything is
  // drawn. The title table knows two documents; the second has no icon.
  object_services() = ObjectServices{
      editor::math::text_service(), editor::file::chip_icons(), editor::button::chip_palettes(),
      std::make_shared<const DocTitles>(
          DocTitles{{"plan", DocTitle{"项目计划", "📘"}}, {"notes", DocTitle{"Meeting notes", std::nullopt}}})};
}

}  // namespace

// The dark option goes straight into a global flag while the arguments are read, before a window
// exists, which is why Page takes no colour setting. An option that needs a value is passed over
// when it comes last.
int run(int argc, char** argv) {
  std::string png;
  float scale = 1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--png" && i + 1 < argc)
      png = argv[++i];
    else if (a == "--scale" && i + 1 < argc)
      scale = std::stof(argv[++i]);
    else if (a == "--dark")
      theme::DARK.store(true);
  }
  if (!png.empty()) {
    // Must outlive the test application and the window, hence declared first.
    QGuiApplication qt(examples::offscreen(argc), argv);
    gui::testing::TestApp t;
    setup(t.app());
    auto w = t.open_window<Page>(PAGE_SIZE, [](gui::Window&, gui::App& app) { return app.insert_entity(Page{}); });
    w.draw();
    return examples::save_png(w, png, scale);
  }
  auto platform = std::make_shared<gui::QtPlatform>(argc, argv);
  return gui::App::run(platform, [](gui::App& app) {
    setup(app);
    gui::WindowOptions o;
    o.title = "Rich text";
    o.bounds = gui::WindowedBounds{gui::Bounds{gui::Point{}, PAGE_SIZE}};
    auto h = app.open_window<Page>(o, [](gui::Window&, gui::App& a) { return a.insert_entity(Page{}); });
    if (gui::Window* w = app.window(h.id())) w->on_should_close([](gui::Window&, gui::App& a) {
      a.quit();
      return true;
    });
  });
}

}  // namespace richtext_example
