#pragma once
// Faces and their lookup. Every face is held as standalone OpenType bytes (a face inside a
// collection is rebuilt from its tables), so FreeType, HarfBuzz and QRawFont read the same
// bytes and agree on glyph ids.
#include <QByteArray>
#include <QImage>
#include <QRawFont>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "result.h"
#include "scene.h"
#include "text/text_system.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_face_t hb_face_t;
typedef struct hb_font_t hb_font_t;

namespace gui {

using FaceId = uint32_t;

struct Face {
  QByteArray bytes;
  FT_Face ft = nullptr;
  hb_face_t* hb_face = nullptr;
  hb_font_t* hb_font = nullptr;  // scaled per shaping call
  std::vector<std::string> families;  // name table: family and typographic family
  std::string style;
  float weight = 400;
  bool italic = false;
  bool color = false;  // bitmap colour glyphs: painted through FreeType, not QRawFont
  bool from_memory = false;
  FontMetrics metrics;
  std::array<uint64_t, 2> ascii{};  // coverage of U+0000..U+007F
  float strike_ppem = 0;            // colour faces: the selected bitmap strike
  int space_in_layout = -1;         // -1 unknown; 1 when a GSUB/GPOS lookup involves the space
  // Whether shaping a line word by word gives the same glyphs as shaping it whole.
  bool words_independent();
  ~Face();
  bool covers(char32_t c) const;
  bool covers_ascii(unsigned char c) const { return (ascii[c >> 6] >> (c & 63)) & 1; }
};

// A colour glyph rendered once at its strike size.
struct ColorGlyph {
  std::shared_ptr<const RenderImage> image;  // premultiplied ARGB at the strike size
  float width = 0, height = 0;               // strike pixels
  float left = 0, top = 0;                   // strike pixels from the pen position / baseline
  // The image scaled down to the device pixels it is drawn at, made once per size (key: w << 16 | h):
  // scaling the strike on every paint costs more than the rest of a frame full of emoji.
  mutable std::map<uint32_t, std::shared_ptr<const RenderImage>> by_size;
};

class FontRegistry {
 public:
  FontRegistry();
  ~FontRegistry();
  FontRegistry(const FontRegistry&) = delete;
  FontRegistry& operator=(const FontRegistry&) = delete;

  Result<void> add_fonts(const std::vector<std::shared_ptr<const std::string>>& fonts);
  // See TextSystem::add_fonts_on_demand.
  void add_fonts_on_demand(std::vector<std::string> families, std::function<std::vector<std::string_view>()> load);
  FontId resolve(const Font& font);
  // Candidate fonts for clusters of a run, in fallback order (the run's family, its
  // fallbacks, the fixed chain), without repeats.
  const std::vector<FontId>& candidates(const Font& font);
  // A system face that covers c, found with FcFontSort; none when no installed face does.
  std::optional<FontId> fallback_for(char32_t c, const Font& font);
  std::vector<std::string> all_font_names();

  const Face& face(FontId id) const { return *faces_[fonts_[id.value].face]; }
  Face& face(FontId id) { return *faces_[fonts_[id.value].face]; }
  bool synthetic_italic(FontId id) const { return fonts_[id.value].synthetic_italic; }
  const QRawFont& raw_font(FontId id, float size);
  const ColorGlyph* color_glyph(FontId id, uint32_t glyph);

 private:
  struct Instance {
    FaceId face;
    bool synthetic_italic;
  };
  std::optional<FaceId> load_file(const std::string& path, int index);
  // Every face of one font file; `lasting` bytes are used where they lie, others are copied.
  void add_font_data(std::string_view data, bool lasting, size_t i, std::string& errors);
  // Registers the fonts waiting for the family, if any.
  void load_pending(std::string_view family);
  Result<FaceId> load_bytes(QByteArray bytes, bool from_memory, std::string source);
  std::optional<FaceId> find_registered(const std::string& family, float weight, bool italic) const;
  std::optional<FaceId> match_system(const std::string& family, float weight, bool italic, bool strict);
  std::optional<FontId> resolve_face(const std::string& family, float weight, bool italic, bool strict);
  FontId instance(FaceId face, bool synthetic_italic);

  struct Pending {
    std::vector<std::string> families;
    std::function<std::vector<std::string_view>()> load;
  };
  FT_Library ft_ = nullptr;
  std::vector<Pending> pending_;
  std::vector<std::unique_ptr<Face>> faces_;
  std::vector<Instance> fonts_;
  std::map<std::pair<std::string, int>, FaceId> by_file_;
  std::map<std::string, std::optional<FontId>> resolved_;  // key: family|weight|italic|strict
  std::map<std::string, std::vector<FontId>> candidates_;
  std::unordered_map<uint64_t, std::optional<FaceId>> sort_fallback_;  // key: codepoint, weight, italic
  std::map<std::pair<FaceId, uint32_t>, QRawFont> raw_fonts_;           // key: face, size bits
  std::map<std::pair<FaceId, uint32_t>, std::unique_ptr<ColorGlyph>> color_glyphs_;
};

}  // namespace gui
