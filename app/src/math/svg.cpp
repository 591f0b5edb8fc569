// Stretchy symbols and drawn strokes: each svg element of the markup becomes a small SVG
// document cut to the part visible in its slot, stored in a process-wide table under a path
// derived from its text and served to the image pipeline from there.
#include <cmath>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "math/engine.h"
#include "store/siphash.h"

namespace editor::math {

namespace {

// Maps a path to the full SVG text of its image. Entries are added by store_svg and not removed
// here, so a path carried by an older item still finds its image.
struct SvgTable {
  std::mutex mu;
  std::unordered_map<std::string, std::string> images;
};

// Read by the image loading threads too, hence the lock.
SvgTable& svgs() {
  // Built on the first call, and the language makes that first call thread-safe.
  static SvgTable t;
  return t;
}

// Attribute values are written between double quotes; whatever would end the value or start
// markup is escaped, so that no value can make the image unreadable.
void append_escaped(std::string& out, std::string_view v) {
  // One pass over the bytes, so the ampersand of an entity just written is not escaped again.
  // UTF-8 text passes unchanged, because its multi-byte characters contain no ASCII bytes. For
  // example a<b becomes a&lt;b.
  for (char c : v) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

void attribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  append_escaped(out, value);
  out += '"';
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

}  // namespace

// The same text gives the same path, which is what lets equal images share one table entry. The
// closing 0xFF byte cannot occur in valid UTF-8, so it marks the end of the text unambiguously.
std::string svg_path(std::string_view text) {
  store::SipHasher13 h;
  h.write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  const unsigned char end = 0xFF;
  h.write(&end, 1);
  // Sixteen hex digits for 64 bits plus the terminating null. Leading zeros are not printed, so
  // the name may be shorter and its length is taken from n.
  char hex[17];
  int n = std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(h.finish()));
  return std::string(SVG_PREFIX) + std::string(hex, static_cast<size_t>(n)) + ".svg";
}

void store_svg(const std::string& path, std::string_view text) {
  SvgTable& t = svgs();
  std::lock_guard lock(t.mu);
  // A path already present keeps its text, so laying out the same formula again adds nothing.
  t.images.try_emplace(path, text);
}

std::optional<std::string> svg_asset(std::string_view path) {
  SvgTable& t = svgs();
  std::lock_guard lock(t.mu);
  auto it = t.images.find(std::string(path));
  if (it == t.images.end()) return std::nullopt;
  // Returned as a copy made under the lock, so the caller holds no reference into the shared
  // table.
  return it->second;
}

// Adds at most one item. The size is settled first, then the children are written out as markup,
// then the viewBox is mapped to the slot and cut by the clip, and finally the text is stored under
// its hash. Each early return leaves items untouched.
void Engine::svg(const El& g, const Sty& s, Rect slot, std::optional<float> hv, std::optional<Rect> clip,
                 std::vector<Item>& items) {
  const float em = s.size;
  float W = slot.x1 - slot.x0;
  if (const std::string* w = g.style("width"))
    if (auto v = len(*w, em, true, slot.x1 - slot.x0)) W = *v;
  float H = slot.y1 - slot.y0;
  if (hv) {
    // The caller's height wins over the height attribute, and the slot's own height remains when
    // neither gives a value.
    H = *hv;
  } else if (const std::string* h = g.attr("height")) {
    if (auto v = len(*h, em)) H = *v;
  }
  // Written as negations so that NaN is refused along with zero and negative sizes.
  if (!(W > 0) || !(H > 0)) return;

  std::optional<std::array<float, 4>> vb;
  if (const std::string* v = g.attr("viewBox")) {
    std::vector<float> nums;
    for (std::string_view part : split_unicode(*v))
      if (auto f = parse_float(part)) nums.push_back(*f);
    // Parts that are not numbers were dropped above, so exactly four must remain. The positive
    // sizes matter because the scales below divide by them.
    if (nums.size() == 4 && nums[2] > 0 && nums[3] > 0) vb = std::array<float, 4>{nums[0], nums[1], nums[2], nums[3]};
  }

  std::string body;
  for (const El* c : g.els()) {
    body += '<';
    body += c->tag;
    for (const auto& [name, value] : c->attrs) {
      std::string_view t = trim_unicode(value);
      std::optional<float> scaled;
      // SVG attributes in em would refer to the image's own font size, so they are turned into
      // plain numbers here: with em = 20, "0.5em" is written as 10.
      if (t.ends_with("em"))
        if (auto f = parse_float(trim_unicode(t.substr(0, t.size() - 2)))) scaled = *f * em;
      attribute(body, name, scaled ? write_num(*scaled) : value);
    }
    // An SVG line has no stroke by default and would stay invisible. The formula's colour travels
    // separately in the item.
    if (c->tag == "line") attribute(body, "stroke", "black");
    body += "/>";
  }

  float x, y, w, h;
  std::array<float, 4> view;
  if (vb) {
    auto [vx, vy, vw, vh] = *vb;
    std::string rule = "xMidYMid meet";
    if (const std::string* a = g.attr("preserveAspectRatio")) rule = *a;
    float sx, sy, ox = 0, oy = 0;
    if (rule.starts_with("none")) {
      sx = W / vw;
      sy = H / vh;
    } else {
      // The smaller ratio fits the whole box into the slot, the larger one covers the slot. For a
      // 50 by 20 box in a 100 by 20 slot the ratios are 2 and 1, so meet scales by 1 and slice by
      // 2.
      float sc = contains(rule, "slice") ? std::fmax(W / vw, H / vh) : std::fmin(W / vw, H / vh);
      sx = sy = sc;
      float ax = contains(rule, "xMin") ? 0.f : contains(rule, "xMax") ? 1.f : 0.5f;
      float ay = contains(rule, "YMin") ? 0.f : contains(rule, "YMax") ? 1.f : 0.5f;
      // The alignment shares out the space left over: in that example meet leaves 50 across, and
      // xMid gives ox = 25. With slice the difference is zero or negative, so the drawing starts
      // before the slot's edge.
      ox = (W - vw * sc) * ax;
      oy = (H - vh * sc) * ay;
    }
    Rect p{slot.x0, slot.y0, slot.x0 + W, slot.y0 + H};
    if (clip) {
      p.x0 = std::fmax(p.x0, clip->x0);
      p.y0 = std::fmax(p.y0, clip->y0);
      p.x1 = std::fmin(p.x1, clip->x1);
      p.y1 = std::fmin(p.y1, clip->y1);
    }
    float pw = p.x1 - p.x0, ph = p.y1 - p.y0;
    // Slivers of a hundredth or less, clips that miss the slot and NaN produce no item.
    if (!(pw > 0.01f) || !(ph > 0.01f)) return;
    x = p.x0, y = p.y0, w = pw, h = ph;
    // Maps the visible part back into viewBox units by undoing offset and scale. With ox = 25 and
    // scale 1, a clip that starts 40 into the slot makes the view start at vx + 15.
    view = {vx + (p.x0 - slot.x0 - ox) / sx, vy + (p.y0 - slot.y0 - oy) / sy, pw / sx, ph / sy};
  } else {
    x = slot.x0, y = slot.y0, w = (slot.x0 + W) - slot.x0, h = (slot.y0 + H) - slot.y0;
    view = {0, 0, W, H};
  }
  // An infinite or undefined number would make the image unreadable.
  for (float v : {x, y, w, h, view[0], view[1], view[2], view[3]})
    if (!std::isfinite(v)) return;

  std::string text = "<svg";
  attribute(text, "xmlns", "http://www.w3.org/2000/svg");
  attribute(text, "width", write_num(w));
  attribute(text, "height", write_num(h));
  attribute(text, "viewBox",
            write_num(view[0]) + " " + write_num(view[1]) + " " + write_num(view[2]) + " " + write_num(view[3]));
  // The view already corresponds exactly to the width and height written, so a second fitting by
  // the image reader would undo the stretch or crop computed above.
  attribute(text, "preserveAspectRatio", "none");
  text += '>';
  text += body;
  text += "</svg>";
  // The text holds neither colour nor position, so equal shapes of equal size share one image
  // wherever and in whatever colour they appear.
  std::string path = svg_path(text);
  store_svg(path, text);
  items.push_back(Item{Item::Svg{std::move(path), s.color, x, y, w, h}});
}

}  // namespace editor::math
