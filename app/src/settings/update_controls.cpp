// The software-update row of the About page, the update pill of the sidebar headers and the
// About page's icon.
#include <QImage>

#include <cmath>
#include <mutex>
#include <numbers>

#include "render_image.h"
#include "settings/view.h"
#include "settings/widgets.h"
#include "base/assets.h"
#include "themes/colors.h"
#include "ui/buttons.h"
#include "ui/surface.h"
#include "ui/tip.h"

namespace settings {

using gui::px;

namespace {


}  // namespace

// Rounds to the nearest whole number: a progress of 0.456 gives "46%".
std::string percent(const update::Manifest& m) {
  return std::to_string(int(std::lround(update::progress(m) * 100))) + "%";
}

// Works on one copy of the update state and derives title, description and button from it in a
// single visit, so the three cannot come from different moments. The row itself is then built the
// same way for all states.
gui::AnyElement update_row(gui::App& app) {
  const update::State s = update::state(app);
  std::string title;
  std::optional<std::string> description;
  struct Action {
    std::string id;
    std::string label;
    // A plain function pointer, so the lambdas stored here may capture nothing; the app comes in
    // as the argument when the button is clicked.
    void (*run)(gui::App&);
  };
  // Left empty while checking and installing, and the row then has no button.
  std::optional<Action> action;
  // Shared by the states from which a new check can start: idle, unsupported, up to date and
  // failed.
  const Action check{"update-check", std::string(localized("检查更新")), [](gui::App& a) { update::check(true, a); }};
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, update::Idle>) {
          title = localized("软件更新");
          action = check;
        } else if constexpr (std::is_same_v<T, update::Unsupported>) {
          title = localized("软件更新");
          description = localized("这个版本不能自动更新，请从网站下载新版本。");
          action = check;
        } else if constexpr (std::is_same_v<T, update::Checking>) {
          title = localized("正在检查更新…");
        } else if constexpr (std::is_same_v<T, update::UpToDate>) {
          title = localized("已是最新版本");
          action = check;
        } else if constexpr (std::is_same_v<T, update::Available>) {
          title = settings::filled("新版本 {} 可用", {v.manifest.version});
          action = Action{"update-download", std::string(localized("下载更新")), [](gui::App& a) { update::download(a); }};
        } else if constexpr (std::is_same_v<T, update::Downloading>) {
          title = std::string(localized("正在下载 ")) + v.manifest.version + "… " + percent(v.manifest);
          action = Action{"update-cancel", std::string(localized("取消")), [](gui::App& a) { update::cancel_download(a); }};
        } else if constexpr (std::is_same_v<T, update::Ready>) {
          title = settings::filled("{} 已准备好", {v.manifest.version});
          description = localized("重启后完成更新，打开的文档会先保存。");
          action = Action{"update-install", std::string(localized("重启以更新")),
                          [](gui::App& a) { update::install(a); }};
        } else if constexpr (std::is_same_v<T, update::Installing>) {
          title = settings::filled("{} 将在退出后安装", {v.manifest.version});
        } else {
          // Takes whatever state has no branch above and reads its message. A new state type
          // without a message member therefore fails to compile here until it gets its own branch.
          title = localized("更新失败");
          description = v.message;
          action = check;
        }
      },
      s);
  auto text = gui::div()
                  .flex_grow(1)
                  .flex_shrink(1)
                  .flex_basis(px(0))
                  .min_w(px(0))
                  .flex()
                  .flex_col()
                  .gap(2)
                  .child(gui::div().id("update-title").text_size(13).line_height(20).text_color(look::text()).child(title));
  if (description)
    text = std::move(text).child(
        gui::div().id("update-description").text_size(12).line_height(17).text_color(look::secondary()).child(*description));
  auto controls = gui::div().flex_none().flex().items_center().gap(8);
  if (action)
    controls = std::move(controls).child(button(action->id, action->label).on_click(
        [run = action->run](const gui::ClickEvent&, gui::Window&, gui::App& a) { run(a); }));
  return gui::AnyElement(gui::div()
                             .id("update-row")
                             .w_full()
                             .min_h(px(48))
                             .py(10)
                             .px_(16)
                             .flex()
                             .items_center()
                             .justify_between()
                             .gap(24)
                             .child(std::move(text))
                             .child(std::move(controls)));
}

// Gives nullopt when there is nothing to show in the header, such as while idle, checking or after
// a failure. The blue pills are those that do something on a click.
std::optional<gui::AnyElement> update_pill(gui::App& app) {
  const update::State s = update::state(app);
  // Points into the local copy s, so it is valid until this function returns and must not be
  // captured by the click handler.
  const update::Manifest* m = nullptr;
  std::string label, tip;
  bool blue = false;
  if (auto* a = std::get_if<update::Available>(&s)) {
    m = &a->manifest;
    label = localized("更新");
    tip = settings::filled("下载 Velto.md {}", {m->version});
    blue = true;
  } else if (auto* d = std::get_if<update::Downloading>(&s)) {
    m = &d->manifest;
    label = percent(*m);
    tip = settings::filled("正在下载 {}…", {m->version});
  } else if (auto* r = std::get_if<update::Ready>(&s)) {
    m = &r->manifest;
    label = localized("重启更新");
    tip = settings::filled("重启后更新到 {}，打开的文档会先保存", {m->version});
    blue = true;
  } else if (auto* i = std::get_if<update::Installing>(&s)) {
    m = &i->manifest;
    label = localized("即将更新");
    tip = settings::filled("Velto.md 退出后安装 {}", {m->version});
  } else {
    return std::nullopt;
  }
  auto pill = gui::div()
                  .id("update-pill")
                  .flex_shrink(1)
                  .min_w(px(0))
                  .h(px(24))
                  .px_(10)
                  .relative()
                  .overflow_hidden()
                  .flex()
                  .items_center()
                  .justify_center()
                  .rounded(9999)
                  .text_size(12)
                  .line_height(16)
                  .font_weight(500);
  if (blue)
    pill = std::move(pill).bg(look::accent()).text_color(colors::text_on_fill()).cursor_pointer().hover(
        [](gui::StyleRefinement& st) { st.opacity(0.9f); });
  else
    pill = std::move(pill).bg(look::black(0.045f)).text_color(look::secondary());
  // The fixed width of 56 keeps the pill from changing size as the text grows from "9%" to "100%".
  // The wave is added before the label and placed absolutely, so it fills the pill behind the text
  // without taking up room.
  if (std::holds_alternative<update::Downloading>(s)) {
    const float level = float(update::progress(*m));
    pill = std::move(pill).w(px(56)).flex_none().child(gui::AnyElement(
        ui::wave_fill(app, gui::Hsla{look::accent().h, look::accent().s, look::accent().l, 0.18f}, level).absolute().top(px(0)).left(px(0)).size_full()));
  }
  pill = std::move(pill).child(gui::div().relative().min_w(px(0)).truncate().child(label));
  // The handler holds its own copy of the state the pill was drawn with, so a click does what the
  // label said. While downloading or installing it does nothing.
  pill = std::move(pill).on_click([s](const gui::ClickEvent&, gui::Window&, gui::App& a) {
    if (std::holds_alternative<update::Available>(s))
      update::download(a);
    else if (std::holds_alternative<update::Ready>(s))
      update::install(a);
  });
  return gui::AnyElement(ui::tip(ui::no_drag(std::move(pill)), tip));
}

namespace about_icon {

namespace {

// The sinc function windowed to three lobes on each side. At 0 the formula would be 0/0, so its
// limit 1 is returned. The weights can be negative: x = 1.5 gives 3 · (-1) · 1 / 22.2, about
// -0.135.
double lanczos(double x) {
  if (x == 0) return 1;
  if (x <= -3 || x >= 3) return 0;
  const double px = std::numbers::pi * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// Weights of one axis: for each output index, the first input index and the weights.
struct Taps {
  std::vector<int> first;
  std::vector<std::vector<double>> weights;
};

// Works out, for one axis, which input pixels feed each output pixel and how strongly. Both sizes
// have to be positive. lanczos3 calls it once for columns and once for rows.
Taps taps(int in, int out) {
  Taps t;
  // When shrinking, the kernel is widened by the scale so that every input pixel counts and fine
  // detail does not alias. When enlarging, stretch stays 1 and the support is three pixels.
  const double scale = double(in) / out, support = 3 * std::max(scale, 1.0), stretch = std::max(scale, 1.0);
  for (int o = 0; o < out; ++o) {
    // The halves line up pixel centres rather than edges. For 4 pixels to 2 the scale is 2 and
    // output 0 is centred at 0.5, between inputs 0 and 1. Its window from -5.5 to 6.5 is then cut
    // to the inputs 0 to 3.
    const double centre = (o + 0.5) * scale - 0.5;
    const int lo = std::max(0, int(std::ceil(centre - support))), hi = std::min(in - 1, int(std::floor(centre + support)));
    std::vector<double> w;
    double sum = 0;
    for (int i = lo; i <= hi; ++i) {
      w.push_back(lanczos((i - centre) / stretch));
      sum += w.back();
    }
    // Brings the weights to a sum of 1, also where the window was cut at an edge. An area of one
    // colour thus keeps its colour up to the border.
    if (sum != 0)
      for (double& x : w) x /= sum;
    t.first.push_back(lo);
    t.weights.push_back(std::move(w));
  }
  return t;
}

}  // namespace

// Resizes in two passes, first along the rows into mid and then down the columns, since the kernel
// is separable. Each pixel then costs the sum of the two tap counts instead of their product.
QImage lanczos3(const QImage& source, int width, int height) {
  const QImage src = source.convertToFormat(QImage::Format_RGBA8888);
  const int sw = src.width(), sh = src.height();
  QImage out(width, height, QImage::Format_RGBA8888);
  if (sw == 0 || sh == 0 || width <= 0 || height <= 0) return out;
  const Taps tx = taps(sw, width), ty = taps(sh, height);
  // Has the new width but still the old height. Doubles keep fractions and values outside 0 to 255
  // between the passes, so rounding happens just once, at the end. The size_t cast comes first so
  // that the product is not formed in int.
  std::vector<double> mid(size_t(width) * sh * 4);
  for (int y = 0; y < sh; ++y) {
    const uchar* line = src.constScanLine(y);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c) {
        double v = 0;
        // Four bytes make one pixel, so the tap's column is multiplied by 4 before the channel c
        // is added.
        for (size_t k = 0; k < tx.weights[x].size(); ++k) v += tx.weights[x][k] * line[(tx.first[x] + int(k)) * 4 + c];
        mid[(size_t(y) * width + x) * 4 + c] = v;
      }
  }
  for (int y = 0; y < height; ++y) {
    uchar* line = out.scanLine(y);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c) {
        double v = 0;
        for (size_t k = 0; k < ty.weights[y].size(); ++k)
          v += ty.weights[y][k] * mid[(size_t(ty.first[y] + int(k)) * width + x) * 4 + c];
        // Negative weights can push a value past the range next to a sharp edge, say to -6 or 262.
        // Without the clamp the cast to uchar would wrap these to 250 and 6.
        line[x * 4 + c] = uchar(std::clamp(std::lround(v), 0L, 255L));
      }
  }
  return out;
}

const std::shared_ptr<const gui::RenderImage>& ICON() {
  // Built on the first call and kept for the life of the process. A null result is kept as well,
  // so an icon that is missing or cannot be decoded is not tried again, and callers have to expect
  // null.
  static const std::shared_ptr<const gui::RenderImage> icon = []() -> std::shared_ptr<const gui::RenderImage> {
    auto bytes = assets::find("branding/icon.png");
    if (!bytes) return nullptr;
    QImage decoded = QImage::fromData(reinterpret_cast<const uchar*>(bytes->data()), int(bytes->size()));
    if (decoded.isNull()) return nullptr;
    QImage rgba = lanczos3(decoded, 176, 176);
    // Red and blue swapped: the byte order of the frames the window draws.
    QImage bgra(176, 176, QImage::Format_ARGB32);
    for (int y = 0; y < 176; ++y) {
      const uchar* s = rgba.constScanLine(y);
      uchar* d = bgra.scanLine(y);
      for (int x = 0; x < 176; ++x) {
        // Writes the bytes B, G, R, A, which is how Format_ARGB32 lies in memory on a
        // little-endian machine. The loops and both images share the size 176, so it has to be
        // changed in all of them together.
        d[x * 4 + 0] = s[x * 4 + 2];
        d[x * 4 + 1] = s[x * 4 + 1];
        d[x * 4 + 2] = s[x * 4 + 0];
        d[x * 4 + 3] = s[x * 4 + 3];
      }
    }
    auto image = std::make_shared<gui::RenderImage>();
    image->frames.push_back({std::move(bgra), 0});
    return image;
  }();
  return icon;
}

}  // namespace about_icon

}  // namespace settings
