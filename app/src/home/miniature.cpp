// The miniature page of a document card: the title and the first blocks of its record, drawn
// small. Until the record has been built the page stays blank.
#include <string>

#include "home/page.h"
#include "settings/settings.h"
#include "sidebar/chrome.h"

namespace home {

using gui::px;
using namespace sidebar::chrome;

namespace {

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// One miniature block, or none for blocks drawn as nothing.
std::optional<gui::AnyElement> mini_block(const model::Block& b, size_t& number) {
  const gui::Hsla text = tovik_theme::c(0x1F2225);
  const gui::Hsla muted = tovik_theme::c(0x737477);
  const std::string plain = b.text.plain_text();
  auto line = [&](float size, float height) {
    return gui::div().text_size(size).line_height(height).text_color(text).line_clamp(3).truncate_with("…");
  };
  if (const auto* h = b.kind.get_if<model::BlockKind::Heading>()) {
    number = 0;
    const float size = h->level <= 1 ? 8.4f : h->level == 2 ? 7.0f : 6.16f;
    return line(size, size * 1.4f).font_weight(700).mt(2).child(plain);
  }
  if (b.kind.is<model::BlockKind::Numbered>()) {
    const auto* n = b.kind.get_if<model::BlockKind::Numbered>();
    number = n->seq ? *n->seq : number + 1;
    return gui::div().flex().flex_row().gap(3).child(line(4.9f, 7.7f).flex_none().child(std::to_string(number) + "."))
        .child(line(4.9f, 7.7f).flex_1().min_w(px(0)).child(plain));
  }
  number = 0;
  if (b.kind.is<model::BlockKind::Bulleted>())
    return gui::div().flex().flex_row().gap(3).child(line(4.9f, 7.7f).flex_none().child(std::string("•")))
        .child(line(4.9f, 7.7f).flex_1().min_w(px(0)).child(plain));
  if (const auto* c = b.kind.get_if<model::BlockKind::Checkbox>())
    return gui::div().flex().flex_row().items_center().gap(3)
        .child(gui::div().size(px(5)).flex_none().rounded(1).border(1).border_color(muted).bg(
            c->done ? accent() : gui::hsla(0, 0, 0, 0)))
        .child(line(4.9f, 7.7f).flex_1().min_w(px(0)).child(plain));
  if (const auto* c = b.kind.get_if<model::BlockKind::Code>())
    return gui::div().rounded(3).bg(black_a(0.04f)).p(4).child(
        line(4.5f, 6.5f).text_color(muted).child(
            blank(plain) ? (c->caption ? *c->caption : std::string(settings::ENGLISH ? "Code block" : "代码块")) : plain));
  if (b.kind.is<model::BlockKind::Divider>()) return gui::div().h(px(1)).my(3).bg(black_a(0.08f));
  if (b.kind.is<model::BlockKind::Quote>() || b.kind.is<model::BlockKind::Callout>())
    return gui::div().border_l(2).border_color(black_a(0.12f)).pl(4).child(line(4.9f, 7.7f).child(plain));
  if (b.kind.is<model::BlockKind::Image>() || b.kind.is<model::BlockKind::Table>())
    return gui::div().h(px(26)).rounded(3).bg(black_a(0.05f));
  if (blank(plain)) return gui::div().h(px(7.7f));
  return line(4.9f, 7.7f).child(plain);
}

}  // namespace

gui::AnyElement thumb_page(Host& host, const store::Entry& entry, float padding) {
  auto page = gui::div()
                  .size_full()
                  .bg(raised_surface())
                  .p(padding)
                  .flex()
                  .flex_col()
                  .gap(2)
                  .overflow_hidden();
  const auto record = host.thumb(entry);
  if (!record) return page;
  const bool untitled = blank(entry.title);
  if (untitled && record->blocks.empty())
    return std::move(page).items_center().justify_center().child(
        gui::div().text_size(8).text_color(tovik_theme::c(0x9C9FA0)).child(
            std::string(settings::ENGLISH ? "Blank document" : "空白文档")));
  if (!untitled)
    page = std::move(page).child(
        gui::div().text_size(9.8f).line_height(13).font_weight(700).text_color(ink()).mb(3).line_clamp(2).truncate_with(
            "…").child(entry.title));
  size_t number = 0;
  size_t shown = 0;
  for (const model::Block& b : record->blocks) {
    if (shown++ >= 24) break;
    if (auto el = mini_block(b, number)) page = std::move(page).child(std::move(*el));
  }
  return page;
}

}  // namespace home
