/*
 * Holds the values that describe an element's layout, paint and text, and the chained calls that
 * set them. StyleMethods wraps each setting in a closure and appends it to the list that the
 * derived class returns from style_edits(). StyleRefinement::apply then runs the closures in order
 * on a Style, so a later call wins over an earlier one on the same field. Text settings stay a
 * TextStyleRefinement inside the Style, because they can only be completed against the inherited
 * TextStyle. Lengths also stay symbolic until resolve is given a base and a root font size.
 */
#pragma once
// Styles: a resolved Style per element per frame, built from refinements (the builder calls,
// hover/active/group-hover edits), plus the inherited text style.
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "color.h"
#include "geometry.h"

namespace gui {

// A length: px, rems (of the root font size) or a fraction of the containing block; auto otherwise.
struct Length {
  enum class Kind : uint8_t { Auto, Px, Rems, Percent };
  Kind kind = Kind::Auto;
  // Percent stores a fraction, so half is 0.5 and not 50. Auto ignores the value.
  float value = 0;
  constexpr bool is_auto() const { return kind == Kind::Auto; }
  // Compares the value as well as the kind, so 1 rem and 16 px are unequal even where they resolve
  // to the same size.
  constexpr bool operator==(const Length&) const = default;
  // Resolves against a base for percentages; none when auto, or percent without a base.
  std::optional<float> resolve(std::optional<float> percent_base, float rem_size) const {
    // With a rem_size of 16, rems(1.5f) gives 24; with a base of 200, pct(25) gives 50. A caller
    // that gets nothing back has to choose the size itself.
    switch (kind) {
      case Kind::Auto: return std::nullopt;
      case Kind::Px: return value;
      case Kind::Rems: return value * rem_size;
      case Kind::Percent:
        if (!percent_base) return std::nullopt;
        return value * *percent_base;
    }
    // Each enumerator returns above; this covers a kind outside the enum and gives every path a
    // return value.
    return std::nullopt;
  }
};

constexpr Length px(float v) { return {Length::Kind::Px, v}; }
constexpr Length rems(float v) { return {Length::Kind::Rems, v}; }
// pct(50) is half the containing block.
constexpr Length pct(float v) { return {Length::Kind::Percent, v / 100.f}; }
// Takes the fraction as it is: relative(0.5f) equals pct(50).
constexpr Length relative(float fraction) { return {Length::Kind::Percent, fraction}; }
// The underscore is needed because auto is a keyword.
constexpr Length auto_() { return {}; }

enum class Display : uint8_t { Block, Flex, Grid, None };
enum class FlexDirection : uint8_t { Row, Column, RowReverse, ColumnReverse };
enum class FlexWrap : uint8_t { NoWrap, Wrap };
enum class Align : uint8_t { Start, End, Center, Stretch, Baseline };  // baseline behaves as start
// Serves both justify_content and align_content, which is why Stretch stands beside the spacing
// modes.
enum class Justify : uint8_t { Start, End, Center, SpaceBetween, SpaceAround, SpaceEvenly, Stretch };
enum class Position : uint8_t { Static, Relative, Absolute };
enum class Overflow : uint8_t { Visible, Hidden, Scroll };
enum class BorderStyle : uint8_t { Solid, Dashed };
enum class CursorStyle : uint8_t {
  Arrow, IBeam, PointingHand, OpenHand, ClosedHand, ResizeLeftRight, ResizeUpDown, ResizeNwse, ResizeNesw,
  NotAllowed, Hidden
};

// A grid track: fixed, fraction of the free space, or sized by content.
struct TrackSize {
  enum class Kind : uint8_t { Px, Fr, Auto };
  Kind kind = Kind::Auto;
  float value = 0;
  bool operator==(const TrackSize&) const = default;
};
constexpr TrackSize track_px(float v) { return {TrackSize::Kind::Px, v}; }
constexpr TrackSize fr(float v) { return {TrackSize::Kind::Fr, v}; }
constexpr TrackSize track_auto() { return {TrackSize::Kind::Auto, 0}; }
// A negative n gives an empty list; without the max it would turn into a huge unsigned count.
inline std::vector<TrackSize> repeat(int n, TrackSize t) { return std::vector<TrackSize>(std::max(0, n), t); }

// Grid line placement: 1-based line numbers as in CSS; 0 means unset.
struct GridPlacement {
  // The three numbers are set by separate calls, such as col_start and col_span, and each call
  // leaves the other two as they were.
  int start = 0, end = 0, span = 0;
  bool operator==(const GridPlacement&) const = default;
};

// Everything the layout engine reads. Sizes are border-box sizes.
struct LayoutStyle {
  Display display = Display::Block;
  Position position = Position::Static;
  FlexDirection flex_direction = FlexDirection::Row;
  FlexWrap flex_wrap = FlexWrap::NoWrap;
  // By default an item doesn't grow into free space but may shrink when space is short.
  float flex_grow = 0, flex_shrink = 1;
  Length flex_basis = auto_();
  // Unset is kept apart from an explicit Start, so a reader can tell that nothing was asked for.
  std::optional<Align> align_items, align_self;
  std::optional<Justify> align_content;  // distribution of flex lines / grid rows
  Justify justify_content = Justify::Start;
  SizeOf<float> gap{0, 0};  // w = column gap, h = row gap
  // A default Length is Auto, so no size or limit applies until one is set.
  SizeOf<Length> size{}, min_size{}, max_size{};
  std::optional<float> aspect_ratio;  // width / height
  // Padding and margin spell out zero because a default Length is Auto. The inset below keeps
  // Auto, so an unset side differs from one set to px(0).
  Edges<Length> padding{px(0), px(0), px(0), px(0)};
  Edges<Length> margin{px(0), px(0), px(0), px(0)};
  Edges<Length> inset{};
  Edges<float> border_widths{};
  SizeOf<Overflow> overflow{Overflow::Visible, Overflow::Visible};
  std::vector<TrackSize> grid_cols, grid_rows;
  GridPlacement grid_col, grid_row;
};

struct UnderlineStyle {
  float thickness = 1;
  std::optional<Hsla> color;  // none: the text colour
  bool wavy = false;
  bool operator==(const UnderlineStyle&) const = default;
};
struct StrikethroughStyle {
  float thickness = 1;
  std::optional<Hsla> color;
  bool operator==(const StrikethroughStyle&) const = default;
};

enum class WhiteSpace : uint8_t { Normal, Nowrap };
enum class TextAlign : uint8_t { Left, Center, Right };

// Line height: absolute pixels, or a multiple of the font size.
struct LineHeight {
  bool relative = true;
  float value = 1.3f;
  // A relative 1.5 at font size 20 gives 30 px, and follows the font size when it changes; an
  // absolute value ignores it.
  float to_px(float font_size) const { return relative ? value * font_size : value; }
  bool operator==(const LineHeight&) const = default;
};

struct FontFeature {
  std::string tag;  // four letters, "liga"
  // By OpenType convention 1 turns a feature on and 0 turns it off, so naming only the tag enables
  // it.
  uint32_t value = 1;
  bool operator==(const FontFeature&) const = default;
};

// The inherited text style, as text elements see it during layout and paint.
struct TextStyle {
  std::string font_family = ".SystemUIFont";
  std::vector<std::string> font_fallbacks;
  std::vector<FontFeature> font_features;
  // In px and already resolved; a percent font size in a refinement multiplies this number.
  float font_size = 16;
  LineHeight line_height;
  float font_weight = 400;
  bool italic = false;
  Hsla color = black();
  std::optional<Hsla> background;
  std::optional<UnderlineStyle> underline;
  std::optional<StrikethroughStyle> strikethrough;
  float letter_spacing = 0;
  WhiteSpace white_space = WhiteSpace::Normal;
  std::optional<std::string> truncate;  // the string appended where a row is cut ("…")
  std::optional<size_t> line_clamp;
  TextAlign align = TextAlign::Left;
  // The default style gives 16 * 1.3 = 20.8 px.
  float line_height_px() const { return line_height.to_px(font_size); }
  bool operator==(const TextStyle&) const = default;
};

// Set fields override the inherited ones.
struct TextStyleRefinement {
  std::optional<std::string> font_family;
  std::optional<std::vector<std::string>> font_fallbacks;
  std::optional<std::vector<FontFeature>> font_features;
  // A percent is taken of the inherited size: pct(150) over 16 gives 24. Auto leaves the inherited
  // size in place.
  std::optional<Length> font_size;  // px or rems
  std::optional<LineHeight> line_height;
  std::optional<float> font_weight;
  std::optional<bool> italic;
  std::optional<Hsla> color;
  // The outer optional says whether this refinement touches the field, the inner one is the value
  // it sets. An engaged outer with an empty inner removes an inherited background, while an empty
  // outer lets it through. The other nested optionals below work the same way.
  std::optional<std::optional<Hsla>> background;
  std::optional<std::optional<UnderlineStyle>> underline;
  std::optional<std::optional<StrikethroughStyle>> strikethrough;
  std::optional<float> letter_spacing;
  std::optional<WhiteSpace> white_space;
  std::optional<std::optional<std::string>> truncate;
  std::optional<std::optional<size_t>> line_clamp;
  std::optional<TextAlign> align;

  bool empty() const;
  // Fields set in over win; fields it leaves unset keep their value here.
  void merge(const TextStyleRefinement& over);
  // Works on its own copy of base, so the parent's style can be passed on to other children
  // unchanged.
  TextStyle apply_to(TextStyle base, float rem_size) const;
};

// A resolved element style.
struct Style {
  LayoutStyle layout;
  std::optional<Background> background;
  // Transparent at first, so a border width alone doesn't make has_paint true; border_color has to
  // supply some alpha.
  Hsla border_color = transparent_black();
  BorderStyle border_style = BorderStyle::Solid;
  Corners<float> corner_radii{};  // px; infinity means fully rounded
  std::vector<BoxShadow> box_shadow;
  float opacity = 1;
  std::optional<CursorStyle> cursor;
  // Separate from Display::None: invisible() clears this flag and leaves the layout settings
  // alone.
  bool visible = true;
  // Only the element's own text settings; apply_to joins them with the inherited style.
  TextStyleRefinement text;

  // Tells whether the box itself has something to draw: a background, a shadow, or a border with
  // both alpha and at least one positive width. Opacity, visible and the text settings play no
  // part in the answer.
  bool has_paint() const {
    return background || !box_shadow.empty() ||
           (border_color.a > 0 && (layout.border_widths.top > 0 || layout.border_widths.right > 0 ||
                                   layout.border_widths.bottom > 0 || layout.border_widths.left > 0));
  }
};

// A refinement is a list of edits applied in order to a Style (builder calls append to it).
class StyleRefinement;

// The base for builders: D derives from StyleMethods<D> and must offer style_edits(), returning a
// reference to a vector of Edit. Calls return D&& so a chain on a temporary can be moved straight
// into its destination. On a named object the result still refers to that object, so initialising
// another D from it moves the contents out.
template <class D>
class StyleMethods {
 public:
  using Edit = std::function<void(Style&)>;

  // display
  D&& block() { return set([](Style& s) { s.layout.display = Display::Block; }); }
  // Leaves the direction as it is, which is Row unless an earlier edit changed it.
  D&& flex() { return set([](Style& s) { s.layout.display = Display::Flex; }); }
  // The direction calls also switch the display to Flex, so flex() isn't needed before them.
  D&& flex_row() { return set([](Style& s) { s.layout.display = Display::Flex; s.layout.flex_direction = FlexDirection::Row; }); }
  D&& flex_col() { return set([](Style& s) { s.layout.display = Display::Flex; s.layout.flex_direction = FlexDirection::Column; }); }
  D&& flex_row_reverse() { return set([](Style& s) { s.layout.display = Display::Flex; s.layout.flex_direction = FlexDirection::RowReverse; }); }
  D&& flex_col_reverse() { return set([](Style& s) { s.layout.display = Display::Flex; s.layout.flex_direction = FlexDirection::ColumnReverse; }); }
  // Sets only the wrapping; the display must be made Flex by another call.
  D&& flex_wrap() { return set([](Style& s) { s.layout.flex_wrap = FlexWrap::Wrap; }); }
  D&& grid() { return set([](Style& s) { s.layout.display = Display::Grid; }); }
  // Writes the same field as block(), flex() and grid(), so any of those called later shows the
  // element again.
  D&& hidden() { return set([](Style& s) { s.layout.display = Display::None; }); }
  // Doesn't touch display, so a later flex() or block() won't undo it.
  D&& invisible() { return set([](Style& s) { s.visible = false; }); }
  // flex
  D&& flex_1() { return set([](Style& s) { s.layout.flex_grow = 1; s.layout.flex_shrink = 1; s.layout.flex_basis = pct(0); }); }
  // Differs from flex_1 only in the basis, Auto instead of 0 percent; in CSS flexbox the item then
  // starts from its own size before free space is shared out.
  D&& flex_auto() { return set([](Style& s) { s.layout.flex_grow = 1; s.layout.flex_shrink = 1; s.layout.flex_basis = auto_(); }); }
  // Leaves flex_basis alone: after flex_1() the basis of 0 percent remains.
  D&& flex_none() { return set([](Style& s) { s.layout.flex_grow = 0; s.layout.flex_shrink = 0; }); }
  D&& flex_grow(float f = 1) { return set([f](Style& s) { s.layout.flex_grow = f; }); }
  D&& flex_shrink(float f = 1) { return set([f](Style& s) { s.layout.flex_shrink = f; }); }
  D&& flex_shrink_0() { return flex_shrink(0); }
  D&& flex_basis(Length l) { return set([l](Style& s) { s.layout.flex_basis = l; }); }
  D&& items_start() { return align_items(Align::Start); }
  D&& items_center() { return align_items(Align::Center); }
  D&& items_end() { return align_items(Align::End); }
  D&& items_stretch() { return align_items(Align::Stretch); }
  D&& items_baseline() { return align_items(Align::Baseline); }
  D&& align_items(Align a) { return set([a](Style& s) { s.layout.align_items = a; }); }
  D&& self_start() { return align_self(Align::Start); }
  D&& self_center() { return align_self(Align::Center); }
  D&& self_end() { return align_self(Align::End); }
  D&& self_stretch() { return align_self(Align::Stretch); }
  D&& align_self(Align a) { return set([a](Style& s) { s.layout.align_self = a; }); }
  D&& justify_start() { return justify(Justify::Start); }
  D&& justify_center() { return justify(Justify::Center); }
  D&& justify_end() { return justify(Justify::End); }
  D&& justify_between() { return justify(Justify::SpaceBetween); }
  D&& justify_around() { return justify(Justify::SpaceAround); }
  D&& justify_evenly() { return justify(Justify::SpaceEvenly); }
  D&& justify(Justify j) { return set([j](Style& s) { s.layout.justify_content = j; }); }
  D&& content_start() { return align_content(Justify::Start); }
  D&& content_center() { return align_content(Justify::Center); }
  D&& content_end() { return align_content(Justify::End); }
  D&& content_stretch() { return align_content(Justify::Stretch); }
  D&& content_between() { return align_content(Justify::SpaceBetween); }
  // Takes a Justify rather than an Align, since it spreads whole lines or rows and needs the
  // spacing modes.
  D&& align_content(Justify a) { return set([a](Style& s) { s.layout.align_content = a; }); }
  // Sets both gaps, so call gap_x or gap_y after it to change one of them.
  D&& gap(float v) { return set([v](Style& s) { s.layout.gap = {v, v}; }); }
  D&& gap_x(float v) { return set([v](Style& s) { s.layout.gap.w = v; }); }
  D&& gap_y(float v) { return set([v](Style& s) { s.layout.gap.h = v; }); }
  // grid
  D&& grid_cols(std::vector<TrackSize> t) { return set([t = std::move(t)](Style& s) { s.layout.grid_cols = t; }); }
  // grid_cols(3) makes three equal fr(1) tracks; 0 or less leaves the list empty.
  D&& grid_cols(int n) { return grid_cols(repeat(n, fr(1))); }
  // The edit copies the captured list instead of moving it, because the same edit may run on many
  // Styles.
  D&& grid_rows(std::vector<TrackSize> t) { return set([t = std::move(t)](Style& s) { s.layout.grid_rows = t; }); }
  D&& grid_rows(int n) { return grid_rows(repeat(n, fr(1))); }
  D&& col_start(int n) { return set([n](Style& s) { s.layout.grid_col.start = n; }); }
  D&& col_end(int n) { return set([n](Style& s) { s.layout.grid_col.end = n; }); }
  D&& col_span(int n) { return set([n](Style& s) { s.layout.grid_col.span = n; }); }
  D&& row_start(int n) { return set([n](Style& s) { s.layout.grid_row.start = n; }); }
  D&& row_end(int n) { return set([n](Style& s) { s.layout.grid_row.end = n; }); }
  D&& row_span(int n) { return set([n](Style& s) { s.layout.grid_row.span = n; }); }
  // size
  D&& w(Length l) { return set([l](Style& s) { s.layout.size.w = l; }); }
  D&& h(Length l) { return set([l](Style& s) { s.layout.size.h = l; }); }
  // Overwrites width and height together, so a w() or h() meant to differ has to follow it.
  D&& size(Length l) { return set([l](Style& s) { s.layout.size = {l, l}; }); }
  // A percent of the containing block, so it resolves only where that width is known.
  D&& w_full() { return w(pct(100)); }
  D&& h_full() { return h(pct(100)); }
  D&& size_full() { return size(pct(100)); }
  D&& min_w(Length l) { return set([l](Style& s) { s.layout.min_size.w = l; }); }
  D&& min_h(Length l) { return set([l](Style& s) { s.layout.min_size.h = l; }); }
  D&& max_w(Length l) { return set([l](Style& s) { s.layout.max_size.w = l; }); }
  D&& max_h(Length l) { return set([l](Style& s) { s.layout.max_size.h = l; }); }
  D&& aspect_ratio(float r) { return set([r](Style& s) { s.layout.aspect_ratio = r; }); }
  // spacing
  D&& p(float v) { return set([v](Style& s) { s.layout.padding = Edges<Length>::all(px(v)); }); }
  // A bare number means px; this overload admits rems, fractions and Auto.
  D&& p(Length v) { return set([v](Style& s) { s.layout.padding = Edges<Length>::all(v); }); }
  // Named with an underscore because a member called px would hide the free px() that these bodies
  // call.
  D&& px_(float v) { return set([v](Style& s) { s.layout.padding.left = s.layout.padding.right = px(v); }); }
  D&& py(float v) { return set([v](Style& s) { s.layout.padding.top = s.layout.padding.bottom = px(v); }); }
  D&& pt(float v) { return set([v](Style& s) { s.layout.padding.top = px(v); }); }
  D&& pr(float v) { return set([v](Style& s) { s.layout.padding.right = px(v); }); }
  D&& pb(float v) { return set([v](Style& s) { s.layout.padding.bottom = px(v); }); }
  D&& pl(float v) { return set([v](Style& s) { s.layout.padding.left = px(v); }); }
  D&& pt(Length v) { return set([v](Style& s) { s.layout.padding.top = v; }); }
  // Among the single padding sides, only top and left accept a Length; for the others use
  // p(Length) and then override sides.
  D&& pl(Length v) { return set([v](Style& s) { s.layout.padding.left = v; }); }
  D&& m(float v) { return set([v](Style& s) { s.layout.margin = Edges<Length>::all(px(v)); }); }
  D&& m(Length v) { return set([v](Style& s) { s.layout.margin = Edges<Length>::all(v); }); }
  // Takes px only. Auto side margins need m(Length), or ml(Length) for the left one.
  D&& mx(float v) { return set([v](Style& s) { s.layout.margin.left = s.layout.margin.right = px(v); }); }
  D&& my(float v) { return set([v](Style& s) { s.layout.margin.top = s.layout.margin.bottom = px(v); }); }
  D&& mt(float v) { return set([v](Style& s) { s.layout.margin.top = px(v); }); }
  D&& mr(float v) { return set([v](Style& s) { s.layout.margin.right = px(v); }); }
  D&& mb(float v) { return set([v](Style& s) { s.layout.margin.bottom = px(v); }); }
  D&& ml(float v) { return set([v](Style& s) { s.layout.margin.left = px(v); }); }
  D&& mt(Length v) { return set([v](Style& s) { s.layout.margin.top = v; }); }
  D&& ml(Length v) { return set([v](Style& s) { s.layout.margin.left = v; }); }
  // position
  D&& relative() { return set([](Style& s) { s.layout.position = Position::Relative; }); }
  D&& absolute() { return set([](Style& s) { s.layout.position = Position::Absolute; }); }
  D&& top(Length l) { return set([l](Style& s) { s.layout.inset.top = l; }); }
  D&& right(Length l) { return set([l](Style& s) { s.layout.inset.right = l; }); }
  D&& bottom(Length l) { return set([l](Style& s) { s.layout.inset.bottom = l; }); }
  D&& left(Length l) { return set([l](Style& s) { s.layout.inset.left = l; }); }
  // Writes all four sides, so top(), right(), bottom() or left() must come after it to stand out.
  D&& inset(Length l) { return set([l](Style& s) { s.layout.inset = Edges<Length>::all(l); }); }
  // border
  D&& border(float w) { return set([w](Style& s) { s.layout.border_widths = Edges<float>::all(w); }); }
  D&& border_t(float w) { return set([w](Style& s) { s.layout.border_widths.top = w; }); }
  D&& border_r(float w) { return set([w](Style& s) { s.layout.border_widths.right = w; }); }
  D&& border_b(float w) { return set([w](Style& s) { s.layout.border_widths.bottom = w; }); }
  D&& border_l(float w) { return set([w](Style& s) { s.layout.border_widths.left = w; }); }
  // One colour serves all four sides, whatever their widths.
  D&& border_color(Hsla c) { return set([c](Style& s) { s.border_color = c; }); }
  D&& border_dashed() { return set([](Style& s) { s.border_style = BorderStyle::Dashed; }); }
  // corners
  D&& rounded(float r) { return set([r](Style& s) { s.corner_radii = Corners<float>::all(r); }); }
  D&& rounded_tl(float r) { return set([r](Style& s) { s.corner_radii.top_left = r; }); }
  D&& rounded_tr(float r) { return set([r](Style& s) { s.corner_radii.top_right = r; }); }
  D&& rounded_br(float r) { return set([r](Style& s) { s.corner_radii.bottom_right = r; }); }
  D&& rounded_bl(float r) { return set([r](Style& s) { s.corner_radii.bottom_left = r; }); }
  // The calls for a pair of corners leave the other two alone: rounded(8) followed by rounded_t(0)
  // keeps 8 at the bottom.
  D&& rounded_t(float r) { return set([r](Style& s) { s.corner_radii.top_left = s.corner_radii.top_right = r; }); }
  D&& rounded_b(float r) { return set([r](Style& s) { s.corner_radii.bottom_left = s.corner_radii.bottom_right = r; }); }
  D&& rounded_l(float r) { return set([r](Style& s) { s.corner_radii.top_left = s.corner_radii.bottom_left = r; }); }
  D&& rounded_r(float r) { return set([r](Style& s) { s.corner_radii.top_right = s.corner_radii.bottom_right = r; }); }
  D&& rounded_full() { return rounded(std::numeric_limits<float>::infinity()); }
  // fill
  D&& bg(Hsla c) { return set([c](Style& s) { s.background = Background{c}; }); }
  // Shares one field with the solid colour, so the last bg() call replaces the other kind.
  D&& bg(LinearGradient g) { return set([g = std::move(g)](Style& s) { s.background = Background{g}; }); }
  // Replaces the whole list instead of adding to it; an empty vector removes the shadows.
  D&& shadow(std::vector<BoxShadow> v) { return set([v = std::move(v)](Style& s) { s.box_shadow = v; }); }
  // Stored as given, with no clamping to the range 0 to 1.
  D&& opacity(float f) { return set([f](Style& s) { s.opacity = f; }); }
  // overflow
  D&& overflow_hidden() { return set([](Style& s) { s.layout.overflow = {Overflow::Hidden, Overflow::Hidden}; }); }
  D&& overflow_x_hidden() { return set([](Style& s) { s.layout.overflow.w = Overflow::Hidden; }); }
  D&& overflow_y_hidden() { return set([](Style& s) { s.layout.overflow.h = Overflow::Hidden; }); }
  // The w member of overflow is the horizontal axis and h the vertical one; the other axis keeps
  // its setting.
  D&& overflow_x_scroll() { return set([](Style& s) { s.layout.overflow.w = Overflow::Scroll; }); }
  D&& overflow_y_scroll() { return set([](Style& s) { s.layout.overflow.h = Overflow::Scroll; }); }
  // cursor
  D&& cursor(CursorStyle c) { return set([c](Style& s) { s.cursor = c; }); }
  D&& cursor_pointer() { return cursor(CursorStyle::PointingHand); }
  // text (inherited by descendants)
  D&& text_color(Hsla c) { return set([c](Style& s) { s.text.color = c; }); }
  D&& font_family(std::string f) { return set([f = std::move(f)](Style& s) { s.text.font_family = f; }); }
  D&& font_fallbacks(std::vector<std::string> v) { return set([v = std::move(v)](Style& s) { s.text.font_fallbacks = v; }); }
  D&& font_features(std::vector<FontFeature> v) { return set([v = std::move(v)](Style& s) { s.text.font_features = v; }); }
  D&& text_size(float v) { return text_size(px(v)); }
  // Kept as a Length because neither the inherited size nor the rem size is known while building.
  D&& text_size(Length l) { return set([l](Style& s) { s.text.font_size = l; }); }
  D&& line_height(float px_) { return set([px_](Style& s) { s.text.line_height = LineHeight{false, px_}; }); }
  D&& line_height(Length l) {
    return set([l](Style& s) {
      // A fraction becomes a multiple of the font size: relative(1.5f) at font size 20 gives 30
      // px. An Auto length matches none of the branches and leaves the line height unchanged.
      if (l.kind == Length::Kind::Percent) s.text.line_height = LineHeight{true, l.value};
      else if (l.kind == Length::Kind::Rems) s.text.line_height = LineHeight{false, l.value * 16.f};
      else if (l.kind == Length::Kind::Px) s.text.line_height = LineHeight{false, l.value};
    });
  }
  D&& font_weight(float w) { return set([w](Style& s) { s.text.font_weight = w; }); }
  D&& italic() { return set([](Style& s) { s.text.italic = true; }); }
  D&& letter_spacing(float v) { return set([v](Style& s) { s.text.letter_spacing = v; }); }
  D&& whitespace_nowrap() { return set([](Style& s) { s.text.white_space = WhiteSpace::Nowrap; }); }
  D&& whitespace_normal() { return set([](Style& s) { s.text.white_space = WhiteSpace::Normal; }); }
  // Also turns wrapping off, so a later whitespace_normal() brings wrapping back but keeps the
  // ellipsis.
  D&& truncate() { return set([](Style& s) { s.text.white_space = WhiteSpace::Nowrap; s.text.truncate = std::optional<std::string>("…"); }); }
  // Sets only the cut marker; add whitespace_nowrap() where the text should also stay on one line.
  D&& truncate_with(std::string t) { return set([t = std::move(t)](Style& s) { s.text.truncate = std::optional<std::string>(t); }); }
  // The inner optional is spelled out to mark a set value, as opposed to an engaged outer optional
  // that clears an inherited clamp.
  D&& line_clamp(size_t n) { return set([n](Style& s) { s.text.line_clamp = std::optional<size_t>(n); }); }
  D&& text_left() { return set([](Style& s) { s.text.align = TextAlign::Left; }); }
  D&& text_center() { return set([](Style& s) { s.text.align = TextAlign::Center; }); }
  D&& text_right() { return set([](Style& s) { s.text.align = TextAlign::Right; }); }
  D&& text_bg(Hsla c) { return set([c](Style& s) { s.text.background = std::optional<Hsla>(c); }); }
  // With no argument this gives a straight line of thickness 1 in the text colour.
  D&& underline(UnderlineStyle u = {}) { return set([u](Style& s) { s.text.underline = std::optional<UnderlineStyle>(u); }); }
  D&& strikethrough(StrikethroughStyle t = {}) { return set([t](Style& s) { s.text.strikethrough = std::optional<StrikethroughStyle>(t); }); }

 protected:
  // Every setter ends up here. The static_casts reach the derived object without a virtual call,
  // which holds only while D is the class actually derived from this base.
  D&& set(Edit e) {
    auto& edits = static_cast<D*>(this)->style_edits();
    // Makes room for eight edits at the first call, so a short chain doesn't reallocate
    // repeatedly.
    if (edits.empty()) edits.reserve(8);
    edits.push_back(std::move(e));
    // Only a cast: nothing leaves the object until the caller constructs or assigns from the
    // result.
    return std::move(*static_cast<D*>(this));
  }
};

// A refinement that stands on its own, built with the same calls as an element and then applied or
// appended elsewhere.
class StyleRefinement : public StyleMethods<StyleRefinement> {
 public:
  std::vector<std::function<void(Style&)>>& style_edits() { return edits_; }
  const std::vector<std::function<void(Style&)>>& style_edits() const { return edits_; }
  bool empty() const { return edits_.empty(); }
  // Changes only the fields its edits name, so s keeps everything else. The list isn't consumed
  // and can be applied again to a fresh Style.
  void apply(Style& s) const {
    for (const auto& e : edits_) e(s);
  }
  // The edits of o go last and so win over the ones already here. o must be a different object,
  // since vector::insert can't take a range from the vector it changes.
  void append(const StyleRefinement& o) { edits_.insert(edits_.end(), o.edits_.begin(), o.edits_.end()); }

 private:
  // Order matters: this is the order of the builder calls, and apply replays it.
  std::vector<std::function<void(Style&)>> edits_;
};

}  // namespace gui
