/*
 * Computes the size and position of each box in a tree, following the CSS rules for block, flex,
 * grid and absolute boxes. Nodes are appended children first, since a parent needs its children's
 * ids, and compute_layout then runs a short-lived LayoutAlgo over them. Its compute() resolves a
 * node's style and hands it to the leaf, flex or grid code, which call back into it for their
 * children: measuring passes return sizes and fill a small cache, and a performing pass stores
 * sizes and locations. Locations are relative to the parent until a last walk adds them up.
 */
#include "layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

namespace gui {

namespace {

using Opt = std::optional<float>;
using Known = SizeOf<Opt>;
using Avail = SizeOf<AvailableSpace>;
constexpr float kInf = std::numeric_limits<float>::infinity();

// CSS: max is applied first, then min wins.
float clampv(float v, Opt mn, Opt mx) {
  // A value of 50 with max 40 and min 60 goes to 40 and then to 60.
  if (mx) v = std::min(v, *mx);
  if (mn) v = std::max(v, *mn);
  return v;
}

AvailableSpace shrink(AvailableSpace a, float by) {
  // Only a definite space has a number to lower; the min-content and max-content kinds pass
  // through unchanged.
  if (a.is_definite()) return AvailableSpace::definite(std::max(0.f, a.value - by));
  return a;
}

bool same_avail(const AvailableSpace& a, const AvailableSpace& b) {
  // The value counts only for the definite kind, so two max-content spaces are equal whatever
  // number they carry.
  return a.kind == b.kind && (a.kind != AvailableSpace::Kind::Definite || a.value == b.value);
}

// A list that keeps its first N entries on the stack: flex runs for every box of every frame,
// more than once a box, and most boxes have a few children (a heap list each time was most
// of the allocations of a frame's layout).
template <class T, size_t N>
class Scratch {
  // The inline slots are raw bytes that are assigned to without construction and never destroyed,
  // which only trivial types allow.
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  Scratch() = default;
  Scratch(size_t n, const T& v) {
    reserve(n);
    for (size_t i = 0; i < n; ++i) data_[i] = v;
    size_ = n;
  }
  // data_ can point into the object's own local_, so a memberwise copy would refer to the other
  // list's storage.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  void reserve(size_t n) {
    if (n <= cap_) return;
    heap_ = std::make_unique<T[]>(n);
    std::memcpy(static_cast<void*>(heap_.get()), data_, size_ * sizeof(T));
    data_ = heap_.get();
    cap_ = n;
  }
  void push_back(const T& v) {
    if (size_ == cap_) reserve(cap_ * 2);
    data_[size_++] = v;
  }
  template <class... A>
  void emplace_back(A&&... a) {
    push_back(T{std::forward<A>(a)...});
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

 private:
  alignas(T) unsigned char local_[N * sizeof(T)];
  T* data_ = reinterpret_cast<T*>(local_);
  size_t size_ = 0, cap_ = N;
  std::unique_ptr<T[]> heap_;
};

}  // namespace

struct LayoutEngine::Resolved {
  // Lengths in pixels for one containing block; an entry stays empty when its style length does
  // not resolve, and is then found from content or from the parent.
  Known size, min, max;
  Edges<float> margin, padding, border;
  // Padding plus border of both sides. Sizes here are border-box sizes, so this sum is the least a
  // box can measure.
  float pbw() const { return padding.left + padding.right + border.left + border.right; }
  float pbh() const { return padding.top + padding.bottom + border.top + border.bottom; }
};

// Exists for one compute_layout call. It keeps references to nodes across recursion and measure
// callbacks, so a measure function must not add nodes to the engine or clear it.
struct LayoutAlgo {
  using R = LayoutEngine::Resolved;
  using Node = LayoutEngine::Node;
  LayoutEngine& e;

  R resolve(const LayoutStyle& s, Known cb) const {
    float rem = e.rem_size_;
    R r;
    r.size = {s.size.w.resolve(cb.w, rem), s.size.h.resolve(cb.h, rem)};
    r.min = {s.min_size.w.resolve(cb.w, rem), s.min_size.h.resolve(cb.h, rem)};
    r.max = {s.max_size.w.resolve(cb.w, rem), s.max_size.h.resolve(cb.h, rem)};
    // Margins and padding take percentages of the containing block's width, as in CSS.
    auto m = [&](const Length& l) { return l.resolve(cb.w, rem).value_or(0.f); };
    r.margin = {m(s.margin.top), m(s.margin.right), m(s.margin.bottom), m(s.margin.left)};
    // Padding is floored at zero, while the margins above may be negative.
    auto p = [&](const Length& l) { return std::max(0.f, l.resolve(cb.w, rem).value_or(0.f)); };
    r.padding = {p(s.padding.top), p(s.padding.right), p(s.padding.bottom), p(s.padding.left)};
    r.border = s.border_widths;
    return r;
  }

  static bool positioned(const LayoutStyle& s) { return s.position != Position::Static; }

  // flags: kHeightDefinite (a known height counts as definite for percentages),
  // kIgnoreWidth / kIgnoreHeight (content size only, for automatic minimum sizes).
  static constexpr uint8_t kHeightDefinite = 1, kIgnoreWidth = 2, kIgnoreHeight = 4;

  // Returns the border-box size. A size in known is taken as it stands, with no second clamp, so
  // the caller has to clamp it first; avail only guides the sizes still open. With perform set the
  // node's size and its descendants' places are stored as well.
  Size compute(LayoutId id, Known known, Avail avail, Known cb, bool perform, uint8_t flags = 0) {
    Node& n = e.nodes_[id];
    // Only measuring may stop at the cache: a performing pass has to reach the children to store
    // their sizes and places.
    if (!perform) {
      for (uint8_t i = 0; i < n.cache_len; ++i) {
        const auto& c = n.cache[i];
        // Each input that can change the size is compared. The containing block matters through
        // percentages, and the flags because they drop a styled size.
        if (c.known == known && same_avail(c.avail.w, avail.w) && same_avail(c.avail.h, avail.h) && c.cb == cb &&
            c.flags == flags)
          return c.size;
      }
    }
    const LayoutStyle& s = n.style;
    R r = resolve(s, cb);
    // Only the preferred size is dropped; the minimum and maximum still apply.
    if (flags & kIgnoreWidth) r.size.w.reset();
    if (flags & kIgnoreHeight) r.size.h.reset();
    // A height handed down by the parent counts only with the flag. Otherwise it may itself come
    // from content, and a child's percentage of it would be circular.
    const bool hdef = r.size.h.has_value() || ((flags & kHeightDefinite) && known.h);
    float pbw = r.pbw(), pbh = r.pbh();
    Opt w = known.w, h = known.h;
    // A styled width of 10 with 8 of padding on each side gives 16, as a box is not smaller than
    // its padding and border.
    if (!w && r.size.w) w = std::max(pbw, clampv(*r.size.w, r.min.w, r.max.w));
    if (!h && r.size.h) h = std::max(pbh, clampv(*r.size.h, r.min.h, r.max.h));
    // The ratio is width over height of the border box: 200 wide at ratio 2 gives 100 high. When
    // both sides are already set it has no effect.
    if (s.aspect_ratio && *s.aspect_ratio > 0) {
      if (w && !h) h = std::max(pbh, clampv(*w / *s.aspect_ratio, r.min.h, r.max.h));
      else if (h && !w) w = std::max(pbw, clampv(*h * *s.aspect_ratio, r.min.w, r.max.w));
    }
    Size out;
    if (s.display == Display::None) {
      out = {};
    } else if (n.measure >= 0) {
      Size m{};
      // With both sides settled the measure function is not called at all.
      if (!w || !h) {
        // Measure functions work in content-box sizes: a box 120 wide with 20 of padding and
        // border asks for 100, and the 20 is added back to any side taken from the answer.
        Known ck{w ? Opt(std::max(0.f, *w - pbw)) : std::nullopt, h ? Opt(std::max(0.f, *h - pbh)) : std::nullopt};
        ++e.measure_calls_;
        m = e.measures_[n.measure](ck, Avail{shrink(avail.w, pbw), shrink(avail.h, pbh)});
      }
      out.w = w ? *w : std::max(pbw, clampv(m.w + pbw, r.min.w, r.max.w));
      out.h = h ? *h : std::max(pbh, clampv(m.h + pbh, r.min.h, r.max.h));
      if (perform) n.content = {out.w, out.h};
    } else if (n.child_count == 0) {
      out.w = w ? *w : std::max(pbw, clampv(pbw, r.min.w, r.max.w));
      out.h = h ? *h : std::max(pbh, clampv(pbh, r.min.h, r.max.h));
      if (perform) n.content = {};
    } else if (s.display == Display::Grid) {
      out = grid(id, r, w, h, avail, perform, hdef);
    } else {
      out = flex(id, r, w, h, avail, perform, hdef);
    }
    if (perform) {
      n.size = out;
      // Runs after n.size is stored, because the padding box is derived from it. The root is a
      // containing block even when its position is static.
      if (positioned(s) || id == root_) absolutes(id);
    } else {
      // Four entries used as a ring: the fifth result overwrites the oldest, and cache_len stops
      // at 4.
      auto& c = n.cache[n.cache_next];
      c = LayoutEngine::CacheEntry{known, avail, cb, out, flags};
      n.cache_next = uint8_t((n.cache_next + 1) % 4);
      n.cache_len = std::min<uint8_t>(4, uint8_t(n.cache_len + 1));
    }
    return out;
  }

  struct Span {
    size_t first, second;  // [begin, end)
  };
  struct Item {
    // The algorithm carries base, the size before flexing, to hyp, the same held within its
    // limits, and on to target, the final main size. cross_def is set when style or aspect ratio
    // fixes the cross size, which then rules out stretching.
    LayoutId id;
    R r;
    float ms, me, cs, ce;  // margins: main start/end, cross start/end
    Align align;
    Opt cross_def;
    float base = 0, hyp = 0, min_main = 0, max_main = kInf, target = 0;
    float cross = 0;
    bool frozen = false;
    float main_pos = 0, cross_pos = 0;
  };

  // These helpers swap the axes so that the flex code is written once: main is the width in a row
  // and the height in a column.
  static float& main_of(Size& s, bool row) { return row ? s.w : s.h; }
  static float& cross_of(Size& s, bool row) { return row ? s.h : s.w; }
  static Opt main_of(const Known& k, bool row) { return row ? k.w : k.h; }
  static Opt cross_of(const Known& k, bool row) { return row ? k.h : k.w; }
  static Known make_known(Opt main, Opt cross, bool row) { return row ? Known{main, cross} : Known{cross, main}; }
  static Avail make_avail(AvailableSpace main, AvailableSpace cross, bool row) {
    return row ? Avail{main, cross} : Avail{cross, main};
  }

  // The steps run in a fixed order, as each needs the one before: base sizes, line breaks, the
  // container's main size, flexed main sizes, cross sizes at those main sizes, alignment, and only
  // then the performing pass over the children.
  Size flex(LayoutId id, const R& r, Opt w, Opt h, Avail avail, bool perform, bool hdef) {
    const LayoutStyle& s = e.nodes_[id].style;
    const bool block = s.display == Display::Block;
    // A block container runs through the same code as a column that neither wraps nor flexes, with
    // its children stretched across the width.
    const FlexDirection dir = block ? FlexDirection::Column : s.flex_direction;
    const bool row = dir == FlexDirection::Row || dir == FlexDirection::RowReverse;
    const bool reverse = dir == FlexDirection::RowReverse || dir == FlexDirection::ColumnReverse;
    const bool wrap = !block && s.flex_wrap == FlexWrap::Wrap;
    const float pl = r.padding.left + r.border.left, pt = r.padding.top + r.border.top;
    const float pbw = r.pbw(), pbh = r.pbh();
    Opt iw = w ? Opt(std::max(0.f, *w - pbw)) : std::nullopt;
    Opt ih = h ? Opt(std::max(0.f, *h - pbh)) : std::nullopt;
    // Percentages of height resolve only against a definite height.
    const Known cb{iw, hdef ? ih : std::nullopt};
    // Scroll containers lay their content out unconstrained on the scrolling axis.
    const bool sx = s.overflow.w == Overflow::Scroll, sy = s.overflow.h == Overflow::Scroll;
    // These are the limits the children see. iw and ih keep the container's real inner size, which
    // is still needed for its own outer size when it scrolls.
    Opt lw = iw, lh = ih;
    if (sx) lw.reset();
    if (sy) lh.reset();
    AvailableSpace aw = lw ? AvailableSpace::definite(*lw) : sx ? AvailableSpace::max_content() : shrink(avail.w, pbw);
    AvailableSpace ah = lh ? AvailableSpace::definite(*lh) : sy ? AvailableSpace::max_content() : shrink(avail.h, pbh);
    const Opt inner_main = row ? lw : lh, inner_cross = row ? lh : lw;
    const AvailableSpace avail_main = row ? aw : ah, avail_cross = row ? ah : aw;
    const float main_gap = row ? s.gap.w : s.gap.h, cross_gap = row ? s.gap.h : s.gap.w;
    const float rem = e.rem_size_;

    Node& n = e.nodes_[id];
    Scratch<Item, 8> items;
    items.reserve(n.child_count);
    for (uint32_t i = 0; i < n.child_count; ++i) {
      LayoutId c = e.children_[n.first_child + i];
      const LayoutStyle& cs = e.nodes_[c].style;
      // Out of flow: absolutes() lays these out once their containing block has its size.
      if (cs.position == Position::Absolute) continue;
      if (cs.display == Display::None) {
        if (perform) hide(c);
        continue;
      }
      Item it{c, resolve(cs, cb), 0, 0, 0, 0, Align::Stretch, std::nullopt};
      const R& cr = it.r;
      it.ms = row ? cr.margin.left : cr.margin.top;
      it.me = row ? cr.margin.right : cr.margin.bottom;
      it.cs = row ? cr.margin.top : cr.margin.left;
      it.ce = row ? cr.margin.bottom : cr.margin.right;
      // The child's own alignment wins over the container's, and stretch is the default.
      it.align = block ? Align::Stretch : cs.align_self.value_or(s.align_items.value_or(Align::Stretch));
      const float cpb_main = row ? cr.pbw() : cr.pbh(), cpb_cross = row ? cr.pbh() : cr.pbw();
      Opt cmain = main_of(cr.size, row), ccross = cross_of(cr.size, row);
      Opt cmin_main = main_of(cr.min, row), cmax_main = main_of(cr.max, row);
      Opt cmin_cross = cross_of(cr.min, row), cmax_cross = cross_of(cr.max, row);
      // Fills in the missing side: in a row a main size of 100 at ratio 2 gives a cross size of
      // 50, in a column 200.
      if (cs.aspect_ratio && *cs.aspect_ratio > 0) {
        float ar = *cs.aspect_ratio;
        if (cmain && !ccross) ccross = row ? *cmain / ar : *cmain * ar;
        else if (ccross && !cmain) cmain = row ? *ccross * ar : *ccross / ar;
      }
      if (ccross) ccross = std::max(cpb_cross, clampv(*ccross, cmin_cross, cmax_cross));
      it.cross_def = ccross;
      Opt measure_cross = ccross;
      // An item that will be stretched is measured at its stretched cross size, so that a column
      // child's height is found at its real width. With wrapping on, the line's cross size is not
      // known yet.
      if (!measure_cross && it.align == Align::Stretch && inner_cross && !wrap)
        measure_cross = std::max(cpb_cross, clampv(*inner_cross - it.cs - it.ce, cmin_cross, cmax_cross));
      AvailableSpace mc_avail = measure_cross ? AvailableSpace::definite(*measure_cross) : shrink(avail_cross, it.cs + it.ce);
      // Measures the main size with the main axis left open and the cross axis fixed where it is
      // known.
      auto content_main = [&](AvailableSpace main_avail, uint8_t fl = 0) {
        Size sz = compute(c, make_known(std::nullopt, measure_cross, row), make_avail(main_avail, mc_avail, row), cb, false, fl);
        return main_of(sz, row);
      };
      // The base comes from the flex basis, else the styled main size, else the content. Block
      // children skip the flex basis.
      Opt basis = block ? std::nullopt : cs.flex_basis.resolve(inner_main, rem);
      if (basis) it.base = std::max(*basis, cpb_main);
      else if (cmain) it.base = *cmain;
      else it.base = content_main(shrink(avail_main, it.ms + it.me));
      it.max_main = cmax_main.value_or(kInf);
      if (cmin_main) {
        it.min_main = *cmin_main;
      } else if (block || (row ? cs.overflow.w : cs.overflow.h) != Overflow::Visible) {
        // An item that does not show its overflow may shrink below its content, down to the
        // padding and border added further on.
        it.min_main = 0;
      } else {
        // Automatic minimum size: the content's min-content size, capped by a specified size.
        float content_min = content_main(AvailableSpace::min_content(), row ? kIgnoreWidth : kIgnoreHeight);
        // The ignore flag lets the content's own minimum through, say 120; a styled size of 80
        // then caps the minimum at 80, so the item is not kept wider than it asked to be.
        if (cmain) content_min = std::min(content_min, *cmain);
        it.min_main = std::min(content_min, it.max_main);
      }
      it.min_main = std::max(it.min_main, cpb_main);
      // The minimum is applied last, so it wins over a smaller maximum here too.
      it.hyp = std::max(it.min_main, std::min(it.base, it.max_main));
      if (block) it.hyp = std::max(cpb_main, clampv(it.base, cmin_main, cmax_main));
      items.push_back(std::move(it));
    }

    // Lines.
    Opt line_limit = inner_main;
    // Where lines break when the inner size is unknown: at the definite space available, or after
    // every item with a positive outer size for min-content, whose limit is 0. For max-content
    // there is no limit and so a single line.
    if (!line_limit) {
      if (avail_main.is_definite()) line_limit = avail_main.value;
      else if (avail_main.kind == AvailableSpace::Kind::MinContent) line_limit = 0.f;
    }
    Scratch<Span, 4> lines;
    {
      size_t begin = 0;
      float sum = 0;
      for (size_t i = 0; i < items.size(); ++i) {
        float outer = items[i].hyp + items[i].ms + items[i].me;
        // With a limit of 100, a gap of 10 and three items of 40, the sum runs 40, 90, 140, so the
        // third opens a new line. An item wider than the limit still gets a line, as the first on
        // a line is never moved on; the small tolerance absorbs float rounding.
        if (wrap && i > begin && line_limit && sum + main_gap + outer > *line_limit + 1e-4f) {
          lines.emplace_back(begin, i);
          begin = i;
          sum = outer;
        } else {
          sum += (i > begin ? main_gap : 0) + outer;
        }
      }
      // A container without items still gets one empty line, which the code below relies on when
      // it writes line_cross[0].
      if (begin < items.size() || lines.empty()) lines.emplace_back(begin, items.size());
    }

    // The container's inner main size.
    float main_size;
    if (inner_main) {
      main_size = *inner_main;
    } else {
      float longest = 0;
      for (auto [b, en] : lines) {
        float sum = 0;
        for (size_t i = b; i < en; ++i) sum += items[i].hyp + items[i].ms + items[i].me + (i > b ? main_gap : 0);
        longest = std::max(longest, sum);
      }
      main_size = longest;
      // A row shrinks to the available width unless it scrolls, while a column keeps the height of
      // its content.
      if (row && avail_main.is_definite() && !(row ? sx : sy)) main_size = std::min(main_size, avail_main.value);
      // The style's minimum and maximum are border-box sizes, so padding and border are added
      // before the clamp and taken off after it. A scroller whose outer size is known skips the
      // clamp and keeps the length of its content.
      float pbm = row ? pbw : pbh;
      if (!(row ? sx : sy) || !(row ? iw : ih))
        main_size = std::max(0.f, clampv(main_size + pbm, main_of(r.min, row), main_of(r.max, row)) - pbm);
      if (row ? (sx && iw) : (sy && ih)) main_size = longest;
    }

    // Resolve flexible lengths, line by line.
    for (auto [b, en] : lines) {
      if (block) {
        for (size_t i = b; i < en; ++i) items[i].target = items[i].hyp;
        continue;
      }
      float gaps = en > b ? main_gap * float(en - b - 1) : 0;
      float sum_hyp = gaps;
      for (size_t i = b; i < en; ++i) sum_hyp += items[i].hyp + items[i].ms + items[i].me;
      // The sizes held within their limits decide once for the whole line whether items grow or
      // shrink; the direction does not change in later rounds.
      bool growing = sum_hyp < main_size;
      const LayoutStyle* st;
      for (size_t i = b; i < en; ++i) {
        Item& it = items[i];
        st = &e.nodes_[it.id].style;
        float factor = growing ? st->flex_grow : st->flex_shrink;
        it.target = it.hyp;
        // Frozen from the start are items with a zero factor and those whose limit already moved
        // them against the line's direction, such as a growing item that its maximum has cut.
        it.frozen = factor == 0 || (growing && it.base > it.hyp) || (!growing && it.base < it.hyp);
      }
      // Frozen items count with their settled size and the others with their base, so each round
      // shares out what the frozen ones left.
      auto free_space = [&]() {
        float used = gaps;
        for (size_t i = b; i < en; ++i)
          used += (items[i].frozen ? items[i].target : items[i].base) + items[i].ms + items[i].me;
        return main_size - used;
      };
      const float initial_free = free_space();
      // Each round shares the free space, applies the limits and freezes the items that hit them.
      // The guard ends the loop after 64 rounds even if the sizes are not finite numbers.
      for (int guard = 0; guard < 64; ++guard) {
        bool any = false;
        for (size_t i = b; i < en; ++i) any |= !items[i].frozen;
        if (!any) break;
        float free = free_space();
        float sum_factors = 0;
        for (size_t i = b; i < en; ++i) {
          if (items[i].frozen) continue;
          const LayoutStyle& cs = e.nodes_[items[i].id].style;
          sum_factors += growing ? cs.flex_grow : cs.flex_shrink;
        }
        // Factors below 1 in total hand out only that part of the space: a lone item with grow 0.5
        // and 100 free gets 50, not all of it.
        if (sum_factors < 1) {
          float v = initial_free * sum_factors;
          if (std::fabs(v) < std::fabs(free)) free = v;
        }
        if (free != 0 && std::isfinite(free)) {
          if (growing) {
            for (size_t i = b; i < en; ++i) {
              if (items[i].frozen) continue;
              // With 200 free, grow factors of 1 and 3 add 50 and 150.
              items[i].target = items[i].base + free * e.nodes_[items[i].id].style.flex_grow / sum_factors;
            }
          } else {
            float sum_scaled = 0;
            for (size_t i = b; i < en; ++i)
              if (!items[i].frozen) sum_scaled += e.nodes_[items[i].id].style.flex_shrink * items[i].base;
            for (size_t i = b; i < en; ++i) {
              if (items[i].frozen) continue;
              // Shrinking is weighted by base size, so large items give up more: bases of 300 and
              // 100 with equal factors and 80 too much lose 60 and 20.
              float scaled = e.nodes_[items[i].id].style.flex_shrink * items[i].base;
              items[i].target = sum_scaled > 0 ? items[i].base - std::fabs(free) * scaled / sum_scaled : items[i].base;
            }
          }
        } else {
          for (size_t i = b; i < en; ++i)
            if (!items[i].frozen) items[i].target = items[i].base;
        }
        float total = 0;
        Scratch<float, 8> diff(en - b, 0.f);
        for (size_t i = b; i < en; ++i) {
          Item& it = items[i];
          if (it.frozen) continue;
          float cl = std::max(it.min_main, std::min(it.target, it.max_main));
          // Positive where the minimum raised the item, negative where the maximum cut it; the sum
          // tells which kind prevails on this line.
          diff[i - b] = cl - it.target;
          total += diff[i - b];
          it.target = cl;
        }
        for (size_t i = b; i < en; ++i) {
          Item& it = items[i];
          if (it.frozen) continue;
          // If raising took more space than cutting freed, only the raised items are settled, and
          // the rest share again with less; the other way round only the cut ones are. A sum of
          // zero settles the whole line.
          if (total == 0 || (total > 0 && diff[i - b] > 0) || (total < 0 && diff[i - b] < 0)) it.frozen = true;
        }
      }
    }

    // Cross sizes.
    for (Item& it : items) {
      if (it.cross_def) {
        it.cross = *it.cross_def;
      } else if (!wrap && inner_cross && it.align == Align::Stretch) {
        // The single line has the container's definite cross size and the item stretches to it:
        // its own content cross size cannot matter.
        const R& cr = it.r;
        it.cross = std::max(row ? cr.pbh() : cr.pbw(),
                            clampv(*inner_cross - it.cs - it.ce, cross_of(cr.min, row), cross_of(cr.max, row)));
      } else {
        AvailableSpace ca = inner_cross ? AvailableSpace::definite(std::max(0.f, *inner_cross - it.cs - it.ce))
                                        : shrink(avail_cross, it.cs + it.ce);
        // Measured at the flexed main size, since the height of wrapping content depends on the
        // width it really gets.
        Size sz = compute(it.id, make_known(it.target, std::nullopt, row),
                          make_avail(AvailableSpace::definite(it.target), ca, row), cb, false);
        it.cross = cross_of(sz, row);
      }
    }
    Scratch<float, 4> line_cross(lines.size(), 0.f);
    for (size_t l = 0; l < lines.size(); ++l)
      for (size_t i = lines[l].first; i < lines[l].second; ++i)
        line_cross[l] = std::max(line_cross[l], items[i].cross + items[i].cs + items[i].ce);
    // A single line takes the container's definite cross size even when an item is larger, so such
    // an item overflows the line.
    if (!wrap && inner_cross) line_cross[0] = *inner_cross;
    float cross_size;
    const float pbc = row ? pbh : pbw;
    if (inner_cross) {
      cross_size = *inner_cross;
    } else {
      float sum = 0;
      for (size_t l = 0; l < lines.size(); ++l) sum += line_cross[l] + (l ? cross_gap : 0);
      cross_size = std::max(0.f, clampv(sum + pbc, cross_of(r.min, row), cross_of(r.max, row)) - pbc);
      // The line takes over what the container's minimum added, so items stretch or centre within
      // that height and not just within the tallest item.
      if (!wrap) line_cross[0] = cross_size;
    }
    // Distribute the lines (align-content; normal is stretch).
    Scratch<float, 4> line_offset(lines.size(), 0.f);
    {
      float used = 0;
      for (size_t l = 0; l < lines.size(); ++l) used += line_cross[l] + (l ? cross_gap : 0);
      // Can be negative when the lines overflow. End and centre then start before the container's
      // edge, while stretch and the spacing modes do nothing.
      float free = cross_size - used;
      Justify ac = s.align_content.value_or(Justify::Stretch);
      float start = 0, between = 0;
      size_t nl = lines.size();
      // A container that does not wrap has one line, which stays at offset 0.
      if (wrap) {
        switch (ac) {
          case Justify::Stretch:
            if (free > 0)
              for (auto& lc : line_cross) lc += free / float(nl);
            break;
          case Justify::Start: break;
          case Justify::End: start = free; break;
          case Justify::Center: start = free / 2; break;
          case Justify::SpaceBetween: if (free > 0 && nl > 1) between = free / float(nl - 1); break;
          // With 60 free and three lines, around gives 10 before the first and 20 between, while
          // evenly gives 15 in all four places.
          case Justify::SpaceAround: if (free > 0) { between = free / float(nl); start = between / 2; } break;
          case Justify::SpaceEvenly: if (free > 0) { between = free / float(nl + 1); start = between; } break;
        }
      }
      float pos = start;
      for (size_t l = 0; l < nl; ++l) {
        line_offset[l] = pos;
        pos += line_cross[l] + cross_gap + between;
      }
    }
    // Stretch and place on the cross axis.
    for (size_t l = 0; l < lines.size(); ++l) {
      for (size_t i = lines[l].first; i < lines[l].second; ++i) {
        Item& it = items[i];
        const R& cr = it.r;
        // The lines have their final cross sizes only now. The item's own minimum and maximum
        // still hold, so it can end up smaller or larger than its line.
        if (it.align == Align::Stretch && !it.cross_def) {
          float cpb = row ? cr.pbh() : cr.pbw();
          it.cross = std::max(cpb, clampv(line_cross[l] - it.cs - it.ce, cross_of(cr.min, row), cross_of(cr.max, row)));
        }
        // Alignment moves the margin box; the start margin is added again for the position of the
        // border box.
        float outer = it.cross + it.cs + it.ce;
        float off = 0;
        switch (it.align) {
          case Align::End: off = line_cross[l] - outer; break;
          case Align::Center: off = (line_cross[l] - outer) / 2; break;
          default: break;
        }
        it.cross_pos = line_offset[l] + off + it.cs;
      }
    }
    // Place on the main axis (justify-content).
    for (auto [b, en] : lines) {
      size_t cnt = en - b;
      float used = cnt ? main_gap * float(cnt - 1) : 0;
      for (size_t i = b; i < en; ++i) used += items[i].target + items[i].ms + items[i].me;
      float free = main_size - used;
      float start = 0, between = 0;
      // The same arithmetic as for lines, per line and along the main axis, on top of the gaps. If
      // an item has grown without limit nothing is left to share.
      switch (block ? Justify::Start : s.justify_content) {
        case Justify::Start: case Justify::Stretch: break;
        case Justify::End: start = free; break;
        case Justify::Center: start = free / 2; break;
        case Justify::SpaceBetween: if (free > 0 && cnt > 1) between = free / float(cnt - 1); break;
        case Justify::SpaceAround: if (free > 0) { between = free / float(cnt); start = between / 2; } break;
        case Justify::SpaceEvenly: if (free > 0) { between = free / float(cnt + 1); start = between; } break;
      }
      float pos = start;
      for (size_t i = b; i < en; ++i) {
        Item& it = items[i];
        it.main_pos = pos + it.ms;
        pos += it.ms + it.target + it.me + main_gap + between;
        // Reversed directions mirror the finished position: an item of 30 at 0 in a size of 100
        // lands at 70.
        if (reverse) it.main_pos = main_size - it.main_pos - it.target;
      }
    }

    Size out;
    main_of(out, row) = (inner_main ? *(row ? iw : ih) : main_size) + (row ? pbw : pbh);
    // A known outer size is returned exactly. This matters for a scroller, whose main_size is the
    // length of its content.
    if (row ? iw : ih) main_of(out, row) = *(row ? w : h);
    cross_of(out, row) = (row ? h : w) ? *(row ? h : w) : cross_size + pbc;

    if (perform) {
      Size content{0, 0};
      for (Item& it : items) {
        // A child's height is definite when the container's is: flexed in a column, stretched in a row.
        bool child_hdef = row ? (lh.has_value() && hdef && it.align == Align::Stretch && !block) || it.cross_def.has_value()
                              : (lh.has_value() && hdef && !block);
        // Both sizes are known now, so this call changes neither; it stores them and lays out the
        // child's own subtree.
        Size sz = compute(it.id, make_known(it.target, it.cross, row),
                          make_avail(AvailableSpace::definite(it.target), AvailableSpace::definite(it.cross), row), cb,
                          true, child_hdef ? kHeightDefinite : 0);
        Node& c = e.nodes_[it.id];
        float x = row ? it.main_pos : it.cross_pos, y = row ? it.cross_pos : it.main_pos;
        // Relative to the container's border box, hence the offset by its left and top border and
        // padding.
        c.location = {pl + x, pt + y};
        // x counts from the content box, so the start padding is added here and the end padding
        // after the loop: one item of 50 at 0 with 8 of padding on each side gives 66.
        content.w = std::max(content.w, x + sz.w + (row ? it.me : it.ce) + r.padding.left);
        content.h = std::max(content.h, y + sz.h + (row ? it.ce : it.me) + r.padding.top);
      }
      e.nodes_[id].content = {content.w + r.padding.right, content.h + r.padding.bottom};
    }
    return out;
  }

  // Items are placed in cells first, since that fixes the number of tracks. Columns are sized
  // before rows because an item's height depends on the width of its columns.
  Size grid(LayoutId id, const R& r, Opt w, Opt h, Avail avail, bool perform, bool hdef) {
    const LayoutStyle& s = e.nodes_[id].style;
    const float pl = r.padding.left + r.border.left, pt = r.padding.top + r.border.top;
    const float pbw = r.pbw(), pbh = r.pbh();
    Opt iw = w ? Opt(std::max(0.f, *w - pbw)) : std::nullopt;
    Opt ih = h ? Opt(std::max(0.f, *h - pbh)) : std::nullopt;
    const Known cb{iw, hdef ? ih : std::nullopt};
    // With an indefinite height fr rows are sized by their content; h itself still decides the
    // outer height.
    if (!hdef) ih.reset();
    AvailableSpace aw = iw ? AvailableSpace::definite(*iw) : shrink(avail.w, pbw);

    struct GItem {
      LayoutId id;
      R r;
      // -1 marks an axis without a given line, to be filled in by automatic placement.
      int col = -1, row = -1, col_span = 1, row_span = 1;
    };
    std::vector<GItem> items;
    Node& n = e.nodes_[id];
    for (uint32_t i = 0; i < n.child_count; ++i) {
      LayoutId c = e.children_[n.first_child + i];
      const LayoutStyle& cs = e.nodes_[c].style;
      if (cs.position == Position::Absolute) continue;
      if (cs.display == Display::None) {
        if (perform) hide(c);
        continue;
      }
      GItem g{c, resolve(cs, cb)};
      // Grid lines count from 1 and cells from 0: start 2 and end 4 give cell 1 with span 2. An
      // end of 4 alone, with span 1, gives cell 2, which ends at that line.
      auto place = [](const GridPlacement& p, int& start, int& span) {
        span = 1;
        if (p.start > 0) {
          start = p.start - 1;
          span = p.end > p.start ? p.end - p.start : std::max(1, p.span);
        } else if (p.end > 0) {
          span = std::max(1, p.span);
          start = std::max(0, p.end - 1 - span);
        } else {
          span = std::max(1, p.span);
        }
      };
      place(cs.grid_col, g.col, g.col_span);
      place(cs.grid_row, g.row, g.row_span);
      items.push_back(std::move(g));
    }
    // Given lines or spans past the template add columns. After this the count is fixed, and since
    // no auto-placed span is wider than it, the search below finds room by adding rows.
    int ncols = std::max<int>(1, int(s.grid_cols.size()));
    for (auto& g : items) {
      if (g.col >= 0) ncols = std::max(ncols, g.col + g.col_span);
      else ncols = std::max(ncols, g.col_span);
    }
    // Placement: items with a definite row first, then the rest row-major.
    std::vector<std::vector<char>> occ;
    auto occupied = [&](int r0, int c0, int rs, int csn) {
      for (int rr = r0; rr < r0 + rs; ++rr) {
        // Rows not yet in the table count as free, so a search that moves downward comes to an
        // end.
        if (rr >= int(occ.size())) continue;
        for (int cc = c0; cc < c0 + csn; ++cc)
          if (cc < ncols && occ[rr][cc]) return true;
      }
      return false;
    };
    auto mark = [&](int r0, int c0, int rs, int csn) {
      while (int(occ.size()) < r0 + rs) occ.emplace_back(ncols, 0);
      for (int rr = r0; rr < r0 + rs; ++rr)
        for (int cc = c0; cc < c0 + csn && cc < ncols; ++cc) occ[rr][cc] = 1;
    };
    for (auto& g : items)
      if (g.row >= 0) {
        if (g.col < 0) {
          int c0 = 0;
          while (c0 + g.col_span <= ncols && occupied(g.row, c0, g.row_span, g.col_span)) ++c0;
          // When the row has no room left the item goes to column 0, on top of what is there.
          g.col = c0 + g.col_span <= ncols ? c0 : 0;
        }
        mark(g.row, g.col, g.row_span, g.col_span);
      }
    // The cursor only moves forward, so a hole left behind it is not filled by a later, smaller
    // item.
    int cur_r = 0, cur_c = 0;
    for (auto& g : items) {
      if (g.row >= 0) continue;
      if (g.col >= 0) {
        // A given column to the left of the cursor belongs to the next row: with the cursor at
        // column 2, an item for column 1 moves down one.
        if (g.col < cur_c) ++cur_r;
        while (occupied(cur_r, g.col, g.row_span, g.col_span)) ++cur_r;
        g.row = cur_r;
        cur_c = g.col + g.col_span;
      } else {
        for (;;) {
          if (cur_c + g.col_span > ncols) {
            ++cur_r;
            cur_c = 0;
            continue;
          }
          if (!occupied(cur_r, cur_c, g.row_span, g.col_span)) break;
          ++cur_c;
        }
        g.row = cur_r;
        g.col = cur_c;
        cur_c += g.col_span;
      }
      mark(g.row, g.col, g.row_span, g.col_span);
    }
    // Template rows count even when no item is in them.
    int nrows = std::max<int>(int(s.grid_rows.size()), int(occ.size()));

    const float gx = s.gap.w, gy = s.gap.h;
    // Tracks past the end of the template are sized as auto.
    auto track = [](const std::vector<TrackSize>& v, int i) { return i < int(v.size()) ? v[i] : track_auto(); };
    // Columns.
    std::vector<float> cols(ncols, 0.f);
    auto max_content_w = [&](const GItem& g, AvailableSpace kind) {
      // The width follows the kind passed in, so under a min-content constraint this gives the
      // min-content width.
      Size sz = compute(g.id, Known{}, Avail{kind, AvailableSpace::max_content()}, cb, false);
      return sz.w + g.r.margin.left + g.r.margin.right;
    };
    AvailableSpace sizing_kind =
        aw.kind == AvailableSpace::Kind::MinContent ? AvailableSpace::min_content() : AvailableSpace::max_content();
    // Starts as the sum of the gaps; the widths of the columns that are not fr are added once they
    // are known.
    float fixed = gx * float(ncols - 1), sum_fr = 0;
    for (int c = 0; c < ncols; ++c) {
      TrackSize t = track(s.grid_cols, c);
      if (t.kind == TrackSize::Kind::Px) cols[c] = t.value;
      if (t.kind == TrackSize::Kind::Fr) sum_fr += t.value;
    }
    for (auto& g : items) {
      // Items that span several columns do not widen them.
      if (g.col_span != 1) continue;
      if (track(s.grid_cols, g.col).kind == TrackSize::Kind::Auto)
        cols[g.col] = std::max(cols[g.col], max_content_w(g, sizing_kind));
    }
    for (int c = 0; c < ncols; ++c)
      if (track(s.grid_cols, c).kind != TrackSize::Kind::Fr) fixed += cols[c];
    if (sum_fr > 0) {
      float fr_px;
      if (aw.is_definite()) {
        float free = std::max(0.f, aw.value - fixed);
        // Columns of 1fr and 2fr with 300 free get 100 and 200. Below a total of 1 they leave
        // space over: a lone 0.5fr takes 150 of the 300.
        fr_px = sum_fr < 1 ? free : free / sum_fr;
      } else {
        fr_px = 0;
        // Without a definite width one fr is made large enough for the most demanding item: 120
        // wide in a 2fr column asks for 60 per fr.
        for (auto& g : items) {
          TrackSize t = track(s.grid_cols, g.col);
          if (g.col_span == 1 && t.kind == TrackSize::Kind::Fr && t.value > 0)
            fr_px = std::max(fr_px, max_content_w(g, sizing_kind) / t.value);
        }
      }
      for (int c = 0; c < ncols; ++c) {
        TrackSize t = track(s.grid_cols, c);
        if (t.kind == TrackSize::Kind::Fr) cols[c] = fr_px * t.value;
      }
    } else if (iw) {
      // Auto tracks take up the remaining space (justify-content: normal).
      int nauto = 0;
      for (int c = 0; c < ncols; ++c) nauto += track(s.grid_cols, c).kind == TrackSize::Kind::Auto;
      // fixed already holds the gaps and the auto widths, so with 400 inside and 340 used, two
      // auto columns get 30 more each.
      float free = *iw - fixed;
      if (nauto && free > 0)
        for (int c = 0; c < ncols; ++c)
          if (track(s.grid_cols, c).kind == TrackSize::Kind::Auto) cols[c] += free / float(nauto);
    }
    auto span_w = [&](int c0, int span) {
      // The gaps inside the span belong to the item's area, those at its ends do not.
      float sum = gx * float(span - 1);
      for (int c = c0; c < c0 + span && c < ncols; ++c) sum += cols[c];
      return sum;
    };
    // Rows: fixed, or sized by content at the item's column width.
    std::vector<float> rows(nrows, 0.f);
    float rsum_fr = 0;
    for (int rr = 0; rr < nrows; ++rr) {
      TrackSize t = track(s.grid_rows, rr);
      if (t.kind == TrackSize::Kind::Px) rows[rr] = t.value;
      if (t.kind == TrackSize::Kind::Fr) rsum_fr += t.value;
    }
    // Needs the final column widths, so it must not be called before the columns are done.
    auto item_h = [&](const GItem& g) {
      float aw_i = std::max(0.f, span_w(g.col, g.col_span) - g.r.margin.left - g.r.margin.right);
      Opt kw = g.r.size.w ? Opt(std::max(g.r.pbw(), *g.r.size.w)) : Opt(std::max(g.r.pbw(), aw_i));
      Size sz = compute(g.id, Known{kw, std::nullopt}, Avail{AvailableSpace::definite(aw_i), AvailableSpace::max_content()},
                        cb, false);
      return sz.h + g.r.margin.top + g.r.margin.bottom;
    };
    for (auto& g : items) {
      if (g.row_span != 1 || track(s.grid_rows, g.row).kind == TrackSize::Kind::Px) continue;
      // With a definite height, fr rows are computed from the free space later, so measuring here
      // would be wasted.
      if (track(s.grid_rows, g.row).kind == TrackSize::Kind::Fr && ih) continue;
      rows[g.row] = std::max(rows[g.row], item_h(g));
    }
    for (auto& g : items) {
      if (g.row_span == 1) continue;
      // Spanning items come after the single-row ones and add only what is missing: a need of 100
      // over two auto rows holding 60 adds 20 to each. Without an auto row in the span the item
      // overflows.
      float have = gy * float(g.row_span - 1);
      int nauto = 0;
      for (int rr = g.row; rr < g.row + g.row_span; ++rr) {
        have += rows[rr];
        nauto += track(s.grid_rows, rr).kind == TrackSize::Kind::Auto;
      }
      float need = item_h(g);
      if (need > have && nauto)
        for (int rr = g.row; rr < g.row + g.row_span; ++rr)
          if (track(s.grid_rows, rr).kind == TrackSize::Kind::Auto) rows[rr] += (need - have) / float(nauto);
    }
    // Gaps and all other rows are taken off first, so fr rows share only the rest, and get 0 when
    // there is none.
    if (rsum_fr > 0 && ih) {
      float used = gy * float(std::max(0, nrows - 1));
      for (int rr = 0; rr < nrows; ++rr)
        if (track(s.grid_rows, rr).kind != TrackSize::Kind::Fr) used += rows[rr];
      float free = std::max(0.f, *ih - used);
      float per = rsum_fr < 1 ? free : free / rsum_fr;
      for (int rr = 0; rr < nrows; ++rr)
        if (track(s.grid_rows, rr).kind == TrackSize::Kind::Fr) rows[rr] = per * track(s.grid_rows, rr).value;
    }
    float total_w = ncols ? span_w(0, ncols) : 0;
    float total_h = gy * float(std::max(0, nrows - 1));
    for (float v : rows) total_h += v;

    Size out;
    out.w = w ? *w : std::max(pbw, clampv(total_w + pbw, r.min.w, r.max.w));
    out.h = h ? *h : std::max(pbh, clampv(total_h + pbh, r.min.h, r.max.h));
    if (perform) {
      std::vector<float> col_x(ncols, 0.f), row_y(nrows, 0.f);
      for (int c = 1; c < ncols; ++c) col_x[c] = col_x[c - 1] + cols[c - 1] + gx;
      for (int rr = 1; rr < nrows; ++rr) row_y[rr] = row_y[rr - 1] + rows[rr - 1] + gy;
      for (auto& g : items) {
        float area_w = span_w(g.col, g.col_span);
        float area_h = gy * float(g.row_span - 1);
        for (int rr = g.row; rr < g.row + g.row_span; ++rr) area_h += rows[rr];
        // An item without a size of its own fills its area less its margins; one with a size sits
        // at the start of the area.
        float kw = g.r.size.w ? *g.r.size.w : area_w - g.r.margin.left - g.r.margin.right;
        float kh = g.r.size.h ? *g.r.size.h : area_h - g.r.margin.top - g.r.margin.bottom;
        kw = std::max(g.r.pbw(), kw);
        kh = std::max(g.r.pbh(), kh);
        // A grid area has a definite height, so percentage heights inside the item resolve against
        // it.
        compute(g.id, Known{kw, kh}, Avail{AvailableSpace::definite(kw), AvailableSpace::definite(kh)}, cb, true,
                kHeightDefinite);
        e.nodes_[g.id].location = {pl + col_x[g.col] + g.r.margin.left, pt + row_y[g.row] + g.r.margin.top};
      }
      e.nodes_[id].content = {total_w + r.padding.left + r.padding.right, total_h + r.padding.top + r.padding.bottom};
    }
    return out;
  }

  // Zeroes the whole subtree, so a descendant of a hidden box does not report a size from an
  // earlier layout.
  void hide(LayoutId c) {
    Node& n = e.nodes_[c];
    n.location = {};
    n.size = {};
    for (uint32_t i = 0; i < n.child_count; ++i) hide(e.children_[n.first_child + i]);
  }

  // Lays out the absolutely positioned descendants whose containing block is `id`
  // (the nearest positioned ancestor), against its padding box.
  void absolutes(LayoutId id) {
    const Node& p = e.nodes_[id];
    const Edges<float>& b = p.style.border_widths;
    // In the coordinates of the node's own border box: 200 wide with borders of 2 gives an origin
    // of 2 and a width of 196.
    Bounds pad{Point{b.left, b.top}, Size{p.size.w - b.left - b.right, p.size.h - b.top - b.bottom}};
    visit_absolutes(id, Point{}, pad);
  }

  // offset is where parent's border box lies within the containing block's, summed on the way
  // down. The locations it adds up must already be stored, so this runs after the normal children
  // are laid out.
  void visit_absolutes(LayoutId parent, Point offset, const Bounds& pad) {
    const Node& pn = e.nodes_[parent];
    for (uint32_t i = 0; i < pn.child_count; ++i) {
      LayoutId c = e.children_[pn.first_child + i];
      const LayoutStyle& cs = e.nodes_[c].style;
      if (cs.display == Display::None) continue;
      // Static children are searched further because their absolute descendants belong to the same
      // containing block. Other positioned children are passed over: they run absolutes() for
      // their own.
      if (cs.position == Position::Absolute) {
        layout_absolute(c, parent, offset, pad);
      } else if (cs.position == Position::Static) {
        visit_absolutes(c, offset + e.nodes_[c].location, pad);
      }
    }
  }

  void layout_absolute(LayoutId c, LayoutId parent, Point offset, const Bounds& pad) {
    const LayoutStyle& s = e.nodes_[c].style;
    const float rem = e.rem_size_;
    Known cb{pad.size.w, pad.size.h};
    R r = resolve(s, cb);
    Opt l = s.inset.left.resolve(cb.w, rem), rt = s.inset.right.resolve(cb.w, rem);
    Opt t = s.inset.top.resolve(cb.h, rem), bt = s.inset.bottom.resolve(cb.h, rem);
    Opt w = r.size.w, h = r.size.h;
    if (w) w = std::max(r.pbw(), clampv(*w, r.min.w, r.max.w));
    if (h) h = std::max(r.pbh(), clampv(*h, r.min.h, r.max.h));
    // Two opposite insets fix an open size: 300 wide with left 10 and right 20 gives 270, less the
    // margins.
    if (!w && l && rt)
      w = std::max(r.pbw(), clampv(cb.w.value_or(0) - *l - *rt - r.margin.left - r.margin.right, r.min.w, r.max.w));
    if (!h && t && bt)
      h = std::max(r.pbh(), clampv(cb.h.value_or(0) - *t - *bt - r.margin.top - r.margin.bottom, r.min.h, r.max.h));
    if (s.aspect_ratio && *s.aspect_ratio > 0) {
      if (w && !h) h = *w / *s.aspect_ratio;
      else if (h && !w) w = *h * *s.aspect_ratio;
    }
    float avw = std::max(0.f, pad.size.w - l.value_or(0) - rt.value_or(0) - r.margin.left - r.margin.right);
    float avh = std::max(0.f, pad.size.h - t.value_or(0) - bt.value_or(0) - r.margin.top - r.margin.bottom);
    // The first call finds the sides that are still open, and the second stores the result with
    // both known. The height counts as definite only if style, insets or the ratio gave it, not
    // when it came from content.
    Size sz = compute(c, Known{w, h}, Avail{AvailableSpace::definite(avw), AvailableSpace::definite(avh)}, cb, false);
    sz = compute(c, Known{sz.w, sz.h}, Avail{AvailableSpace::definite(sz.w), AvailableSpace::definite(sz.h)}, cb, true,
                 h ? kHeightDefinite : 0);
    // Position in the containing block's border-box coordinates.
    const Node& pn = e.nodes_[parent];
    const Edges<float>& pb = pn.style.border_widths;
    R pr = resolve(pn.style, Known{});
    float x, y;
    // With both insets given, left decides the position, and likewise top over bottom below.
    if (l) x = pad.origin.x + *l + r.margin.left;
    else if (rt) x = pad.right() - *rt - r.margin.right - sz.w;
    else x = offset.x + pb.left + pr.padding.left + r.margin.left;  // static position: the parent's content start
    if (t) y = pad.origin.y + *t + r.margin.top;
    else if (bt) y = pad.bottom() - *bt - r.margin.bottom - sz.h;
    else y = offset.y + pb.top + pr.padding.top + r.margin.top;
    // Turned back from the containing block to the direct parent, because the final walk adds
    // parent origins: x 50 with the parent at 30 is stored as 20.
    e.nodes_[c].location = Point{x, y} - offset;
  }

  // Has to be set before compute() runs, as it makes a static root lay out its absolute
  // descendants.
  LayoutId root_ = 0;
};

// Ids are indexes into nodes_, so ids handed out before this call must not be used after it.
void LayoutEngine::clear() {
  nodes_.clear();
  children_.clear();
  measures_.clear();
  measure_calls_ = 0;
}

// The child ids are copied into one contiguous run of children_, so the caller's span need not
// outlive the call. The children must have been requested before.
LayoutId LayoutEngine::request_layout(const LayoutStyle& style, std::span<const LayoutId> children) {
  Node n;
  n.style = style;
  n.first_child = uint32_t(children_.size());
  n.child_count = uint32_t(children.size());
  children_.insert(children_.end(), children.begin(), children.end());
  nodes_.push_back(std::move(n));
  return LayoutId(nodes_.size() - 1);
}

// A measured node is a leaf: it gets no children, and its size comes from measure wherever style
// or parent leave a side open.
LayoutId LayoutEngine::request_measured_layout(const LayoutStyle& style, MeasureFn measure) {
  Node n;
  n.style = style;
  n.measure = int32_t(measures_.size());
  measures_.push_back(std::move(measure));
  nodes_.push_back(std::move(n));
  return LayoutId(nodes_.size() - 1);
}

void LayoutEngine::compute_layout(LayoutId root, SizeOf<AvailableSpace> available) {
  // Sizes from an earlier run are dropped: the cache key does not include the rem size, so a stale
  // entry could pass for a match.
  for (auto& n : nodes_) n.cache_len = n.cache_next = 0;
  LayoutAlgo algo{*this};
  algo.root_ = root;
  Known known{};
  Known cb{available.w.is_definite() ? Opt(available.w.value) : std::nullopt,
           available.h.is_definite() ? Opt(available.h.value) : std::nullopt};
  const LayoutStyle& s = nodes_[root].style;
  LayoutAlgo::R r = algo.resolve(s, cb);
  // The root fills the available width (as a block does); its height follows its style or content.
  if (available.w.is_definite() && !r.size.w)
    known.w = std::max(0.f, available.w.value - r.margin.left - r.margin.right);
  algo.compute(root, known, available, cb, true);  // the root's height is its content's unless styled
  // The root has no parent to place it, so its own margins become its location.
  nodes_[root].location = {r.margin.left, r.margin.top};
  // Absolute origins, parents before children.
  std::vector<std::pair<LayoutId, Point>> stack{{root, Point{}}};
  // A node's absolute origin is final before its children are pushed, so the order in which
  // siblings are taken does not matter.
  while (!stack.empty()) {
    auto [id, parent_origin] = stack.back();
    stack.pop_back();
    Node& n = nodes_[id];
    n.absolute = parent_origin + n.location;
    for (uint32_t i = 0; i < n.child_count; ++i) stack.emplace_back(children_[n.first_child + i], n.absolute);
  }
}

Bounds LayoutEngine::layout_bounds(LayoutId id) const {
  // Meaningful only after compute_layout; at() throws for an id out of range.
  const Node& n = nodes_.at(id);
  return Bounds{n.absolute, n.size};
}

// For a flex or grid container the extent of its children with its padding, which can exceed its
// own size; for a measured leaf its outer size, and zero for a box without children.
Size LayoutEngine::content_size(LayoutId id) const { return nodes_.at(id).content; }

}  // namespace gui
