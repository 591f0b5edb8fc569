/*
 * Wraps the passes of an element with id bookkeeping and supplies a simple text element.
 * AnyElement pushes the element's id around each pass, so nested ids form the same GlobalId path
 * each time, and stores the layout id and bounds for the passes that follow.
 */
#include "element.h"

#include <cstdint>

#include "window.h"

namespace gui {

std::string GlobalId::to_string() const {
  std::string s;
  for (size_t i = 0; i < path.size(); ++i) {
    if (i) s += "/";
    s += path[i].to_string();
  }
  return s;
}

bool GlobalId::contains(const ElementId& id) const {
  for (const auto& p : path)
    if (p == id) return true;
  return false;
}

// Folds names and indexes in path order with a multiply and xor hash; unsigned overflow just
// wraps.
size_t GlobalIdHash::operator()(const GlobalId& g) const {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  for (const auto& p : g.path) {
    mix(std::hash<std::string>{}(p.name));
    // The added 1 keeps index 0 apart from no index, which mixes in 0.
    mix(p.index ? uint64_t(*p.index) * 2654435761ull + 1 : 0);
  }
  return size_t(h);
}

LayoutId AnyElement::request_layout(Window& w, App& a) {
  auto id = e_->id();
  if (id) w.push_id(*id);
  layout_id_ = e_->request_layout(w, a);
  if (id) w.pop_id();
  return layout_id_;
}

void AnyElement::prepaint(Window& w, App& a) {
  // Saved because paint reuses these bounds and a parent's scroll handle reads them after
  // prepaint.
  bounds_ = w.layout_bounds(layout_id_);
  auto id = e_->id();
  if (id) w.push_id(*id);
  e_->prepaint(bounds_, w, a);
  if (id) w.pop_id();
}

void AnyElement::paint(Window& w, App& a) {
  auto id = e_->id();
  if (id) w.push_id(*id);
  e_->paint(bounds_, w, a);
  std::string t = e_->visible_text();
  if (!t.empty()) w.record_text(std::move(t));
  if (id) w.pop_id();
}

namespace {

std::function<AnyElement(std::string)>& text_factory() {
  // A local static exists from its first use, so a factory can be set during static
  // initialisation.
  static std::function<AnyElement(std::string)> f;
  return f;
}

// Stands in for text until the text system is linked: half an em per character, one line.
class PlaceholderText final : public Element {
 public:
  explicit PlaceholderText(std::string s) : text_(std::move(s)) {}
  LayoutId request_layout(Window& w, App&) override {
    const TextStyle& ts = w.text_style();
    size_t chars = 0;
    // Skips UTF-8 continuation bytes: "né" is 3 bytes but 2 characters, 16 px wide at font size
    // 16.
    for (unsigned char c : text_) chars += (c & 0xC0) != 0x80;
    float width = float(chars) * ts.font_size * 0.5f, height = ts.line_height_px();
    return w.request_measured_layout(Style{}, [width, height](SizeOf<std::optional<float>>, SizeOf<AvailableSpace>) {
      return Size{width, height};
    });
  }
  void prepaint(Bounds, Window&, App&) override {}
  void paint(Bounds, Window&, App&) override {}
  std::string visible_text() const override { return text_; }

 private:
  std::string text_;
};

}  // namespace

void set_text_element_factory(std::function<AnyElement(std::string)> factory) { text_factory() = std::move(factory); }

AnyElement text(std::string s) {
  // Chosen per call, so text made before a factory is set stays a placeholder.
  if (text_factory()) return text_factory()(std::move(s));
  return AnyElement(std::make_unique<PlaceholderText>(std::move(s)));
}

AnyElement::AnyElement(std::string s) : AnyElement(text(std::move(s))) {}

}  // namespace gui
