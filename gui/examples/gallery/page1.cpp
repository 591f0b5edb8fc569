// Page 1: boxes, borders, gradients, shadows, icons, a canvas path, clipping and hover rows.
#include <cmath>
#include <numbers>

#include "gallery.h"

namespace gallery {

namespace {

using namespace gui;

// Builds the gallery's shapes page and registers it while the program's static objects are
// initialised. The setup callback stores the SVG strings in an in-memory asset source under path
// names, and icons() and rows() ask for the same names through path(), so the two sides must stay
// in step. The render callback assembles a fresh tree from cards(), icons(), rows() and
// grid_sample(). No data is kept between renders: hover and press effects are declared as style
// changes on the elements.
const char* kStar =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="#000" d="M12 2l3 7h7l-5.5 4.5 2 7.5L12 17l-6.5 4 2-7.5L2 9h7z"/></svg>)";
// An arrow pointing right, occupying the right half of its box.
const char* kArrow =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="#000" d="M12 8h6V4l6 8-6 8v-4h-6z"/></svg>)";
const char* kDot = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><circle cx="5" cy="5" r="5" fill="#333"/></svg>)";

// These constants are built at start-up, in order of appearance, so they are ready before the
// registration at the bottom runs.
const Hsla kPage = rgb(0xF3F4F6);
const Hsla kCard = rgb(0xFFFFFF);
const Hsla kBlue = rgb(0x3A85F7);
const Hsla kRed = rgb(0xE7000B);

// Two black layers, a tight one and a wide one. The last byte of each colour is its alpha: 0x0A is
// 10/255, about 4%, and 0x0F is about 6%.
std::vector<BoxShadow> card_shadow() {
  return {{rgba(0x0000000A), {0, 1}, 2, 0}, {rgba(0x0000000F), {0, 4}, 14, 0}};
}

// Returns the builder itself rather than an AnyElement, so callers can go on chaining corners,
// borders and shadows onto the shared 200 by 140 base.
Div card(const char* id) { return div().id(id).w(px(200)).h(px(140)).bg(kCard); }

// Each card varies one feature on the same base. The "borders" card sets three different side
// widths and no bottom one, and the "gradient" card calls bg() again after card() has already set
// a plain fill.
AnyElement cards() {
  return div()
      .id("cards")
      .flex()
      .gap(28)
      .child(card("radii").rounded_tl(0).rounded_tr(28).rounded_br(8).rounded_bl(48).shadow(card_shadow()))
      .child(card("borders").rounded(14).border_t(6).border_r(14).border_l(2).border_color(kBlue).shadow(card_shadow()))
      .child(card("gradient")
                 .rounded(16)
                 .bg(linear_gradient(90, stop(rgb(0xFF0000), 0), stop(rgb(0x0000FF), 1)))
                 .shadow(card_shadow()))
      .child(card("shadow").rounded(20).shadow({{rgba(0x00000080), {0, 12}, 24, 0}, {rgba(0x0000001A), {0, 1}, 3, 0}}))
      .child(card("dashed").rounded(10).border(2).border_dashed().border_color(rgb(0x9CA3AF)));
}

AnyElement icons() {
  // Returns an unfinished Div for the same reason as card(): each use adds its own icon or canvas
  // as the child.
  auto tile = [](const char* id) {
    return div().id(id).flex().items_center().justify_center().size(px(96)).bg(kCard).rounded(12).shadow(card_shadow());
  };
  return div()
      .id("icons")
      .flex()
      .gap(28)
      .items_center()
      .child(tile("tinted").child(svg().id("star").path("icons/star.svg").size(px(56)).text_color(kRed)))
      .child(tile("rotated").child(svg().id("arrow").path("icons/arrow.svg").size(px(56)).text_color(kBlue)
                                       .with_transformation(Transform::rotation(float(std::numbers::pi) / 2))))
      .child(tile("canvas-tile").child(
          canvas([](Bounds b, Window&, App&) { return b; },
                 [](Bounds, Bounds& b, Window& w, App&) {
                   // A filled triangle and a stroked wave across the tile.
                   Path tri;
                   // Here b is the value returned by the first canvas callback. For an 80 px
                   // canvas at the origin the corners are (8, 72), (40, 8) and (72, 72).
                   tri.move_to({b.left() + 8, b.bottom() - 8}).line_to({b.center().x, b.top() + 8})
                       .line_to({b.right() - 8, b.bottom() - 8}).close();
                   // The path is moved into the call, so tri is spent afterwards and the wave
                   // needs a Path of its own.
                   w.paint_path(std::move(tri), Background{rgb(0x10A893)});
                   Path wave;
                   wave.move_to({b.left() + 4, b.center().y});
                   // Four equal segments cover the width less 4 px at each side. At 80 px each is
                   // 18 px wide, so the joints fall at x = 4, 22, 40, 58 and 76.
                   for (int i = 0; i < 4; ++i) {
                     float x0 = b.left() + 4 + i * (b.size.w - 8) / 4, x1 = x0 + (b.size.w - 8) / 4;
                     // Even segments bend up and odd ones down. A quadratic curve reaches only
                     // half its control point's offset, so 14 px here gives a crest of 7 px.
                     wave.quad_to({(x0 + x1) / 2, b.center().y + (i % 2 ? 14.f : -14.f)}, {x1, b.center().y});
                   }
                   w.stroke_path(std::move(wave), 3, rgb(0x1F2329));
                 })
              .id("canvas")
              .size(px(80))))
      .child(div()
                 .id("clip")
                 .relative()
                 .size(px(160))
                 .rounded(40)
                 .overflow_hidden()
                 .bg(rgb(0xFDE68A))
                 .child(div().id("clip-fill").w(px(200)).h(px(60)).bg(rgb(0xF59E0B)))
                 .child(div().id("clip-corner").absolute().right(px(0)).bottom(px(0)).size(px(60)).bg(rgb(0x7C3AED))))
      .child(div().id("relative-host").relative().size(px(96)).bg(kCard).rounded_full().border(1).border_color(rgb(0xD1D5DB))
                 .child(div().id("badge").absolute().top(px(-6)).right(px(-6)).size(px(24)).rounded_full().bg(kRed)
                            .border(3).border_color(kCard)));
}

// The grey bar in each row may grow, but only to 60, 120 or 180 px depending on i % 3. The chevron
// starts at opacity 0 and appears through the "row" group, so hovering anywhere in the row reveals
// it, not just hovering the icon.
AnyElement rows() {
  auto list = div().id("rows").flex_col().w(px(520)).p(8).gap(4).bg(kCard).rounded(12).shadow(card_shadow());
  for (int i = 0; i < 5; ++i) {
    // child() is called on the moved builder and its result is assigned back, which leaves list
    // usable for the next pass.
    list = std::move(list).child(
        div()
            .id({"row", i})
            .group("row")
            .flex()
            .items_center()
            .gap(10)
            .h(px(36))
            .px_(10)
            .rounded(6)
            .cursor(CursorStyle::PointingHand)
            .hover([](StyleRefinement& s) { s.bg(rgba(0x0000000F)); })
            .active([](StyleRefinement& s) { s.bg(rgba(0x3A85F73D)); })
            .child(svg().id("bullet").path("icons/dot.svg").size(px(8)).text_color(rgb(0x9CA3AF)))
            .child(div().flex_1().h(px(8)).rounded(4).bg(rgb(0xE5E7EB)).max_w(px(60.f + 60.f * float(i % 3))))
            .child(svg().id("chevron").path("icons/arrow.svg").size(px(16)).text_color(kBlue).opacity(0)
                       .group_hover("row", [](StyleRefinement& s) { s.opacity(1); })));
  }
  return AnyElement(std::move(list));
}

// A row of boxes in a grid with a spanning header.
AnyElement grid_sample() {
  // The fr tracks share what the 80 px track, gaps and padding leave, the last being twice as wide
  // as the middle one. The header's span of 3 must match the number of tracks.
  auto g = div().id("grid").grid().grid_cols({track_px(80), fr(1), fr(2)}).gap(6).w(px(420)).p(8).bg(kCard).rounded(12)
               .shadow(card_shadow())
               .child(div().id("grid-head").col_span(3).h(px(24)).rounded(4).bg(rgb(0xDBEAFE)));
  // With three columns, i % 3 gives each column its own height: 28, 36 or 44 px. Because three is
  // odd, alternating by i % 2 gives a chequered pattern across the two rows.
  for (int i = 0; i < 6; ++i)
    g = std::move(g).child(div().id({"cell", i}).h(px(28 + (i % 3) * 8)).rounded(4).bg(i % 2 ? rgb(0xE5E7EB) : rgb(0xF3F4F6)));
  return AnyElement(std::move(g));
}

// The bool exists so that its initialiser calls register_page(); the callbacks inside run later,
// when the gallery uses the page.
const bool registered = register_page(Page{
    1,
    "boxes, layout and pointer",
    [](App& app) {
      auto assets = std::make_shared<MemoryAssetSource>();
      assets->insert("icons/star.svg", kStar);
      assets->insert("icons/arrow.svg", kArrow);
      assets->insert("icons/dot.svg", kDot);
      app.set_asset_source(assets);
    },
    [](Window&, App&) {
      return AnyElement(div()
                            .id("page")
                            .size_full()
                            .bg(kPage)
                            .p(32)
                            .flex_col()
                            .gap(32)
                            .child(cards())
                            .child(icons())
                            .child(div().flex().gap(32).items_start().child(rows()).child(grid_sample())));
    },
});

}  // namespace

}  // namespace gallery
