#pragma once
// The text system: fonts (system faces through fontconfig, faces registered from memory, the
// logical family map), fallback per grapheme cluster, shaping with HarfBuzz into lines whose
// glyphs carry exact UTF-8 byte indexes, soft wrapping, and a shaping cache.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "color.h"
#include "geometry.h"
#include "result.h"
#include "style.h"

namespace gui {

class App;
class Window;

enum class FontStyle : uint8_t { Normal, Italic };

// Font names and lists kept once for the whole process: a copy is a pointer, so a run is
// copied as plain bytes (a long line of CJK prose holds a run for each punctuation mark, tens of
// thousands), and two are equal when their contents are. Few are ever made.

// A family name; ".SystemUIFont" by default.
class FamilyName {
 public:
  FamilyName();
  FamilyName(std::string_view name);
  FamilyName(const std::string& name) : FamilyName(std::string_view(name)) {}
  FamilyName(const char* name) : FamilyName(std::string_view(name)) {}
  const std::string& str() const { return *name_; }
  operator const std::string&() const { return *name_; }
  operator std::string_view() const { return *name_; }
  bool empty() const { return name_->empty(); }
  bool operator==(const FamilyName& o) const { return name_ == o.name_; }
  bool operator==(const std::string& o) const { return *name_ == o; }
  bool operator==(std::string_view o) const { return *name_ == o; }
  bool operator==(const char* o) const { return *name_ == o; }
  // Stands for the name (the same for equal names while the process runs).
  uintptr_t identity() const { return reinterpret_cast<uintptr_t>(name_); }

 private:
  const std::string* name_;
};

// A list of family names (fallbacks) or of OpenType features.
template <class T>
class SharedList {
 public:
  SharedList() = default;
  SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}
  SharedList(const std::vector<T>& items) : SharedList(std::vector<T>(items)) {}
  SharedList(std::vector<T>&& items);
  const std::vector<T>& items() const;
  typename std::vector<T>::const_iterator begin() const { return items().begin(); }
  typename std::vector<T>::const_iterator end() const { return items().end(); }
  size_t size() const { return items().size(); }
  bool empty() const { return items().empty(); }
  const T& operator[](size_t i) const { return items()[i]; }
  bool operator==(const SharedList& o) const { return list_ == o.list_; }
  bool operator==(const std::vector<T>& o) const { return items() == o; }
  uintptr_t identity() const { return reinterpret_cast<uintptr_t>(list_); }

 private:
  const std::vector<T>* list_ = nullptr;  // none: empty
};
using FontList = SharedList<std::string>;
using FeatureList = SharedList<FontFeature>;
extern template class SharedList<std::string>;
extern template class SharedList<FontFeature>;

struct Font {
  FamilyName family;
  FeatureList features;
  FontList fallbacks;
  float weight = 400;
  FontStyle style = FontStyle::Normal;
  bool operator==(const Font&) const = default;
};

// A face at a weight and style, as resolved; synthetic italic is painted with a shear.
struct FontId {
  uint32_t value = 0;
  constexpr bool operator==(const FontId&) const = default;
};

// Face metrics in font units; multiply by font_size / units_per_em for pixels.
struct FontMetrics {
  float units_per_em = 1000;
  float ascent = 0, descent = 0;                 // both positive: above and below the baseline
  float underline_position = -100;               // negative: below the baseline
  float underline_thickness = 50;
  float strikeout_position = 300;                // above the baseline
  float strikeout_thickness = 50;
  float scale(float font_size) const { return font_size / units_per_em; }
};

// Copied as plain bytes: a long line may hold tens of thousands of runs.
struct TextRun {
  size_t len = 0;  // bytes of the line's UTF-8 text
  Font font;
  Hsla color = black();
  std::optional<Hsla> background;
  std::optional<UnderlineStyle> underline;
  std::optional<StrikethroughStyle> strikethrough;
  bool operator==(const TextRun&) const = default;
};
static_assert(std::is_trivially_copyable_v<TextRun>);

// A byte offset in a line, held in 32 bits so that a glyph takes 20 bytes: a line of a million
// glyphs is copied, wrapped and painted from its record. Reads as a size_t.
struct GlyphIndex {
  uint32_t value = 0;
  constexpr GlyphIndex() = default;
  constexpr GlyphIndex(size_t i) : value(uint32_t(i)) {}
  constexpr operator size_t() const { return value; }
  constexpr GlyphIndex& operator+=(size_t d) {
    value += uint32_t(d);
    return *this;
  }
};

struct ShapedGlyph {
  uint32_t id = 0;
  float x = 0;             // pen position plus offset, from the line's start
  float y_offset = 0;      // downward
  GlyphIndex index;        // byte in the line where the glyph's cluster starts
  bool is_emoji = false;
  bool operator==(const ShapedGlyph&) const = default;
};
static_assert(sizeof(ShapedGlyph) == 20);

// The glyphs of a shaped run, read as values. Their storage is shared and never changed once
// shared: a copy of a line costs its runs, not its glyphs, and a long line's runs show the glyphs
// of its pieces where the pieces' cache entries keep them, each moved by where the piece starts
// (x and bytes), so an edit puts together only its own piece.
class GlyphList {
 public:
  GlyphList() = default;
  GlyphList(std::vector<ShapedGlyph> glyphs);
  GlyphList(std::initializer_list<ShapedGlyph> glyphs) : GlyphList(std::vector<ShapedGlyph>(glyphs)) {}
  // Glyphs [from, from + count) of shared storage, moved right by dx and on by di bytes.
  GlyphList(std::shared_ptr<const std::vector<ShapedGlyph>> storage, size_t from, size_t count, float dx = 0,
            uint32_t di = 0);

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  ShapedGlyph operator[](size_t i) const {
    ShapedGlyph g = data_[i];
    g.x += dx_;
    g.index += di_;
    return g;
  }
  ShapedGlyph front() const { return (*this)[0]; }
  ShapedGlyph back() const { return (*this)[size_ - 1]; }
  float dx() const { return dx_; }
  uint32_t di() const { return di_; }
  // Where the glyphs lie (unmoved), to ask for them ahead of a read.
  const ShapedGlyph* raw() const { return data_; }
  const std::shared_ptr<const std::vector<ShapedGlyph>>& storage() const { return storage_; }
  // The same glyphs in storage of their own, to be changed in place.
  std::span<ShapedGlyph> edit();

  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = ShapedGlyph;
    using difference_type = ptrdiff_t;
    using reference = ShapedGlyph;
    using pointer = void;
    iterator() = default;
    iterator(const GlyphList* l, size_t i) : l_(l), i_(i) {}
    ShapedGlyph operator*() const { return (*l_)[i_]; }
    ShapedGlyph operator[](difference_type d) const { return (*l_)[size_t(difference_type(i_) + d)]; }
    iterator& operator++() { return ++i_, *this; }
    iterator operator++(int) { return iterator(l_, i_++); }
    iterator& operator--() { return --i_, *this; }
    iterator operator--(int) { return iterator(l_, i_--); }
    iterator& operator+=(difference_type d) { return i_ = size_t(difference_type(i_) + d), *this; }
    iterator& operator-=(difference_type d) { return i_ = size_t(difference_type(i_) - d), *this; }
    friend iterator operator+(iterator a, difference_type d) { return a += d; }
    friend iterator operator+(difference_type d, iterator a) { return a += d; }
    friend iterator operator-(iterator a, difference_type d) { return a -= d; }
    friend difference_type operator-(const iterator& a, const iterator& b) {
      return difference_type(a.i_) - difference_type(b.i_);
    }
    bool operator==(const iterator& o) const { return i_ == o.i_; }
    auto operator<=>(const iterator& o) const { return i_ <=> o.i_; }

   private:
    const GlyphList* l_ = nullptr;
    size_t i_ = 0;
  };
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size_); }
  bool operator==(const GlyphList& o) const;

 private:
  std::shared_ptr<const std::vector<ShapedGlyph>> storage_;
  const ShapedGlyph* data_ = nullptr;
  size_t size_ = 0;
  float dx_ = 0;
  uint32_t di_ = 0;
};

struct ShapedRun {
  FontId font;
  GlyphList glyphs;
};

struct LineLayout {
  float font_size = 0, width = 0, ascent = 0, descent = 0;
  size_t len = 0;
  std::vector<ShapedRun> runs;
  // Nearest glyph-cluster boundary (or the line's end) to x; ties go to the earlier one.
  size_t index_for_x(float x) const;
  // x of the first glyph at or after byte i, else the width.
  float x_for_index(size_t i) const;
  size_t glyph_count() const;
};

// A line's text runs, shared and never changed once shared: a long line of CJK prose holds tens
// of thousands (one per punctuation mark), which its cache entry and the line handed out hold once
// between them. Each run is its length and the number of its style in a short table of the
// list's styles, so a run takes eight bytes and two runs of one list compare by number.
class RunList {
 public:
  struct Span {
    uint32_t len = 0;
    uint32_t style = 0;  // in styles()
    bool operator==(const Span&) const = default;
  };
  RunList() = default;
  // Equal styles are kept once.
  explicit RunList(std::vector<TextRun> runs);
  RunList(std::initializer_list<TextRun> runs) : RunList(std::vector<TextRun>(runs)) {}
  // As built: `styles` (their lengths unused) without two alike, each span naming one of them.
  RunList(std::vector<TextRun> styles, std::vector<Span> spans);
  size_t size() const { return d_ ? d_->spans.size() : 0; }
  bool empty() const { return size() == 0; }
  size_t len(size_t i) const { return d_->spans[i].len; }
  // The style of run i (its length is not the run's).
  const TextRun& style(size_t i) const { return d_->styles[d_->spans[i].style]; }
  TextRun operator[](size_t i) const {
    TextRun r = style(i);
    r.len = len(i);
    return r;
  }
  TextRun front() const { return (*this)[0]; }
  TextRun back() const { return (*this)[size() - 1]; }
  std::span<const Span> spans() const { return d_ ? std::span<const Span>(d_->spans) : std::span<const Span>(); }
  std::span<const TextRun> styles() const {
    return d_ ? std::span<const TextRun>(d_->styles) : std::span<const TextRun>();
  }
  // Every run written out.
  std::vector<TextRun> runs() const;
  bool operator==(const RunList& o) const;

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = TextRun;
    using difference_type = ptrdiff_t;
    using reference = TextRun;
    using pointer = void;
    iterator() = default;
    iterator(const RunList* l, size_t i) : l_(l), i_(i) {}
    TextRun operator*() const { return (*l_)[i_]; }
    iterator& operator++() { return ++i_, *this; }
    iterator operator++(int) { return iterator(l_, i_++); }
    bool operator==(const iterator& o) const { return l_ == o.l_ && i_ == o.i_; }

   private:
    const RunList* l_ = nullptr;
    size_t i_ = 0;
  };
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size()); }

 private:
  struct Data {
    std::vector<TextRun> styles;
    std::vector<Span> spans;
  };
  std::shared_ptr<const Data> d_;
};

struct ShapedLine {
  LineLayout layout;
  std::string text;
  RunList runs;  // decorations kept for painting

  float width() const { return layout.width; }
  // Baseline at origin.y + (line_height - ascent - descent) / 2 + ascent, on a device pixel.
  void paint(Point origin, float line_height, Window& window) const;
  void paint_background(Point origin, float line_height, Window& window) const;
};

struct WrapBoundary {
  size_t run_ix = 0, glyph_ix = 0;  // the first glyph of the next row
  bool operator==(const WrapBoundary&) const = default;
};

struct WrappedLine {
  ShapedLine line;
  std::vector<WrapBoundary> wraps;
  std::optional<float> wrap_width;

  size_t row_count() const { return wraps.size() + 1; }
  // Byte range of row r: [start, end).
  std::pair<size_t, size_t> row_range(size_t r) const;
  // x of the row's start in the line, and its width without hanging white space.
  float row_start_x(size_t r) const;
  float row_width(size_t r) const;
  void paint(Point origin, std::span<const float> row_tops, float line_height, TextAlign align, float align_width,
             Window& window) const;
};

// The logical family names used in data and themes, mapped to the Debian faces.
std::string_view map_logical_family(std::string_view family);

class TextSystem {
 public:
  TextSystem();
  ~TextSystem();
  TextSystem(const TextSystem&) = delete;
  TextSystem& operator=(const TextSystem&) = delete;

  // Registers every face in the given font files (collections included); their families are
  // looked up before fontconfig.
  Result<void> add_fonts(std::vector<std::shared_ptr<const std::string>> fonts);
  // Fonts registered only when one of the named families is first looked up (all of them at
  // once): `load` then gives their bytes, which must stay valid and unchanged for the life of
  // the process (embedded data), so they are used where they lie. Faces that do not load are
  // skipped. The families count as installed from now on.
  void add_fonts_on_demand(std::vector<std::string> families, std::function<std::vector<std::string_view>()> load);
  FontId resolve(const Font& font);
  std::vector<std::string> all_font_names();
  FontMetrics metrics(FontId id);

  // What a face is, for tests and diagnostics: its family, weight, italic flag.
  std::string family_of(FontId id);
  float weight_of(FontId id);
  bool is_color(FontId id);
  bool synthetic_italic(FontId id);

  ShapedLine shape_line(std::string text, float font_size, std::span<const TextRun> runs);
  std::vector<WrappedLine> shape_text(std::string_view text, float font_size, std::span<const TextRun> runs,
                                      std::optional<float> wrap_width);
  // The same for runs handed over whole: a long line's cache entry keeps them as they are.
  std::vector<WrappedLine> shape_text(std::string_view text, float font_size, const RunList& runs,
                                      std::optional<float> wrap_width);
  // Soft-wraps one shaped line: greedy at line-break opportunities, spaces hang past the width,
  // a word longer than the row is cut at the grapheme that overflows.
  WrappedLine wrap_line(ShapedLine line, std::optional<float> wrap_width);


  // The shaping cache keeps entries used in the current or the previous frame. Text elements
  // report each frame they shape in; a custom element that shapes calls this too.
  void note_frame(uint64_t window_id, uint64_t frame_count);
  void end_frame();
  // Forgets every shaped line and word (fonts stay loaded).
  void clear_caches();
  size_t cache_size() const;
  uint64_t cache_hits() const;
  uint64_t cache_misses() const;

  // Painting support (text_paint.cpp).
  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// The application's text system (one per App, created on first use).
TextSystem& text_system(App& app);

// Adds `spacing` after every grapheme cluster of the line (its width grows by as much).
void apply_letter_spacing(ShapedLine& line, float spacing);

}  // namespace gui
