// Fonts and shaping: byte indexes per cluster, fallback faces, the logical map, registration
// from memory, index_for_x, wrapping and the shaping cache.
#include <gtest/gtest.h>

#include <QRawFont>
#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <cmath>
#include <cstdio>
#include <string_view>
#include <limits>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "text/font_registry.h"
#include "text/text_impl.h"
#include "text/text_system.h"

namespace gui {
namespace {

// The file is read in binary so that font bytes come through unchanged. A file that cannot be
// opened gives an empty string rather than an error, which is why several callers assert that the
// result is not empty before using it.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const char* kKatexMain = "/usr/share/fonts/truetype/katex/KaTeX_Main-Regular.ttf";
const char* kKatexMath = "/usr/share/fonts/truetype/katex/KaTeX_Math-Italic.ttf";

// A run's length counts UTF-8 bytes, not characters: a run over "你" alone needs 3.
TextRun run(size_t len, std::string family = ".SystemUIFont") {
  TextRun r;
  r.len = len;
  r.font.family = std::move(family);
  return r;
}

// Lists the byte offset of each cluster in layout order. Only neighbouring glyphs with the same
// index are merged, so a cluster drawn with several glyphs, such as a base and a mark, appears
// once.
std::vector<size_t> cluster_starts(const ShapedLine& l) {
  std::vector<size_t> out;
  for (const auto& r : l.layout.runs)
    for (const auto& g : r.glyphs)
      if (out.empty() || out.back() != g.index) out.push_back(g.index);
  return out;
}

// Tests built on this fixture share one text system, so whatever it has cached or loaded carries
// over from test to test. Tests that count cache hits, end frames or register fonts create their
// own instead.
class TextTest : public ::testing::Test {
 protected:
  static TextSystem& ts() {
    static TextSystem* t = new TextSystem();  // faces load once for the whole program
    return *t;
  }
  // Shapes the text as a single run that covers it exactly, so the result does not depend on how
  // runs are stretched or cut.
  ShapedLine shape(const std::string& text, float size = 16, std::string family = ".SystemUIFont") {
    TextRun r = run(text.size(), std::move(family));
    return ts().shape_line(text, size, std::span<const TextRun>(&r, 1));
  }
};

TEST_F(TextTest, ClustersGiveExactByteIndexes) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<size_t> starts;
  };
  // The starts are byte offsets. In the ZWJ case the woman takes 4 bytes, the joiner 3 and the
  // laptop 4, so the "!" after that one cluster starts at 11. The two 4-byte indicators of the
  // flag form one cluster at 0. The stray 0xFF byte gets a cluster of its own, so the b after it
  // stays at 2. That literal is split in two because b is a hex digit and would otherwise be read
  // as part of the escape.
  const Case cases[] = {
      {"ascii", "Hi!", {0, 1, 2}},
      {"cjk", "你好", {0, 3}},
      {"decomposed accent", "e\xCC\x81x", {0, 3}},               // e + U+0301, x
      {"zwj emoji", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB!", {0, 11}},  // 👩‍💻!
      {"flag", "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3", {0}},         // 🇨🇳
      {"full-width comma", "你，好", {0, 3, 6}},
      {"mixed", "a你b", {0, 1, 4}},
      {"invalid utf-8", "a\xFF" "b", {0, 1, 2}},
  };
  for (const auto& c : cases) {
    ShapedLine l = shape(c.text);
    EXPECT_EQ(cluster_starts(l), c.starts) << c.name;
    EXPECT_EQ(l.layout.len, c.text.size()) << c.name;
    EXPECT_GT(l.layout.width, 0) << c.name;
    // Glyph 0 is the font's missing-glyph box, so an id of 0 means that no face covering the
    // cluster was found.
    for (const auto& r : l.layout.runs)
      for (const auto& g : r.glyphs) EXPECT_NE(g.id, 0u) << c.name << ": missing glyph at " << g.index;
  }
}

// A single glyph shows that the whole sequence reached one face and was joined there. Had the
// clusters been split before the face was chosen, the woman and the laptop, or the two indicators,
// would come out as separate glyphs.
TEST_F(TextTest, ZwjSequenceAndFlagAreOneColourGlyph) {
  for (std::string t : {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3"}) {
    ShapedLine l = shape(t);
    ASSERT_EQ(l.layout.runs.size(), 1u);
    ASSERT_EQ(l.layout.runs[0].glyphs.size(), 1u);
    EXPECT_TRUE(l.layout.runs[0].glyphs[0].is_emoji);
    EXPECT_EQ(ts().family_of(l.layout.runs[0].font), "Noto Color Emoji");
  }
}

TEST_F(TextTest, FallbackFacePerCluster) {
  struct Case {
    std::string text;
    std::string family;
    std::vector<std::pair<size_t, std::string>> faces;  // cluster byte -> face family
  };
  // In the first text "Hi " takes bytes 0 to 2, the ideographs start at 3 and 6, the second space
  // is at 9 and the emoji at 10. Both spaces are expected in the primary face, although the second
  // stands between two fallback faces. In the third text the heart is followed by U+FE0F, which
  // belongs to the same cluster and selects the emoji face.
  const Case cases[] = {
      {"Hi 你好 \xF0\x9F\x91\x8D",
       ".SystemUIFont",
       {{0, "Noto Sans"}, {2, "Noto Sans"}, {3, "Noto Sans CJK SC"}, {6, "Noto Sans CJK SC"}, {9, "Noto Sans"},
        {10, "Noto Color Emoji"}}},
      {"x你", "Menlo", {{0, "DejaVu Sans Mono"}, {1, "Noto Sans CJK SC"}}},
      {"\xE2\x9D\xA4\xEF\xB8\x8F", ".SystemUIFont", {{0, "Noto Color Emoji"}}},  // ❤️ asks for emoji
      {"\xE1\x88\x80", ".SystemUIFont", {{0, "Noto Sans Ethiopic"}}},            // from fontconfig
  };
  for (const auto& c : cases) {
    ShapedLine l = shape(c.text, 16, c.family);
    // Maps each cluster's byte to the family that drew it. With emplace, the first glyph of a
    // cluster decides when it has several.
    std::map<size_t, std::string> got;
    for (const auto& r : l.layout.runs)
      for (const auto& g : r.glyphs) got.emplace(g.index, ts().family_of(r.font));
    // Indexing the map with a byte where no cluster starts yields an empty name, so a wrong
    // cluster boundary also shows up here as a mismatch.
    for (const auto& [byte, fam] : c.faces) EXPECT_EQ(got[byte], fam) << c.text << " @" << byte;
  }
}

// The order checked is the run's own family first, then the fallbacks it asks for, then the
// built-in chain.
TEST_F(TextTest, RequestedFallbacksComeBeforeTheFixedChain) {
  TextRun r = run(3);
  r.font.family = "Menlo";
  r.font.fallbacks = {"Times New Roman"};
  std::string text = "\xC3\xA9";  // é: DejaVu Sans Mono covers it, so the family wins
  // The length has to follow the text each time it changes: é takes 2 bytes here and 你 takes 3
  // further down.
  r.len = text.size();
  ShapedLine l = ts().shape_line(text, 16, std::span<const TextRun>(&r, 1));
  EXPECT_EQ(ts().family_of(l.layout.runs[0].font), "DejaVu Sans Mono");
  // U+2103 ℃: not in DejaVu Sans Mono, in Liberation Serif? Only check the order is honoured
  // with a family that lacks Han: the requested fallback with Han comes before the chain.
  r.font.fallbacks = {"Noto Serif CJK SC"};
  text = "你";
  r.len = text.size();
  l = ts().shape_line(text, 16, std::span<const TextRun>(&r, 1));
  // Without the requested fallback the same character in Menlo goes to Noto Sans CJK SC, as
  // FallbackFacePerCluster expects, so the serif face can only come from the request.
  EXPECT_EQ(ts().family_of(l.layout.runs[0].font), "Noto Serif CJK SC");
}

TEST_F(TextTest, LogicalFamiliesMapToDebianFaces) {
  const std::pair<const char*, const char*> cases[] = {
      {".SystemUIFont", "Noto Sans"},
      {"PingFang SC", "Noto Sans CJK SC"},
      {"Apple Color Emoji", "Noto Color Emoji"},
      {"Helvetica Neue", "Liberation Sans"},
      {"Times New Roman", "Liberation Serif"},
      {".AppleSystemUIFontMonospaced", "DejaVu Sans Mono"},
      {"Menlo", "DejaVu Sans Mono"},
      {"Noto Sans", "Noto Sans"},
  };
  // The name mapping and the face finally resolved are checked separately: a correct mapping could
  // still end in another family if the face were not found. A real family name such as "Noto Sans"
  // maps to itself.
  for (const auto& [logical, real] : cases) {
    EXPECT_EQ(map_logical_family(logical), real);
    Font f;
    f.family = logical;
    EXPECT_EQ(ts().family_of(ts().resolve(f)), real) << logical;
  }
  // The list must offer both the logical names and the real ones, so a caller can pick either kind
  // from it.
  auto names = ts().all_font_names();
  std::set<std::string> set(names.begin(), names.end());
  for (const auto& [logical, real] : cases) {
    EXPECT_TRUE(set.count(logical)) << logical;
    EXPECT_TRUE(set.count(real)) << real;
  }
}

// A face is resolved from family, weight and style together. The synthetic flag is set only where
// the family has no italic face of its own; the weight found must still be the one asked for.
TEST_F(TextTest, WeightAndItalicResolution) {
  struct Case {
    std::string family;
    float weight;
    FontStyle style;
    float want_weight;
    bool synthetic;
  };
  const Case cases[] = {
      {".SystemUIFont", 400, FontStyle::Normal, 400, false},
      {".SystemUIFont", 700, FontStyle::Normal, 700, false},
      {".SystemUIFont", 400, FontStyle::Italic, 400, false},  // a real italic face
      {"PingFang SC", 700, FontStyle::Normal, 700, false},
      {"PingFang SC", 400, FontStyle::Italic, 400, true},     // no italic CJK: sheared at paint time
  };
  for (const auto& c : cases) {
    Font f;
    f.family = c.family;
    f.weight = c.weight;
    f.style = c.style;
    FontId id = ts().resolve(f);
    EXPECT_EQ(ts().weight_of(id), c.want_weight) << c.family << " " << c.weight;
    EXPECT_EQ(ts().synthetic_italic(id), c.synthetic) << c.family;
  }
}

// Glyph ids mean something only within one face. The collection holds several, so HarfBuzz and Qt
// must both open the same one; if either took another, the ids from shaping would pick out
// different glyphs in the raw font.
TEST_F(TextTest, CollectionFaceKeepsGlyphIdsAcrossHarfBuzzAndQt) {
  ShapedLine l = shape("你好", 20, "PingFang SC");
  ASSERT_EQ(l.layout.runs.size(), 1u);
  FontId id = l.layout.runs[0].font;
  const QRawFont& raw = ts().impl().fonts.raw_font(id, 20);
  ASSERT_TRUE(raw.isValid());
  EXPECT_EQ(raw.familyName(), QString("Noto Sans CJK SC"));
  // Qt looks the characters up by itself, which gives a second opinion on the ids that does not
  // pass through the shaper.
  QList<quint32> ids = raw.glyphIndexesForString(QString::fromUtf8("你好"));
  ASSERT_EQ(ids.size(), 2);
  EXPECT_EQ(l.layout.runs[0].glyphs[0].id, ids[0]);
  EXPECT_EQ(l.layout.runs[0].glyphs[1].id, ids[1]);
}

// Two TrueType files packed into one collection, table offsets made absolute.
std::string make_collection(const std::vector<std::string>& fonts) {
  // Font tables are big-endian. The cast to uint8_t matters because char may be signed, and a byte
  // of 0x80 or more would otherwise spread its sign bits over the result.
  auto rd16 = [](const std::string& s, size_t o) { return uint32_t(uint8_t(s[o])) << 8 | uint8_t(s[o + 1]); };
  auto rd32 = [&](const std::string& s, size_t o) { return rd16(s, o) << 16 | rd16(s, o + 2); };
  // Writes the most significant byte first: the shifts are 24, 16, 8 and 0.
  auto wr32 = [](std::string& s, size_t o, uint32_t v) {
    for (int k = 0; k < 4; ++k) s[o + k] = char(v >> (24 - 8 * k));
  };
  std::string out = "ttcf";
  // The length is given explicitly because the bytes contain zeros, and a plain C string would end
  // at the first of them.
  out += std::string("\x00\x01\x00\x00", 4);
  std::string n(4, '\0');
  wr32(n, 0, uint32_t(fonts.size()));
  out += n;
  // The 12 bytes written so far are followed by one 4-byte offset per font, so with two fonts the
  // first one starts at byte 20. The size must be known now, because the offsets recorded below
  // already count it.
  size_t header = out.size() + 4 * fonts.size();
  std::string body;
  std::vector<uint32_t> offsets;
  for (const auto& f : fonts) {
    while ((header + body.size()) % 4) body.push_back('\0');
    // The base is counted from the start of the finished collection, not of the body, and it is a
    // multiple of 4 thanks to the padding before it.
    size_t base = header + body.size();
    offsets.push_back(uint32_t(base));
    std::string copy = f;
    uint32_t tables = rd16(copy, 4);
    // Each table record is 16 bytes, the first one after a 12-byte font header, and holds its
    // table's offset at byte 8. In a lone font that offset counts from the font's start, in a
    // collection from the start of the file: with a base of 20, a table at 300 must be listed at
    // 320.
    for (uint32_t t = 0; t < tables; ++t) {
      size_t rec = 12 + 16 * t;
      wr32(copy, rec + 8, uint32_t(rd32(copy, rec + 8) + base));
    }
    body += copy;
  }
  // The offsets go between the header and the body, in the order the fonts were given, so the face
  // index in the collection equals the position in the argument.
  for (uint32_t o : offsets) {
    std::string b(4, '\0');
    wr32(b, 0, o);
    out += b;
  }
  return out + body;
}

// Registers one blob that holds two faces and expects both families to be usable. Its own text
// system keeps these faces out of the one the other tests share.
TEST(TextRegistration, FontsFromMemoryIncludingACollection) {
  TextSystem ts;
  std::string main = read_file(kKatexMain), math = read_file(kKatexMath);
  ASSERT_FALSE(main.empty());
  ASSERT_FALSE(math.empty());
  auto r = ts.add_fonts({std::make_shared<const std::string>(make_collection({main, math}))});
  ASSERT_TRUE(r.ok()) << r.error();
  for (const char* fam : {"KaTeX_Main", "KaTeX_Math"}) {
    Font f;
    f.family = fam;
    // KaTeX_Math is read from an italic file, so it is asked for as italic to match its face.
    // Comparing through std::string compares the text, not the pointers.
    f.style = std::string(fam) == "KaTeX_Math" ? FontStyle::Italic : FontStyle::Normal;
    FontId id = ts.resolve(f);
    EXPECT_EQ(ts.family_of(id), fam);
    EXPECT_TRUE(ts.impl().fonts.face(id).from_memory) << "registered faces come before fontconfig's";
    TextRun run;
    run.len = 1;
    run.font = f;
    ShapedLine l = ts.shape_line("x", 20, std::span<const TextRun>(&run, 1));
    ASSERT_EQ(l.layout.runs.size(), 1u);
    EXPECT_EQ(ts.family_of(l.layout.runs[0].font), fam);
    const QRawFont& raw = ts.impl().fonts.raw_font(l.layout.runs[0].font, 20);
    ASSERT_TRUE(raw.isValid());
    // An empty list from Qt gives 0 here, which would differ from the id of a shaped x, so a raw
    // font opened on the wrong face does not pass unnoticed.
    EXPECT_EQ(raw.glyphIndexesForString("x").value(0), l.layout.runs[0].glyphs[0].id) << fam;
  }
  auto names = ts.all_font_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "KaTeX_Main"), names.end());
}

TEST(TextRegistration, ItalicFaceKnownByItsStyleName) {
  // The KaTeX italics carry no italic bit in their style flags, only the style name says so.
  TextSystem ts;
  auto r = ts.add_fonts({std::make_shared<const std::string>(read_file("/usr/share/fonts/truetype/katex/KaTeX_Main-Italic.ttf")),
                         std::make_shared<const std::string>(read_file(kKatexMain))});
  ASSERT_TRUE(r.ok()) << r.error();
  Font f;
  f.family = "KaTeX_Main";
  // Both files carry the same family name, so only the requested style can tell the two faces
  // apart.
  FontId upright = ts.resolve(f);
  f.style = FontStyle::Italic;
  FontId italic = ts.resolve(f);
  EXPECT_EQ(ts.impl().fonts.face(upright).style, "Regular");
  EXPECT_EQ(ts.impl().fonts.face(italic).style, "Italic");
  // A real italic must not be flagged as synthetic, or it would be slanted a second time.
  EXPECT_FALSE(ts.synthetic_italic(italic));
}

TEST(TextRegistration, BadBytesAreAnErrorAndGoodOnesStillRegister) {
  TextSystem ts;
  // Only the second entry is a usable font. The bad entry before it and the null pointer after it
  // make the call report an error, but neither may stop that font from being registered.
  auto r = ts.add_fonts({std::make_shared<const std::string>("not a font at all, just words"),
                         std::make_shared<const std::string>(read_file(kKatexMain)), nullptr,
                         std::make_shared<const std::string>("ttcf\x00\x01\x00\x00\x00\x00\x00\x09")});
  EXPECT_FALSE(r.ok());
  Font f;
  f.family = "KaTeX_Main";
  EXPECT_EQ(ts.family_of(ts.resolve(f)), "KaTeX_Main");
}

// Fonts registered for later: nothing is read until one of their families is asked for, then
// all of them at once; bytes that are no font are skipped and the family falls back.
TEST(TextRegistration, FontsOnDemandAreReadWhenTheirFamilyIsFirstAsked) {
  static const std::string main = read_file(kKatexMain), math = read_file(kKatexMath);  // live as long as the faces
  ASSERT_FALSE(main.empty());
  ASSERT_FALSE(math.empty());
  TextSystem ts;
  int loads = 0, broken_loads = 0;
  // The loader hands out views, not copies, so the strings behind them have to outlive the faces.
  // The bad entry sits in the middle to show that the font after it is still registered.
  ts.add_fonts_on_demand({"KaTeX_Main", "KaTeX_Math"}, [&] {
    ++loads;
    return std::vector<std::string_view>{main, "not a font", math};
  });
  ts.add_fonts_on_demand({"Nowhere Sans"}, [&] {
    ++broken_loads;
    return std::vector<std::string_view>{"still not a font"};
  });
  // The announced names are listed before anything has been read, even "Nowhere Sans", whose
  // loader will turn out to deliver no font.
  auto names = ts.all_font_names();
  for (const char* fam : {"KaTeX_Main", "KaTeX_Math", "Nowhere Sans"})
    EXPECT_NE(std::find(names.begin(), names.end(), fam), names.end()) << fam;

  Font other;
  other.family = ".SystemUIFont";
  (void)ts.resolve(other);
  // Resolving an unrelated family must not set off either loader.
  EXPECT_EQ(loads, 0);

  Font f;
  f.family = "KaTeX_Math";
  f.style = FontStyle::Italic;
  FontId math_id = ts.resolve(f);
  // Asking for KaTeX_Math runs the loader that announced it. That one call also brings in
  // KaTeX_Main, so the later request for it finds its face ready and the count stays at 1.
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(ts.family_of(math_id), "KaTeX_Math");
  EXPECT_TRUE(ts.impl().fonts.face(math_id).from_memory);
  // Equal addresses, not just equal contents, show that the face reads straight from the static
  // string.
  EXPECT_EQ(ts.impl().fonts.face(math_id).bytes.constData(), math.data()) << "used where they lie";
  f.family = "KaTeX_Main";
  f.style = FontStyle::Normal;
  EXPECT_EQ(ts.family_of(ts.resolve(f)), "KaTeX_Main");
  EXPECT_EQ(loads, 1) << "read once for all their families";

  f.family = "Nowhere Sans";
  FontId fallback = ts.resolve(f);
  EXPECT_EQ(broken_loads, 1);
  EXPECT_NE(ts.family_of(fallback), "Nowhere Sans");
  EXPECT_FALSE(ts.impl().fonts.face(fallback).from_memory);
  (void)ts.resolve(f);
  // A loader that gave no usable font is not tried again: the second request goes straight to the
  // fallback.
  EXPECT_EQ(broken_loads, 1);
}

// The mapping of this process that holds the address, by its file name; empty for none or an
// anonymous one.
std::string mapping_of(const void* address) {
  std::ifstream maps("/proc/self/maps");
  const auto at = reinterpret_cast<uintptr_t>(address);
  for (std::string line; std::getline(maps, line);) {
    // Each line starts with the mapping's address range in hex, its end not included. An address
    // equal to hi therefore belongs to a later mapping or to none.
    uintptr_t lo = 0, hi = 0;
    if (std::sscanf(line.c_str(), "%zx-%zx", &lo, &hi) != 2 || at < lo || at >= hi) continue;
    // The path is the last field, and the fields before it hold no slash, so the first slash is
    // where the path begins. A line without one, as for the heap or an anonymous mapping, gives an
    // empty name.
    size_t slash = line.find('/');
    return slash == std::string::npos ? std::string() : line.substr(slash);
  }
  return {};
}

// Installed faces, a single font and one face of a collection, are read where their file is
// mapped (pages loaded as they are touched, shared with other processes), never copied whole.
TEST_F(TextTest, InstalledFacesAreTheirFilesMappedNotCopies) {
  for (const char* family : {".SystemUIFont", "PingFang SC"}) {
    Font f;
    f.family = family;
    const Face& face = ts().impl().fonts.face(ts().resolve(f));
    ASSERT_FALSE(face.from_memory) << family;
    const std::string file = mapping_of(face.bytes.constData());
    // A face copied into memory would lie in the heap or in an anonymous mapping, so the name
    // would come back empty and fail this check.
    EXPECT_TRUE(file.starts_with("/usr/share/fonts/")) << family << ": " << file;
    // and still a whole face: its glyphs shape
    ShapedLine l = shape(std::string(family) == "PingFang SC" ? "你好" : "Hello", 16, family);
    ASSERT_FALSE(l.layout.runs.empty()) << family;
    EXPECT_NE(l.layout.runs[0].glyphs[0].id, 0u) << family;
  }
}

TEST_F(TextTest, LineMetricsAreMaximaOverFacesUsed) {
  ShapedLine latin = shape("abc", 16);
  FontMetrics m = ts().metrics(latin.layout.runs[0].font);
  // Font metrics are in font units and are scaled by size over units per em: an ascent of 1000 in
  // a face of 1000 units gives 16 pixels at size 16.
  EXPECT_FLOAT_EQ(latin.layout.ascent, m.ascent * 16 / m.units_per_em);
  EXPECT_FLOAT_EQ(latin.layout.descent, m.descent * 16 / m.units_per_em);
  ShapedLine mixed = shape("a你", 16);
  ASSERT_EQ(mixed.layout.runs.size(), 2u);
  FontMetrics c = ts().metrics(mixed.layout.runs[1].font);
  // Each face is scaled with its own units per em before the larger value is taken; comparing raw
  // units would be wrong for faces with different grids.
  EXPECT_FLOAT_EQ(mixed.layout.ascent, std::max(m.ascent * 16 / m.units_per_em, c.ascent * 16 / c.units_per_em));
  EXPECT_FLOAT_EQ(mixed.layout.descent, std::max(m.descent * 16 / m.units_per_em, c.descent * 16 / c.units_per_em));
  // An empty text has no glyphs but still takes its height from the primary face, so an empty line
  // is as tall as one with Latin text.
  ShapedLine empty = shape("", 16);
  EXPECT_EQ(empty.layout.width, 0);
  EXPECT_FLOAT_EQ(empty.layout.ascent, latin.layout.ascent);
  // Width is the sum of advances: the second glyph starts where the first ends.
  ShapedLine ab = shape("ab", 16), a = shape("a", 16);
  EXPECT_FLOAT_EQ(ab.layout.runs[0].glyphs[1].x, a.layout.width);
  // Sizes are not rounded to whole pixels.
  ShapedLine half = shape("abc", 13.5f);
  EXPECT_NEAR(half.layout.width, latin.layout.width * 13.5f / 16, 0.05f);
}

// The layout is built by hand, so the numbers are exact and no font is involved. The first cluster
// spans x 0 to 10, the one at byte 2 spans 10 to 20 and the one at byte 3 spans 20 to 30, where
// the line ends at byte 5.
TEST(LineLayoutTest, IndexForXPicksTheNearestBoundaryTiesToTheEarlier) {
  LineLayout l;
  l.width = 30;
  l.len = 5;
  // Clusters at bytes 0 (two glyphs), 2 and 3.
  l.runs.push_back(ShapedRun{FontId{0}, {{1, 0, 0, 0, false}, {2, 4, 0, 0, false}, {3, 10, 0, 2, false},
                                         {4, 20, 0, 3, false}}});
  // The switch lies at the middle of each cluster: 5 is a tie and stays at byte 0, 5.01 goes to 2,
  // and 25.5 is past the last middle and goes to the end, 5. The second glyph at x 4 is not a
  // boundary, since it shares the first cluster. Positions outside the line are clamped to its
  // ends.
  const std::pair<float, size_t> cases[] = {
      {-3, 0}, {0, 0}, {4, 0}, {5, 0}, {5.01f, 2}, {15, 2}, {15.01f, 3}, {25, 3}, {25.5f, 5}, {100, 5},
  };
  for (auto [x, want] : cases) EXPECT_EQ(l.index_for_x(x), want) << x;
  // A byte inside a cluster maps to that cluster's far edge: byte 1 gives 10, where byte 2 starts,
  // and byte 4 gives 30, the line's width.
  const std::pair<size_t, float> xs[] = {{0, 0}, {1, 10}, {2, 10}, {3, 20}, {4, 30}, {5, 30}};
  for (auto [i, want] : xs) EXPECT_EQ(l.x_for_index(i), want) << i;
}

TEST_F(TextTest, LetterSpacingAddsAfterEveryCharacter) {
  ShapedLine l = shape("ab你\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3", 16);
  float w = l.layout.width;
  // The spacing is applied in place, so it works on a copy and the original stays for comparison.
  ShapedLine spaced = l;
  apply_letter_spacing(spaced, 2);
  // The clusters start at 0, 1, 2 and 5, and the flag counts as one, so the width grows by 4 times
  // 2. The flag at byte 5 has three clusters before it and moves by 6.
  EXPECT_FLOAT_EQ(spaced.layout.width, w + 4 * 2);
  EXPECT_FLOAT_EQ(spaced.layout.x_for_index(1), l.layout.x_for_index(1) + 2);
  EXPECT_FLOAT_EQ(spaced.layout.x_for_index(5), l.layout.x_for_index(5) + 6);
}

TEST_F(TextTest, RunsAreNormalisedToTheText) {
  // The text has 6 bytes. A single run of 2 is stretched to 6. Runs of 4, 10 and 3 become 4 and 2,
  // with the third dropped. With no runs at all, one default run covers the text.
  std::string text = "abcdef";
  TextRun shortr = run(2);
  ShapedLine l = ts().shape_line(text, 16, std::span<const TextRun>(&shortr, 1));
  ASSERT_EQ(l.runs.size(), 1u);
  EXPECT_EQ(l.runs[0].len, 6u);
  std::vector<TextRun> longr = {run(4), run(10), run(3)};
  l = ts().shape_line(text, 16, longr);
  ASSERT_EQ(l.runs.size(), 2u);
  EXPECT_EQ(l.runs[1].len, 2u);
  l = ts().shape_line(text, 16, {});
  ASSERT_EQ(l.runs.size(), 1u);
  EXPECT_EQ(l.runs[0].len, 6u);
  EXPECT_EQ(cluster_starts(l).size(), 6u);
}

// A run list keeps each style once and reads as the runs it was given; made to cover a text, it
// becomes what those runs written out become.
TEST(RunLists, ReadAsTheRunsGivenAndCoverATextAsTheyDo) {
  const TextRun cjk = run(3, "PingFang SC");
  TextRun red = run(4);
  red.color = rgb(0xff0000);
  // The lengths add up to 24, the figure the cases below are measured against. The runs of 5, 7, 0
  // and 2 differ only in length, so together with the CJK and the red one they make three styles.
  const std::vector<TextRun> given = {run(5), cjk, run(7), cjk, run(0), red, run(2)};
  const RunList list(given);
  EXPECT_EQ(list.runs(), given);
  EXPECT_EQ(list.styles().size(), 3u) << "a style met again is kept once";
  ASSERT_EQ(list.size(), given.size());
  for (size_t i = 0; i < given.size(); ++i) {
    EXPECT_EQ(list.len(i), given[i].len) << i;
    EXPECT_EQ(list[i], given[i]) << i;
  }
  // Lists of the same runs are equal whatever order their styles were met in.
  const RunList other(std::vector<TextRun>{red, cjk, run(5)}, {{5, 2}, {3, 1}, {7, 2}, {3, 1}, {0, 2}, {4, 0}, {2, 2}});
  // Each pair is a length and an index into the styles, here listed as red, CJK, plain. The
  // lengths inside the styles do not count: the plain style was given with 5 but also serves the
  // runs of 7, 0 and 2.
  EXPECT_EQ(other, list);
  // Here the run of 4 is plain instead of red; the lengths all match, so only the style makes the
  // lists differ.
  EXPECT_FALSE(other == RunList(std::vector<TextRun>{run(5), cjk, run(7), cjk, run(0), run(4), run(2)}));

  struct Case {
    const char* name;
    std::vector<TextRun> runs;
    size_t len;
  };
  // For a text of 30 the last run grows from 2 to 8. For one of 9 the runs of 5 and 3 stay, the
  // run of 7 is cut to 1 and the rest go.
  const Case cases[] = {
      {"covering it", given, 24},
      {"short of it: the last run grows", given, 30},
      {"past it: runs beyond go, the last is cut", given, 9},
      {"ending in a run of nothing", {run(4), run(0)}, 4},
      {"no runs: one of the default style", {}, 5},
      {"a text of nothing", {cjk}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // There are two versions of normalize_runs, one for a run list and one for plain runs, and
    // they must agree. A text of length 0 is never reported as covered.
    const RunList made = normalize_runs(RunList(c.runs), c.len);
    EXPECT_EQ(made.runs(), normalize_runs(std::span<const TextRun>(c.runs), c.len));
    EXPECT_EQ(covers(made, c.len), c.len > 0);
  }
}

TEST_F(TextTest, ShapedLineCacheSurvivesOneFrame) {
  TextSystem local;
  TextRun r = run(5);
  auto before = local.cache_misses();
  ShapedLine a = local.shape_line("hello", 16, std::span<const TextRun>(&r, 1));
  ShapedLine b = local.shape_line("hello", 16, std::span<const TextRun>(&r, 1));
  // The first call misses and the second, with the same text, size and run, hits.
  EXPECT_EQ(local.cache_misses(), before + 1);
  EXPECT_EQ(local.cache_hits(), 1u);
  EXPECT_EQ(a.layout.width, b.layout.width);
  TextRun red = r;
  red.color = rgb(0xFF0000);
  (void)local.shape_line("hello", 16, std::span<const TextRun>(&red, 1));
  (void)local.shape_line("hello", 17, std::span<const TextRun>(&r, 1));
  // Colour and size both belong to the cache key, so the red run and the size of 17 each add an
  // entry of their own, even though the text is the same.
  EXPECT_EQ(local.cache_misses(), before + 3);
  local.end_frame();  // used last frame: kept
  EXPECT_EQ(local.cache_size(), 3u);
  (void)local.shape_line("hello", 16, std::span<const TextRun>(&r, 1));
  local.end_frame();  // two unused for a whole frame: dropped
  EXPECT_EQ(local.cache_size(), 1u);
}

// Cuts the line's text into its rows by byte range. Trailing spaces stay in the row they hang
// from, so the rows joined together give back the whole text.
std::vector<std::string> rows_of(const WrappedLine& w) {
  std::vector<std::string> out;
  for (size_t r = 0; r < w.row_count(); ++r) {
    auto [s, e] = w.row_range(r);
    out.push_back(w.line.text.substr(s, e - s));
  }
  return out;
}

TEST_F(TextTest, SoftWrapRules) {
  // Widths are measured with the same font instead of written as numbers, so the cases do not
  // depend on exact advances.
  auto width_of = [&](const std::string& s) { return shape(s).layout.width; };
  struct Case {
    const char* name;
    std::string text;
    float width;
    std::vector<std::string> rows;
  };
  // Trailing spaces do not count towards the width, so "aaa    " fits where only three letters do.
  // The 0.2 added to the width of "abcd" leaves room for rounding but not for another letter. A
  // full stop may not start a row, so 界 moves down with it although 你好世界 alone would fit. At zero
  // width each row still takes one grapheme, which keeps the wrapping moving forward.
  const Case cases[] = {
      {"fits", "aaa bbb", width_of("aaa bbb"), {"aaa bbb"}},
      {"greedy at spaces", "aaa bbb ccc", width_of("aaa bbb"), {"aaa bbb ", "ccc"}},
      {"spaces hang", "aaa    bbb", width_of("bbb"), {"aaa    ", "bbb"}},
      {"long word cut at the grapheme that overflows", "abcdefghij", width_of("abcd") + 0.2f, {"abcd", "efgh", "ij"}},
      {"ideographs break anywhere", "你好世界", width_of("你好"), {"你好", "世界"}},
      {"a full stop goes down with the ideograph before it", "你好世界。", width_of("你好世界"), {"你好世", "界。"}},
      {"zero width: a grapheme per row", "aa bb", 0.f, {"a", "a ", "b", "b"}},
  };
  for (const auto& c : cases) {
    TextRun r = run(c.text.size());
    auto lines = ts().shape_text(c.text, 16, std::span<const TextRun>(&r, 1), c.width);
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(rows_of(lines[0]), c.rows) << c.name;
  }
  TextRun r = run(7);
  auto lines = ts().shape_text("ab\r\ncd\n", 16, std::span<const TextRun>(&r, 1), std::nullopt);
  // The text is 7 bytes long: "\r\n" counts as one line break, and the final "\n" opens an empty
  // third line.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].line.text, "ab");
  EXPECT_EQ(lines[1].line.text, "cd");
  EXPECT_EQ(lines[2].line.text, "");
  // Rows measure without their hanging spaces.
  TextRun r2 = run(11);
  auto w = ts().shape_text("aaa bbb ccc", 16, std::span<const TextRun>(&r2, 1), width_of("aaa bbb"));
  EXPECT_FLOAT_EQ(w[0].row_width(0), width_of("aaa bbb"));
  EXPECT_FLOAT_EQ(w[0].row_width(1), width_of("ccc"));
}

// Closing punctuation never starts a row (and opening punctuation never ends one), wherever
// the width falls.
TEST_F(TextTest, CjkPunctuationKeepsToItsWords) {
  const std::string closing[] = {"。", "，", "、", "）", "」", "』", "》", "！", "？", "；", "："};
  const std::string opening[] = {"（", "「", "『", "《"};
  const std::string texts[] = {
      "文档就是电脑上的文件。输入斜杠插入内容，详见写作基础。",
      "甲、乙、丙（丁）「戊」『己』《庚》辛！壬？癸；子：丑……寅。",
  };
  // One ideograph's advance serves as the unit. The widths run from 1.5 to 12 of them in steps of
  // a third, so the row edge falls at many places within and between characters.
  const float em = shape("你").layout.width;
  for (const std::string& text : texts)
    for (float width = em * 1.5f; width <= em * 12; width += em / 3) {
      TextRun r = run(text.size());
      auto lines = ts().shape_text(text, 16, std::span<const TextRun>(&r, 1), width);
      ASSERT_EQ(lines.size(), 1u);
      const std::vector<std::string> rows = rows_of(lines[0]);
      // Starts at 1 because each step looks at one break: the row after it must not begin with
      // closing punctuation, and the row before it must not end with opening punctuation.
      for (size_t i = 1; i < rows.size(); ++i) {
        for (const std::string& c : closing)
          EXPECT_FALSE(rows[i].starts_with(c)) << "row " << i << " \"" << rows[i] << "\" at width " << width / em << " em";
        for (const std::string& o : opening)
          EXPECT_FALSE(rows[i - 1].ends_with(o)) << "row " << i - 1 << " \"" << rows[i - 1] << "\" at width " << width / em << " em";
      }
    }
}

TEST_F(TextTest, RepeatedSoftWrapsFollowTheTextSizeAndWidth) {
  // One text system asked again and again, widths coming back after others: each answer is
  // the wrap of a line shaped afresh.
  TextSystem local;
  struct Ask {
    std::string text;
    float size;
    std::optional<float> width;
  };
  const std::string a = "one two three four five six", b = "one two three four five sixty";
  // The order is what matters: 90 comes back after narrower and wider widths, the second text
  // differs from the first only in its last word, and one ask changes only the size. An answer
  // kept from an earlier ask and reused wrongly would show up as different rows.
  const Ask asks[] = {{a, 16, 90},  {a, 16, 60},  {a, 16, 90},  {a, 16, 130}, {a, 16, 45}, {a, 16, 200},
                      {a, 16, 90},  {b, 16, 90},  {a, 20, 90},  {a, 16, std::nullopt}, {a, 16, 60}};
  for (const Ask& q : asks) {
    SCOPED_TRACE(q.text + " " + std::to_string(q.size) + " " + std::to_string(q.width.value_or(-1)));
    TextRun r = run(q.text.size());
    auto got = local.shape_text(q.text, q.size, std::span<const TextRun>(&r, 1), q.width);
    ASSERT_EQ(got.size(), 1u);
    // A new text system holds nothing from earlier asks, so its wrap serves as the reference.
    TextSystem fresh;
    WrappedLine want = fresh.wrap_line(fresh.shape_line(q.text, q.size, std::span<const TextRun>(&r, 1)), q.width);
    EXPECT_EQ(got[0].wraps, want.wraps);
    EXPECT_EQ(got[0].wrap_width, want.wrap_width);
    EXPECT_EQ(rows_of(got[0]), rows_of(want));
    // Ending the frame after each ask lets entries age out, so the widths that come back are asked
    // for both while something may still be kept and after it was dropped.
    local.end_frame();
  }
}

}  // namespace
}  // namespace gui

namespace gui {
namespace {

// Our grapheme clusters agree with ICU's character break iterator.
TEST(GraphemeClusters, AgreeWithIcu) {
  const std::string cases[] = {
      "plain ascii, with punctuation!",
      "e\xCC\x81\xCC\x82 o\xCC\x88",                                   // stacked marks
      "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8 \xEA\xB0\x80\xE1\x86\xA8",  // Hangul jamo L V T, LV T
      "1\xEF\xB8\x8F\xE2\x83\xA3 #\xEF\xB8\x8F\xE2\x83\xA3",           // keycaps
      "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",  // skin tone, family
      "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5\xF0\x9F\x87\xBA",  // two flags and a lone indicator
      "a\r\nb\n\rc\td\x7F",
      "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xBF \xE0\xB8\x81\xE0\xB8\xB3",  // Devanagari, Thai sara am
      "\xE2\x9D\xA4\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x94\xA5 \xC2\xA9\xE2\x80\x8D",   // heart on fire, lone ZWJ
      "你好，世界。\xE3\x80\x80全角ＡＢＣ",
      "\xD8\x80\xD9\xA1 prepend",                                      // Arabic number sign prepends
  };
  TextSystem ts;
  UErrorCode err = U_ZERO_ERROR;
  // The root locale gives the plain Unicode rules without adjustments for a language.
  std::unique_ptr<icu::BreakIterator> bi(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), err));
  for (const auto& text : cases) {
    std::vector<uint32_t> ours;
    ts.impl().grapheme_starts(text, ours);
    // This vector has the same name as ICU's namespace. The icu:: below still means the namespace,
    // because a name before :: is looked up only among namespaces and types.
    std::vector<uint32_t> icu;
    // A UText over UTF-8 reports positions in bytes, the same unit as our offsets, where a UTF-16
    // string would count code units instead.
    UText* ut = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &err);
    bi->setText(ut, err);
    // The iterator also reports the end of the text as a boundary; the size check leaves it out,
    // since our list holds only the starts.
    for (int32_t p = bi->first(); p != icu::BreakIterator::DONE && size_t(p) < text.size(); p = bi->next())
      icu.push_back(uint32_t(p));
    utext_close(ut);
    EXPECT_EQ(ours, icu) << text;
  }
}

TEST(TextSafety, BadSizesAndCrowdedCollections) {
  TextSystem ts;
  // Zero, negative, NaN and infinite sizes must all still give a finite width that is not
  // negative, so that no NaN spreads into the layout.
  for (float size : {0.f, -12.f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    TextRun r;
    r.len = 3;
    ShapedLine l = ts.shape_line("abc", size, std::span<const TextRun>(&r, 1));
    EXPECT_TRUE(std::isfinite(l.layout.width)) << size;
    EXPECT_GE(l.layout.width, 0) << size;
  }
  // A collection header that claims far more faces than anyone ships is refused whole.
  std::string ttc = std::string("ttcf\x00\x01\x00\x00", 8);
  // All 5000 offsets point at the same font right behind the header, at 12 + 4 * 5000 = 20012, so
  // the table of offsets itself stays within the data and the count is what stands out.
  uint32_t n = 5000;
  for (int k = 0; k < 4; ++k) ttc.push_back(char(n >> (24 - 8 * k)));
  std::string font = read_file(kKatexMain);
  uint32_t off = uint32_t(12 + 4 * n);
  for (uint32_t i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k) ttc.push_back(char(off >> (24 - 8 * k)));
  ttc += font;  // table offsets are wrong for a collection, which does not matter here
  auto r = ts.add_fonts({std::make_shared<const std::string>(ttc)});
  EXPECT_FALSE(r.ok());
}

}  // namespace
}  // namespace gui

namespace gui {
namespace {

// Word-by-word shaping is only used where it cannot change the result.
TEST(WordShaping, SameGlyphsAsShapingWhole) {
  TextSystem ts;
  for (const char* fam : {".SystemUIFont", "Helvetica Neue", "Times New Roman", "Menlo", "PingFang SC"}) {
    // The text mixes pairs that fonts often kern, such as "AV" and "To", with the ligature
    // candidates fi and ffl, plus spaces and ideographs, where cutting the text into words could
    // change the result.
    std::string text = "AVA To Yo A T V W, office fi ffl 你好 世界 Ta. ";
    TextRun r;
    r.len = text.size();
    r.font.family = fam;
    ShapedLine line = ts.shape_line(text, 17, std::span<const TextRun>(&r, 1));
    FontId primary = ts.resolve(r.font);
    Face& face = ts.impl().fonts.face(primary);
    // Shape the same text whole with HarfBuzz and compare the primary face's glyph x positions.
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, text.data(), int(text.size()), 0, int(text.size()));
    // The direction is set by hand first; the guess then fills in only what is still unset, the
    // script and the language.
    hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buf);
    // The scale is the size in 64ths of a pixel, which is why positions are divided by 64 below.
    // It is set on the face's own font, the one the text system holds, so this comes after
    // shape_line has returned.
    hb_font_set_scale(face.hb_font, 17 * 64, 17 * 64);
    hb_shape(face.hb_font, buf, nullptr, 0);
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    std::map<size_t, float> whole;
    float x = 0;
    for (unsigned i = 0; i < n; ++i) {
      // HarfBuzz numbers clusters by byte offset, which matches the glyph index of our layout. The
      // offset shifts this glyph alone, while the advance moves the pen for those that follow.
      // With emplace, the first glyph of a cluster gives its position.
      whole.emplace(info[i].cluster, x + float(pos[i].x_offset) / 64.f);
      x += float(pos[i].x_advance) / 64.f;
    }
    // The glyph infos and positions belong to the buffer, so it may be released only after the
    // loop has copied what it needs.
    hb_buffer_destroy(buf);
    // Up to the first cluster that fell back to another face, positions match exactly.
    for (const auto& g : line.layout.runs[0].glyphs) {
      if (!(line.layout.runs[0].font == primary)) break;
      EXPECT_FLOAT_EQ(g.x, whole[g.index]) << fam << " @" << g.index;
    }
  }
}

}  // namespace
}  // namespace gui
