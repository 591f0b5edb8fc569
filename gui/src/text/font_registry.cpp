/*
 * Turns font requests into opened faces: a family, weight and slant go through resolve_face, which
 * tries registered fonts first and then fontconfig, while fallback_for starts from a single
 * character. Either way load_bytes opens the data in FreeType and HarfBuzz and appends a Face to
 * faces_, whose position there is its FaceId; instance then pairs that face with an optional
 * synthetic slant to make the FontId callers hold. Faces stay until the registry is destroyed, so
 * ids stay valid. Answers, including failed ones, are cached; registering fonts clears the caches
 * of resolved families and candidate lists, but not those of opened files or per-character
 * fallbacks.
 */
#include "text/font_registry.h"
#include "render_image.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>
#include <set>

namespace gui {

namespace {

// Folds ASCII letters only. Bytes of multi-byte UTF-8 characters pass through unchanged, so family
// names that differ in the case of an accented letter stay different.
std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

bool same_family(std::string_view a, std::string_view b) { return lower(a) == lower(b); }

// OpenType stores numbers high byte first whatever the host does: 0x1234 is written as 0x12, 0x34.
void put16(std::string& out, uint16_t v) {
  out.push_back(char(v >> 8));
  out.push_back(char(v & 0xFF));
}
void put32(std::string& out, uint32_t v) {
  put16(out, uint16_t(v >> 16));
  put16(out, uint16_t(v & 0xFFFF));
}

// Adds the table up as big-endian 32-bit words, wrapping on overflow, with the last partial word
// filled with zeros. The five bytes 00 00 00 01 02 give 1 + 0x02000000 = 0x02000001.
uint32_t table_checksum(const char* data, size_t len) {
  auto byte = [data](size_t i) { return uint32_t(uint8_t(data[i])); };
  uint32_t sum = 0;
  size_t whole = len & ~size_t(3);
  for (size_t i = 0; i < whole; i += 4) sum += byte(i) << 24 | byte(i + 1) << 16 | byte(i + 2) << 8 | byte(i + 3);
  uint32_t tail = 0;
  for (size_t i = whole; i < whole + 4; ++i) tail = tail << 8 | (i < len ? byte(i) : 0);
  return whole == len ? sum : sum + tail;
}

// Rebuilds face `index` of a font file as a standalone OpenType file from its tables.
QByteArray extract_face(hb_blob_t* blob, unsigned index) {
  hb_face_t* f = hb_face_create(blob, index);
  // HarfBuzz is asked twice: first with no buffer for the number of tables, then for the tags
  // themselves. n comes back as the number really written, hence the second resize.
  unsigned total = hb_face_get_table_tags(f, 0, nullptr, nullptr);
  std::vector<hb_tag_t> tags(total);
  unsigned n = total;
  hb_face_get_table_tags(f, 0, &n, tags.data());
  tags.resize(n);
  // A table directory must be in ascending tag order, because readers may search it by bisection.
  std::sort(tags.begin(), tags.end());
  // The outline format decides the file signature written below: CFF outlines need "OTTO",
  // TrueType ones 1.0.
  bool cff = std::find(tags.begin(), tags.end(), HB_TAG('C', 'F', 'F', ' ')) != tags.end() ||
             std::find(tags.begin(), tags.end(), HB_TAG('C', 'F', 'F', '2')) != tags.end();

  // Holds one reference per table in the same order as tags. The directory loop and the copying
  // loop both walk this order, which is what makes the written offsets point at the right data.
  std::vector<hb_blob_t*> blobs;
  for (hb_tag_t t : tags) blobs.push_back(hb_face_reference_table(f, t));

  uint16_t num = uint16_t(tags.size());
  // Finds the largest power of two not above the table count, for the header's search fields. Ten
  // tables give entry_selector 3, search_range 8 * 16 = 128 and a range shift of 160 - 128 = 32.
  uint16_t entry_selector = 0;
  while ((2u << entry_selector) <= num) ++entry_selector;
  uint16_t search_range = uint16_t((1u << entry_selector) * 16);
  std::string out;
  put32(out, cff ? 0x4F54544Fu : 0x00010000u);
  put16(out, num);
  put16(out, search_range);
  put16(out, entry_selector);
  put16(out, uint16_t(num * 16 - search_range));
  // Table data starts after the 12-byte header and one 16-byte entry per table, so at byte 172 for
  // ten tables.
  size_t offset = 12 + 16 * size_t(num);
  for (size_t i = 0; i < tags.size(); ++i) {
    unsigned len = 0;
    const char* d = hb_blob_get_data(blobs[i], &len);
    put32(out, tags[i]);
    put32(out, table_checksum(d, len));
    put32(out, uint32_t(offset));
    put32(out, len);
    // Tables start on 4-byte boundaries: a length of 10 moves the offset on by 12. The directory
    // keeps the true length, and the padding appended below has to agree with this rounding.
    offset += (len + 3) & ~3u;
  }
  // One allocation of the final size: CJK collections are tens of megabytes.
  QByteArray face;
  face.reserve(qsizetype(offset));
  face.append(out.data(), qsizetype(out.size()));
  for (hb_blob_t* b : blobs) {
    unsigned len = 0;
    const char* d = hb_blob_get_data(b, &len);
    face.append(d, qsizetype(len));
    // The outer remainder turns a padding of 4 into 0 when the length is already a multiple of
    // four.
    face.append(qsizetype((4 - len % 4) % 4), '\0');
    hb_blob_destroy(b);
  }
  hb_face_destroy(f);
  return face;
}

// A font file mapped read-only for the time it is looked at: a collection is only mined for
// the tables of one face, so most of it is never copied.
class MappedFile {
 public:
  // Any failure leaves data_ null, which is how the caller learns of it. The mapping outlives the
  // descriptor, so that can be closed at once.
  explicit MappedFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    // An empty file is refused here because mmap rejects a length of zero.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        data_ = static_cast<const char*>(p);
        size_ = size_t(st.st_size);
      }
    }
    ::close(fd);
  }
  ~MappedFile() {
    if (data_) ::munmap(const_cast<char*>(data_), size_);
  }
  // A copy would unmap the same pages a second time.
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  const char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
};
// Assembling the value byte by byte gives the same result on any host and needs no alignment of p.
uint32_t read32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t read16(const unsigned char* p) { return uint16_t(p[0] << 8 | p[1]); }

// System font files stay mapped for the life of the process and faces read their bytes where
// the file lies: only the pages that shaping and painting touch are ever loaded, other
// processes share them, and nothing is copied. A face inside a collection gets a private
// mapping of the whole file whose first bytes are replaced by that face's own table directory:
// a collection's table offsets count from the start of the file, so the tables stay where they
// are and only the first page becomes a copy. None for a file that is not laid out that way
// (the caller then copies the face out). Any thread.
std::optional<QByteArray> mapped_face(const std::string& path, int index) {
  struct Map {
    const char* data;
    size_t size;
  };
  static std::mutex mu;
  static std::map<std::pair<std::string, int>, Map> maps;  // never unmapped: Qt's font engines may outlive a face
  // Held through opening and mapping, so two threads that ask for the same face cannot both map
  // it.
  std::lock_guard lock(mu);
  auto key = std::make_pair(path, index);
  if (auto it = maps.find(key); it != maps.end())
    return QByteArray::fromRawData(it->second.data, qsizetype(it->second.size));
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // Closes the descriptor on every return path below; the mapping does not need it once made.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Twelve bytes are the shortest header that can be read. Offsets in a font are 32 bits wide, and
  // the size is later handed to HarfBuzz as an unsigned.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 12 || uint64_t(st.st_size) > UINT32_MAX)
    return std::nullopt;
  const size_t size = size_t(st.st_size);
  unsigned char head[12];
  if (::pread(fd, head, sizeof head, 0) != ssize_t(sizeof head)) return std::nullopt;
  std::string directory;  // the face's table directory, for a face of a collection
  if (std::memcmp(head, "ttcf", 4) == 0) {
    const uint32_t faces = read32(head + 8);
    // The collection header holds one 4-byte offset per face from byte 12 on. Face 2 has its
    // offset at bytes 20 to 23, so the file must have at least 24 bytes.
    if (index < 0 || uint32_t(index) >= faces || 12 + 4 * uint64_t(index) + 4 > size) return std::nullopt;
    unsigned char at[4];
    if (::pread(fd, at, 4, off_t(12 + 4 * index)) != 4) return std::nullopt;
    // Kept in 64 bits so that adding a length to an offset near the 32-bit limit cannot wrap past
    // the size checks.
    const uint64_t offset = read32(at);
    unsigned char dir_head[12];
    if (offset + 12 > size || ::pread(fd, dir_head, 12, off_t(offset)) != 12) return std::nullopt;
    // The table count sits at bytes 4 and 5 of the face's header; the length covers the header and
    // all its entries.
    const uint64_t length = 12 + 16 * uint64_t(read16(dir_head + 4));
    if (offset + length > size) return std::nullopt;
    directory.resize(size_t(length));
    if (::pread(fd, directory.data(), directory.size(), off_t(offset)) != ssize_t(directory.size())) return std::nullopt;
    // Every table must lie past the directory written over the file's start, inside the file.
    const auto* dir = reinterpret_cast<const unsigned char*>(directory.data());
    // Each entry is tag, checksum, offset and length, four bytes apiece, so the offset is at +8
    // and the length at +12.
    for (size_t i = 12; i + 16 <= length; i += 16) {
      const uint64_t table = read32(dir + i + 8), len = read32(dir + i + 12);
      if (table < length || table + len > size) return std::nullopt;
    }
  } else if (index != 0) {
    // A file that is not a collection has just face 0.
    return std::nullopt;
  }
  // Only a collection needs to be writable, and just until its directory is in place. MAP_PRIVATE
  // keeps that write in this process and out of the font file.
  const int prot = directory.empty() ? PROT_READ : PROT_READ | PROT_WRITE;
  void* p = ::mmap(nullptr, size, prot, MAP_PRIVATE, fd, 0);
  if (p == MAP_FAILED) return std::nullopt;
  if (!directory.empty()) {
    std::memcpy(p, directory.data(), directory.size());
    ::mprotect(p, size, PROT_READ);
  }
  // Only a mapping that worked is recorded; a path that failed is tried afresh on the next call.
  maps[key] = Map{static_cast<const char*>(p), size};
  return QByteArray::fromRawData(static_cast<const char*>(p), qsizetype(size));
}

// Tries the name in "en", then "en-US", then with no language given, and returns an empty string
// when the font has none of them.
std::string name_of(hb_face_t* face, hb_ot_name_id_t id) {
  for (const char* lang : {"en", "en-US"}) {
    unsigned len = 0;
    hb_language_t l = hb_language_from_string(lang, -1);
    len = hb_ot_name_get_utf8(face, id, l, nullptr, nullptr);
    if (len) {
      // HarfBuzz ends the text with a NUL, hence one byte more than the length. cap goes in as the
      // buffer size and comes out as the text length without the NUL, so the resize cuts it off
      // again.
      std::string s(len + 1, '\0');
      unsigned cap = len + 1;
      hb_ot_name_get_utf8(face, id, l, &cap, s.data());
      s.resize(cap);
      return s;
    }
  }
  unsigned len = hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, nullptr, nullptr);
  if (!len) return {};
  std::string s(len + 1, '\0');
  unsigned cap = len + 1;
  hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &cap, s.data());
  s.resize(cap);
  return s;
}

struct FcInitOnce {
  FcInitOnce() { FcInit(); }
};

// A function-local static is set up once even when several threads arrive together, so FcInit runs
// a single time through here.
void ensure_fc() { static FcInitOnce once; }

// Qt rasterises our glyph runs with a FreeType library of its own (one per thread) in which
// it switches stem darkening on for CFF outlines, the CJK faces among them, and then blends
// those glyphs in linear light to make up for the darkening. Light text on a dark page comes
// out bold that way, while TrueType faces (the Latin ones) are drawn as they are in both
// looks. With the darkening off Qt blends every face alike, so a run keeps its weight in both.
// The library is reached through the symbol Qt exports for it; without it nothing changes.
void plain_cff_in_qt() {
  using GetLibrary = FT_Library (*)();
  auto get = reinterpret_cast<GetLibrary>(::dlsym(RTLD_DEFAULT, "_Z14qt_getFreetypev"));
  if (!get) return;
  if (FT_Library lib = get()) {
    FT_Bool off = 1;
    FT_Property_Set(lib, "cff", "no-stem-darkening", &off);
  }
}

// Tried in this order by candidates() after the font's own fallbacks. The match is strict, so a
// family that is not installed is left out instead of being replaced.
constexpr const char* kFixedChain[] = {"Noto Sans CJK SC", "Noto Color Emoji", "DejaVu Sans"};

}  // namespace

// The comparison is exact, case included. A name that is not in the table comes back as the
// caller's own view, so the result may live only as long as the argument.
std::string_view map_logical_family(std::string_view family) {
  struct Entry {
    std::string_view logical, real;
  };
  static constexpr Entry kMap[] = {
      {".SystemUIFont", "Noto Sans"},
      {"PingFang SC", "Noto Sans CJK SC"},
      {"Apple Color Emoji", "Noto Color Emoji"},
      {"Helvetica Neue", "Liberation Sans"},
      {"Times New Roman", "Liberation Serif"},
      {".AppleSystemUIFontMonospaced", "DejaVu Sans Mono"},
      {"Menlo", "DejaVu Sans Mono"},
  };
  for (const auto& e : kMap)
    if (e.logical == family) return e.real;
  return family;
}

// FreeType and HarfBuzz both read straight from bytes, which as a member is destroyed only after
// this body has released them.
Face::~Face() {
  if (hb_font) hb_font_destroy(hb_font);
  if (hb_face) hb_face_destroy(hb_face);
  if (ft) FT_Done_Face(ft);
}

// ASCII is answered from a 128-bit table filled by load_bytes: 'A' is 65, so word 1, bit 1. Other
// characters are looked up in the font each time.
bool Face::covers(char32_t c) const {
  if (c < 128) return (ascii[c >> 6] >> (c & 63)) & 1;
  hb_codepoint_t g = 0;
  return hb_font_get_nominal_glyph(hb_font, c, &g);
}

// Tells whether words can be shaped apart from each other: true when no substitution or
// positioning lookup involves the space glyph, as input or as context. The answer is worked out on
// first use and kept in space_in_layout, where a negative value means not yet known. A font
// without a space glyph counts as independent.
bool Face::words_independent() {
  if (space_in_layout < 0) {
    space_in_layout = 0;
    hb_codepoint_t space = 0;
    if (hb_font_get_nominal_glyph(hb_font, ' ', &space)) {
      hb_set_t* before = hb_set_create();
      hb_set_t* input = hb_set_create();
      hb_set_t* after = hb_set_create();
      for (hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
        unsigned n = hb_ot_layout_table_get_lookup_count(hb_face, table);
        for (unsigned i = 0; i < n && !space_in_layout; ++i) {
          // The collecting call adds to the sets, so glyphs of the previous lookup have to be
          // removed first.
          hb_set_clear(before);
          hb_set_clear(input);
          hb_set_clear(after);
          hb_ot_layout_lookup_collect_glyphs(hb_face, table, i, before, input, after, nullptr);
          if (hb_set_has(before, space) || hb_set_has(input, space) || hb_set_has(after, space))
            space_in_layout = 1;
        }
      }
      hb_set_destroy(before);
      hb_set_destroy(input);
      hb_set_destroy(after);
    }
  }
  return space_in_layout == 0;
}

FontRegistry::FontRegistry() {
  ensure_fc();
  FT_Init_FreeType(&ft_);
  // Before the first QRawFont: Qt reads the property when it opens a face.
  plain_cff_in_qt();
}

// The order matters: raw fonts were made from the faces' bytes, and each Face must release its
// FT_Face while the library it belongs to still exists.
FontRegistry::~FontRegistry() {
  raw_fonts_.clear();
  color_glyphs_.clear();
  faces_.clear();
  if (ft_) FT_Done_FreeType(ft_);
}

// Opens the first face of the data, so a face from a collection must arrive with its own directory
// at the front, as mapped_face and extract_face provide. from_memory marks registered fonts, the
// only ones find_registered looks at. On an error the half-built Face is freed and no id is used
// up.
Result<FaceId> FontRegistry::load_bytes(QByteArray bytes, bool from_memory, std::string source) {
  auto face = std::make_unique<Face>();
  face->bytes = std::move(bytes);
  face->from_memory = from_memory;
  if (FT_New_Memory_Face(ft_, reinterpret_cast<const FT_Byte*>(face->bytes.constData()),
                         FT_Long(face->bytes.size()), 0, &face->ft) != 0) {
    face->ft = nullptr;
    return error("not a font that FreeType can open: " + source);
  }
  // The blob borrows face->bytes without copying, so those bytes must not change or move while the
  // Face lives. hb_face keeps its own reference, which is why ours can be dropped at once.
  hb_blob_t* blob = hb_blob_create(face->bytes.constData(), unsigned(face->bytes.size()), HB_MEMORY_MODE_READONLY,
                                   nullptr, nullptr);
  face->hb_face = hb_face_create(blob, 0);
  hb_blob_destroy(blob);
  face->hb_font = hb_font_create(face->hb_face);  // scale = units per em until shaping sets it

  // Both names are kept because they can differ: a light face may have "X" as its typographic
  // family and "X Light" as the older one, and a request for either should find it.
  for (hb_ot_name_id_t id : {HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY, HB_OT_NAME_ID_FONT_FAMILY}) {
    std::string n = name_of(face->hb_face, id);
    if (!n.empty() && std::find(face->families.begin(), face->families.end(), n) == face->families.end())
      face->families.push_back(n);
  }
  if (face->families.empty() && face->ft->family_name) face->families.push_back(face->ft->family_name);
  if (face->families.empty()) return error("font has no family name: " + source);
  face->style = face->ft->style_name ? face->ft->style_name : "";
  // Some faces (the KaTeX italics among them) set no italic bit and say so only in their
  // style name.
  face->italic = (face->ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ||
                 face->style.find("Italic") != std::string::npos || face->style.find("Oblique") != std::string::npos;
  // FreeType reports version 0xFFFF when the font has no OS/2 table; the weight then comes from
  // the bold flag alone.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face->ft, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF)
    face->weight = float(os2->usWeightClass);
  else
    face->weight = (face->ft->style_flags & FT_STYLE_FLAG_BOLD) ? 700.f : 400.f;
  face->color = FT_HAS_COLOR(face->ft);
  if (face->color && face->ft->num_fixed_sizes > 0) {
    // Takes the largest bitmap strike and leaves it selected on the FreeType face, where
    // color_glyph relies on it. y_ppem is in 1/64 pixel, so 6976 means 109 pixels per em.
    int best = 0;
    for (int i = 1; i < face->ft->num_fixed_sizes; ++i)
      if (face->ft->available_sizes[i].y_ppem > face->ft->available_sizes[best].y_ppem) best = i;
    FT_Select_Size(face->ft, best);
    face->strike_ppem = float(face->ft->available_sizes[best].y_ppem) / 64.f;
  } else {
    face->color = false;  // only bitmap colour faces take the FreeType path
  }

  FontMetrics& m = face->metrics;
  // All metrics are in font units, since the HarfBuzz font still has its initial scale of units
  // per em.
  m.units_per_em = float(hb_face_get_upem(face->hb_face));
  hb_position_t v = 0;
  if (hb_ot_metrics_get_position(face->hb_font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &v)) m.ascent = float(v);
  // Fonts store the descender as a negative height; here it becomes a positive distance, so -200
  // turns into 200.
  if (hb_ot_metrics_get_position(face->hb_font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &v)) m.descent = float(-v);
  // A font that gives neither value gets a line of one em: with 1000 units, 800 above the baseline
  // and 200 below.
  if (m.ascent <= 0 && m.descent <= 0) {
    m.ascent = m.units_per_em * 0.8f;
    m.descent = m.units_per_em * 0.2f;
  }
  // Defaults that hold unless the font supplies usable values below. Positions count upwards from
  // the baseline, so with 1000 units the underline lies at -100.
  m.underline_position = -0.1f * m.units_per_em;
  m.underline_thickness = 0.05f * m.units_per_em;
  m.strikeout_position = 0.3f * m.units_per_em;
  m.strikeout_thickness = 0.05f * m.units_per_em;
  if (hb_ot_metrics_get_position(face->hb_font, HB_OT_METRICS_TAG_UNDERLINE_OFFSET, &v) && v != 0)
    m.underline_position = float(v);
  if (hb_ot_metrics_get_position(face->hb_font, HB_OT_METRICS_TAG_UNDERLINE_SIZE, &v) && v > 0)
    m.underline_thickness = float(v);
  if (hb_ot_metrics_get_position(face->hb_font, HB_OT_METRICS_TAG_STRIKEOUT_OFFSET, &v) && v > 0)
    m.strikeout_position = float(v);
  if (hb_ot_metrics_get_position(face->hb_font, HB_OT_METRICS_TAG_STRIKEOUT_SIZE, &v) && v > 0)
    m.strikeout_thickness = float(v);

  for (char32_t c = 0; c < 128; ++c) {
    hb_codepoint_t g = 0;
    if (hb_font_get_nominal_glyph(face->hb_font, c, &g)) face->ascii[c >> 6] |= uint64_t(1) << (c & 63);
  }
  faces_.push_back(std::move(face));
  return FaceId(faces_.size() - 1);
}

// Prefers the shared mapping and copies the data only when mapped_face declines. Each path and
// index is opened once; failures are not remembered.
std::optional<FaceId> FontRegistry::load_file(const std::string& path, int index) {
  auto key = std::make_pair(path, index);
  if (auto it = by_file_.find(key); it != by_file_.end()) return it->second;
  std::optional<QByteArray> bytes = mapped_face(path, index);
  if (!bytes) {
    MappedFile file(path);
    if (!file.data()) return std::nullopt;
    hb_blob_t* blob = hb_blob_create(file.data(), unsigned(file.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    // Both branches must produce their own copy, because file is unmapped at the end of this
    // block.
    if (hb_face_count(blob) > 1 || index > 0 || std::string_view(file.data(), file.size()).starts_with("ttcf"))
      bytes = extract_face(blob, unsigned(index));
    else
      bytes = QByteArray(file.data(), qsizetype(file.size()));
    hb_blob_destroy(blob);
  }
  auto r = load_bytes(std::move(*bytes), false, path);
  if (!r) return std::nullopt;
  by_file_[key] = *r;
  return *r;
}

// Registers one font, or every face of a collection, and goes on past a face that fails. With
// lasting set, a single font is read where it lies, so data must outlive the registry; collections
// are copied out in either case. The index i serves only to label messages.
void FontRegistry::add_font_data(std::string_view data, bool lasting, size_t i, std::string& errors) {
  if (data.size() < 12) {
    errors += "font " + std::to_string(i) + ": too short to be a font; ";
    return;
  }
  hb_blob_t* blob = hb_blob_create(data.data(), unsigned(data.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  unsigned count = hb_face_count(blob);
  constexpr unsigned kMaxFaces = 256;  // a crafted header must not make us extract millions
  bool collection = data.starts_with("ttcf");
  if (count > kMaxFaces) {
    errors += "font " + std::to_string(i) + ": collection claims " + std::to_string(count) + " faces; ";
  } else if (count == 0) {
    errors += "font " + std::to_string(i) + ": not an OpenType font; ";
  } else if (!collection) {
    QByteArray bytes = lasting ? QByteArray::fromRawData(data.data(), qsizetype(data.size()))
                               : QByteArray(data.data(), qsizetype(data.size()));
    auto r = load_bytes(std::move(bytes), true, "font " + std::to_string(i));
    if (!r) errors += r.error() + "; ";
  } else {
    for (unsigned k = 0; k < count; ++k) {
      auto r = load_bytes(extract_face(blob, k), true, "font " + std::to_string(i) + " face " + std::to_string(k));
      if (!r) errors += r.error() + "; ";
    }
  }
  hb_blob_destroy(blob);
}

// Fonts that load stay registered even when an error is returned for others in the same list.
Result<void> FontRegistry::add_fonts(const std::vector<std::shared_ptr<const std::string>>& fonts) {
  std::string errors;
  for (size_t i = 0; i < fonts.size(); ++i) {
    if (!fonts[i]) errors += "font " + std::to_string(i) + ": too short to be a font; ";
    else add_font_data(*fonts[i], false, i, errors);
  }
  // Registered families shadow earlier resolutions.
  resolved_.clear();
  candidates_.clear();
  // Every message ends in "; ", so the last two characters are cut.
  if (!errors.empty()) return error(errors.substr(0, errors.size() - 2));
  return {};
}

// Nothing is loaded until resolve_face meets one of these families. The views that load returns
// are used in place, so the data behind them must last as long as the registry.
void FontRegistry::add_fonts_on_demand(std::vector<std::string> families,
                                       std::function<std::vector<std::string_view>()> load) {
  pending_.push_back({std::move(families), std::move(load)});
  resolved_.clear();
  candidates_.clear();
}

void FontRegistry::load_pending(std::string_view family) {
  for (size_t p = 0; p < pending_.size(); ++p) {
    bool named = false;
    for (const auto& f : pending_[p].families) named = named || same_family(f, family);
    if (!named) continue;
    // The entry is taken out before its loader runs, so the loader is called at most once.
    // Stepping p back makes the loop look at the entry that moved into this place; at 0 it wraps
    // and the loop's increment brings it back to 0.
    auto load = std::move(pending_[p].load);
    pending_.erase(pending_.begin() + ptrdiff_t(p));
    --p;
    // Earlier resolutions stay: none of them could have asked for these families.
    std::string errors;
    std::vector<std::string_view> fonts = load ? load() : std::vector<std::string_view>{};
    for (size_t i = 0; i < fonts.size(); ++i) add_font_data(fonts[i], true, i, errors);
  }
}

std::optional<FaceId> FontRegistry::find_registered(const std::string& family, float weight, bool italic) const {
  std::optional<FaceId> best;
  float best_score = 0;
  for (FaceId i = 0; i < faces_.size(); ++i) {
    const Face& f = *faces_[i];
    if (!f.from_memory) continue;
    bool match = false;
    for (const auto& n : f.families) match = match || same_family(n, family);
    if (!match) continue;
    // A wrong slant costs more than any ordinary weight difference. For an italic at 700, an
    // upright 700 scores 10000 and an italic 400 scores 300, so the italic wins. On a tie the face
    // registered first is kept.
    float score = (f.italic != italic ? 10000.f : 0.f) + std::abs(f.weight - weight);
    if (!best || score < best_score) {
      best = i;
      best_score = score;
    }
  }
  return best;
}

// Fontconfig offers its nearest font even when the family is not installed. With strict set, that
// substitute is accepted only if the wanted family is among its names.
std::optional<FaceId> FontRegistry::match_system(const std::string& family, float weight, bool italic, bool strict) {
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(p, FC_WEIGHT, FcWeightFromOpenType(int(weight)));
  FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Fontconfig expects both substitutions before a match: the first applies the user's
  // configuration, the second fills in what is still unset.
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult res = FcResultNoMatch;
  FcPattern* m = FcFontMatch(nullptr, p, &res);
  FcPatternDestroy(p);
  if (!m) return std::nullopt;
  std::optional<FaceId> out;
  bool ok = !strict;
  FcChar8* s = nullptr;
  for (int i = 0; strict && FcPatternGetString(m, FC_FAMILY, i, &s) == FcResultMatch; ++i)
    ok = ok || same_family(reinterpret_cast<const char*>(s), family);
  FcChar8* file = nullptr;
  int index = 0;
  if (ok && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(m, FC_INDEX, 0, &index);
    // Fontconfig keeps a variable font's named instance in the upper 16 bits, and only the face
    // index is wanted: 0x20001 becomes 1. The file string belongs to m, so the load comes before m
    // is destroyed.
    out = load_file(reinterpret_cast<const char*>(file), index & 0xFFFF);
  }
  FcPatternDestroy(m);
  return out;
}

// Gives the same FontId for the same face and slant every time, so ids can be compared for
// equality. Colour faces are bitmaps here and are never slanted.
FontId FontRegistry::instance(FaceId face, bool synthetic_italic) {
  if (faces_[face]->color) synthetic_italic = false;
  for (uint32_t i = 0; i < fonts_.size(); ++i)
    if (fonts_[i].face == face && fonts_[i].synthetic_italic == synthetic_italic) return FontId{i};
  fonts_.push_back({face, synthetic_italic});
  return FontId{uint32_t(fonts_.size() - 1)};
}

std::optional<FontId> FontRegistry::resolve_face(const std::string& family, float weight, bool italic, bool strict) {
  // The strict flag is part of the key because a loose lookup may hold a substitute that a strict
  // one must refuse. A strict upright Menlo at 400 is "Menlo|400.000000|ns".
  std::string key = family + '|' + std::to_string(weight) + '|' + (italic ? "i" : "n") + (strict ? "s" : "");
  if (auto it = resolved_.find(key); it != resolved_.end()) return it->second;
  std::string real(map_logical_family(family));
  // Pending fonts have to be loaded before the search, or a family registered on demand would be
  // missed and taken from the system.
  if (!pending_.empty()) load_pending(real);
  std::optional<FaceId> f = find_registered(real, weight, italic);
  if (!f) f = match_system(real, weight, italic, strict);
  std::optional<FontId> out;
  // The slant is made up only when italic was asked for and the face found is upright.
  if (f) out = instance(*f, italic && !faces_[*f]->italic);
  resolved_[key] = out;
  return out;
}

// Tries the family, then the system's sans-serif, then the first face loaded, each loosely
// matched, so a usable id comes back whenever any face could be opened.
FontId FontRegistry::resolve(const Font& font) {
  bool italic = font.style == FontStyle::Italic;
  if (auto id = resolve_face(font.family, font.weight, italic, false)) return *id;
  if (auto id = resolve_face("sans-serif", font.weight, italic, false)) return *id;
  if (!faces_.empty()) return instance(0, false);
  // No font is installed at all: nothing can be shown; callers get an id that maps nowhere.
  return FontId{UINT32_MAX};
}

// Lists the fonts to try for a text, best first and without duplicates: the resolved font, its
// named fallbacks, then the fixed chain. Registering fonts empties this cache, so the returned
// reference must not be held across add_fonts or add_fonts_on_demand.
const std::vector<FontId>& FontRegistry::candidates(const Font& font) {
  std::string key = font.family.str() + '|' + std::to_string(font.weight) + '|' +
                    (font.style == FontStyle::Italic ? "i" : "n");
  for (const auto& f : font.fallbacks) key += '|' + f;
  if (auto it = candidates_.find(key); it != candidates_.end()) return it->second;
  std::vector<FontId> list;
  auto add = [&](std::optional<FontId> id) {
    if (id && id->value != UINT32_MAX && std::find(list.begin(), list.end(), *id) == list.end()) list.push_back(*id);
  };
  bool italic = font.style == FontStyle::Italic;
  add(resolve(font));
  for (const auto& f : font.fallbacks) add(resolve_face(f, font.weight, italic, true));
  for (const char* f : kFixedChain) add(resolve_face(f, font.weight, italic, true));
  return candidates_[key] = std::move(list);
}

std::optional<FontId> FontRegistry::fallback_for(char32_t c, const Font& font) {
  bool italic = font.style == FontStyle::Italic;
  // Packs character, weight and slant into one number; a weight up to 1000 takes 10 bits, well
  // below the character at bit 24. U+4E2D in italic 400 gives 0x4E2D000321. The family is left out
  // because the search below does not use it either.
  uint64_t key = (uint64_t(c) << 24) | (uint64_t(std::clamp(font.weight, 0.f, 1000.f)) << 1) | (italic ? 1 : 0);
  std::optional<FaceId> face;
  if (auto it = sort_fallback_.find(key); it != sort_fallback_.end()) {
    face = it->second;
  } else {
    FcPattern* p = FcPatternCreate();
    FcCharSet* cs = FcCharSetCreate();
    FcCharSetAddChar(cs, FcChar32(c));
    FcPatternAddCharSet(p, FC_CHARSET, cs);
    FcPatternAddInteger(p, FC_WEIGHT, FcWeightFromOpenType(int(font.weight)));
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult res = FcResultNoMatch;
    // Sorted nearest first; the FcTrue drops fonts that add no characters beyond those before
    // them.
    FcFontSet* set = FcFontSort(nullptr, p, FcTrue, nullptr, &res);
    if (set) {
      for (int i = 0; i < set->nfont && !face; ++i) {
        FcCharSet* fcs = nullptr;
        // Fontconfig's own character list rules fonts out without opening their files. The opened
        // face is asked again below, and the search goes on if it lacks the character.
        if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &fcs) != FcResultMatch || !FcCharSetHasChar(fcs, c))
          continue;
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        auto id = load_file(reinterpret_cast<const char*>(file), index & 0xFFFF);
        if (id && faces_[*id]->covers(c)) face = id;
      }
      FcFontSetDestroy(set);
    }
    FcCharSetDestroy(cs);
    FcPatternDestroy(p);
    // A search that found nothing is stored too, so an unsupported character costs one sort and
    // not one per use.
    sort_fallback_[key] = face;
  }
  if (!face) return std::nullopt;
  return instance(*face, italic && !faces_[*face]->italic);
}

// The set sorts the names and removes duplicates. Families waiting to be loaded on demand are
// listed without loading them.
std::vector<std::string> FontRegistry::all_font_names() {
  std::set<std::string> names;
  for (const auto& f : faces_)
    if (f->from_memory)
      for (const auto& n : f->families) names.insert(n);
  for (const auto& p : pending_) names.insert(p.families.begin(), p.families.end());
  FcPattern* p = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  if (FcFontSet* set = FcFontList(nullptr, p, os)) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* s = nullptr;
      for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &s) == FcResultMatch; ++k)
        names.insert(reinterpret_cast<const char*>(s));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(p);
  // The logical names that map_logical_family accepts; an entry added to its table has to be added
  // here to be listed.
  for (const char* n : {".SystemUIFont", "PingFang SC", "Apple Color Emoji", "Helvetica Neue", "Times New Roman",
                        ".AppleSystemUIFontMonospaced", "Menlo"})
    names.insert(n);
  return {names.begin(), names.end()};
}

// The id must come from instance; the "maps nowhere" id of resolve has no entry in fonts_. The
// size is keyed by its exact bits, and the upright and slanted ids of a face share one raw font,
// so the slant is not applied here.
const QRawFont& FontRegistry::raw_font(FontId id, float size) {
  FaceId face = fonts_[id.value].face;
  auto key = std::make_pair(face, std::bit_cast<uint32_t>(size));
  auto it = raw_fonts_.find(key);
  if (it == raw_fonts_.end())
    it = raw_fonts_.emplace(key, QRawFont(faces_[face]->bytes, size, QFont::PreferNoHinting)).first;
  return it->second;
}

// Returns null for a glyph without a colour bitmap, and caches that as well. The image and its
// measures are in pixels of the strike chosen by load_bytes, so the caller has to scale them to
// the text size.
const ColorGlyph* FontRegistry::color_glyph(FontId id, uint32_t glyph) {
  FaceId fid = fonts_[id.value].face;
  auto key = std::make_pair(fid, glyph);
  if (auto it = color_glyphs_.find(key); it != color_glyphs_.end()) return it->second.get();
  Face& face = *faces_[fid];
  std::unique_ptr<ColorGlyph> out;
  if (FT_Load_Glyph(face.ft, glyph, FT_LOAD_COLOR) == 0) {
    const FT_Bitmap& bm = face.ft->glyph->bitmap;
    if (bm.pixel_mode == FT_PIXEL_MODE_BGRA && bm.width > 0 && bm.rows > 0) {
      out = std::make_unique<ColorGlyph>();
      // FreeType's BGRA is premultiplied, byte order B G R A: Qt's ARGB32 on little-endian.
      QImage img(int(bm.width), int(bm.rows), QImage::Format_ARGB32_Premultiplied);
      // Copied row by row because FreeType's pitch and the image's line length may differ.
      for (unsigned r = 0; r < bm.rows; ++r)
        std::memcpy(img.scanLine(int(r)), bm.buffer + ptrdiff_t(r) * bm.pitch, size_t(bm.width) * 4);
      auto ri = std::make_shared<RenderImage>();
      ri->frames.push_back(RenderImage::Frame{std::move(img), 0});
      out->image = std::move(ri);
      out->width = float(bm.width);
      out->height = float(bm.rows);
      out->left = float(face.ft->glyph->bitmap_left);
      out->top = float(face.ft->glyph->bitmap_top);
    }
  }
  auto* raw = out.get();
  color_glyphs_[key] = std::move(out);
  return raw;
}

}  // namespace gui
