// Page 4: a 10,000-row variable-height list scrolled to the middle, an anchored menu snapped
// inside the window's right edge, a tooltip, a toast at priority 20 above a priority-3 mask,
// a spinning SVG, an animated GIF, and a drop zone that shows the path of a dropped file.
#include <cmath>
#include <numbers>

#include "anchored.h"
#include "deferred.h"
#include "file_drag.h"
#include "gallery.h"
#include "image.h"
#include "list.h"
#include "testing/test_platform.h"
#include "text/text_element.h"
#include "tooltip.h"

namespace gallery {

namespace page4 {

using namespace gui;
using namespace std::chrono_literals;

const Hsla kPage = rgb(0xF7F7F5);
const Hsla kInk = rgb(0x1F2329);
const Hsla kMuted = rgb(0x646A73);
const Hsla kLine = rgb(0xDEE0E3);
const Hsla kAccent = rgb(0x3A85F7);

const char* kSpinner =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>"
    "<path d='M12 2a10 10 0 1 0 10 10h-3a7 7 0 1 1-7-7z' fill='black'/></svg>";

// A looping GIF of a dot going round a 48 px square, four frames of 120 ms. Each pixel is
// written as a clear code plus a literal, so the codes stay three bits wide.
std::string dot_gif() {
  const int n = 48;
  std::string g = "GIF89a";
  auto u16 = [&](int v) { g.push_back(char(v & 0xFF)); g.push_back(char(v >> 8)); };
  u16(n);
  u16(n);
  g += std::string("\x81\x00\x00", 3);  // global table of 4 colours
  g += std::string("\xFF\xFF\xFF\x3A\x85\xF7\xF5\x4A\x45\xDE\xE0\xE3", 12);
  g += std::string("\x21\xFF\x0B" "NETSCAPE2.0" "\x03\x01\x00\x00\x00", 19);
  const int cx[] = {12, 36, 36, 12}, cy[] = {12, 12, 36, 36};
  for (int f = 0; f < 4; ++f) {
    g += std::string("\x21\xF9\x04\x00\x0C\x00\x00\x00", 8);  // 120 ms
    g.push_back(',');
    u16(0); u16(0); u16(n); u16(n);
    g.push_back(0);
    g.push_back(2);  // minimum code size
    std::string data;
    uint32_t acc = 0;
    int bits = 0;
    auto put = [&](int code) {
      acc |= uint32_t(code) << bits;
      bits += 3;
      while (bits >= 8) {
        data.push_back(char(acc & 0xFF));
        acc >>= 8;
        bits -= 8;
      }
    };
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        int dx = x - cx[f], dy = y - cy[f];
        int c = dx * dx + dy * dy <= 64 ? (f % 2 ? 2 : 1) : ((x == 0 || y == 0 || x == n - 1 || y == n - 1) ? 3 : 0);
        put(4);
        put(c);
      }
    put(5);
    if (bits > 0) data.push_back(char(acc & 0xFF));
    for (size_t i = 0; i < data.size(); i += 255) {
      size_t len = std::min<size_t>(255, data.size() - i);
      g.push_back(char(len));
      g += data.substr(i, len);
    }
    g.push_back(0);
  }
  g.push_back(';');
  return g;
}

struct Page4 {
  ListState rows{10000, ListAlignment::Top, 0};
  std::string dropped;
};

Page4& state() {
  static Page4 s;
  return s;
}

AnyElement row(size_t i) {
  // One to four lines per row, so heights vary.
  int lines = 1 + int((i * 2654435761u) % 4);
  std::string body;
  for (int l = 0; l < lines; ++l) body += (l ? "\n" : "") + std::string(l % 2 ? "第 " + std::to_string(l + 1) + " 行的正文" : "Body line " + std::to_string(l + 1));
  return AnyElement(div().id({"row", int64_t(i)}).flex().gap(10).px_(16).py(6).border_b(1).border_color(kLine)
                        .child(div().w(px(56)).flex_none().text_color(kMuted).text_size(12).child("#" + std::to_string(i)))
                        .child(div().flex_1().text_size(13).child(body)));
}

AnyElement menu_panel() {
  auto item = [](std::string label, std::string key) {
    return AnyElement(div().flex().justify_between().px_(12).py(6).rounded(4).child(label).child(
        div().text_color(kMuted).child(key)));
  };
  return AnyElement(div().id("menu").w(px(220)).flex_col().py(6).bg(rgb(0xFFFFFF)).rounded(8).border(1)
                        .border_color(kLine).shadow({{rgba(0x0000001F), {0, 4}, 16, 0}}).text_size(13).text_color(kInk)
                        .child(item("New 新建", "Ctrl+N"))
                        .child(item("Open… 打开", "Ctrl+O"))
                        .child(div().h(px(1)).my(4).bg(kLine))
                        .child(item("Export PDF", "Ctrl+Shift+E")));
}

AnyElement render_page(Window& win, App& app) {
  Page4& s = state();
  float angle = float(std::fmod(std::chrono::duration<double>(app.now().time_since_epoch()).count(), 1.0) * 2 * std::numbers::pi);
  return AnyElement(
      div().id("page").size_full().bg(kPage).text_color(kInk).flex()
          // The list.
          .child(div().w(px(640)).h_full().flex_col().border_r(1).border_color(kLine)
                     .child(div().p(16).text_size(18).font_weight(600).child("10,000 rows — scrolled to the middle"))
                     .child(list(s.rows, [](size_t i, Window&, App&) { return row(i); }).id("rows").flex_1().min_h(px(0))))
          // The facilities.
          .child(div().flex_1().flex_col().gap(20).p(24)
                     .child(div().flex().gap(16).items_center()
                                .child(div().id("help").px_(12).py(6).rounded(6).bg(kAccent).text_color(rgb(0xFFFFFF))
                                           .child("Hover for a tooltip")
                                           .tooltip([](Window&, App& a) {
                                             return tooltip_view(a.insert_entity(gallery::PageView{-4}));
                                           }))
                                .child(canvas([](Bounds, Window&, App&) {},
                                              [angle](Bounds b, Window& w, App&) {
                                                w.paint_svg(b, "gallery/spinner.svg", kAccent, Transform::rotation(angle));
                                                w.request_animation_frame();
                                              })
                                           .id("spinner").size(px(32)))
                                .child(img(ImageSource::asset("gallery/dot.gif")).id("gif").size(px(48)).rounded(6)))
                     .child(div().id("drop-zone").h(px(120)).rounded(8).border(2).border_dashed().border_color(kAccent)
                                .flex().items_center().justify_center().text_size(14)
                                .on_drop<ExternalPaths>([](const ExternalPaths& p, Window& w, App&) {
                                  state().dropped = p.paths.empty() ? std::string() : p.paths[0].string();
                                  w.refresh();
                                })
                                .child(s.dropped.empty() ? std::string("Drop a file here") : "Dropped: " + s.dropped))
                     .child(div().text_color(kMuted).text_size(13).child(
                         win.has_active_drag() ? std::string("dragging…") : std::string("Menu anchored at x = 1270, snapped inside the edge")))
                     // A menu anchored past the right edge, snapped inside it.
                     .child(deferred(AnyElement(anchored().position({1270, 280}).fit(AnchoredFit::SnapToWindow).snap_margin(8)
                                                    .child(menu_panel())))
                                .priority(5)))
          // A mask at priority 3 over the lower right, and a toast at priority 20 above it.
          .child(deferred(AnyElement(div().id("toast").absolute().left(px(900)).top(px(700)).px_(16).py(10).rounded(8)
                                         .bg(kInk).text_color(rgb(0xFFFFFF)).text_size(14).child("Exported — 已导出")))
                     .priority(20))
          .child(deferred(AnyElement(div().id("mask").absolute().left(px(640)).top(px(560)).w(px(640)).h(px(240))
                                         .occlude().bg(rgba(0x1F232966))))
                     .priority(3)));
}

AnyElement render_tooltip() {
  return AnyElement(div().id("tooltip").px_(8).py(4).rounded(4).bg(kInk).text_color(rgb(0xFFFFFF)).text_size(12).child(
      "A tooltip 提示"));
}

const bool registered = register_page(Page{
    4,
    "lists, layers, images, drags",
    [](App& app) {
      install_text_elements();
      auto assets = std::make_shared<MemoryAssetSource>();
      assets->insert("gallery/spinner.svg", kSpinner);
      assets->insert("gallery/dot.gif", dot_gif());
      app.set_asset_source(assets);
      state().rows.scroll_to({5000, 0});
    },
    [](Window& w, App& app) { return render_page(w, app); },
});

// Headless: drop a file through the harness, rest on the button, at a fixed clock.
const bool headless_registered = register_headless(4, [](testing::TestApp& t, testing::TestWindow& w) {
  w.drag_files({"/home/me/Documents/旅行计划.md"}, "drop-zone");
  w.drop_files();
  w.move_mouse_to(ElementId("help"));
  t.advance_clock(700ms);
});

// The tooltip's view is a gallery page of its own (number -4), so it needs no new view type.
const bool tooltip_registered = [] {
  Page p;
  p.number = -4;
  p.title = "tooltip";
  p.render = [](Window&, App&) { return render_tooltip(); };
  return register_page(std::move(p));
}();

}  // namespace page4

}  // namespace gallery
