/*
 * Takes pictures in as raw bytes, files or data URLs, keeps them in the library's assets folder
 * and decodes them again cropped and turned. Pasted blocks enter through localize_pasted_images,
 * which asks stored_source about each picture. Data URLs then go straight to store_image_named,
 * and absolute paths reach it through image_block_from_file and image_block_named, so its format,
 * size and pixel checks come before anything is written. Refusals travel back as message texts,
 * which the paste path turns into a dropped block. No state is kept between calls except the files
 * on disk.
 */
#include "editor/media/images.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>
#include <sodium.h>

#include <QFile>

#include <cerrno>
#include <cmath>

#include "base/library_files.h"
#include "base/sniff.h"
#include "render_image.h"
#include "store/clock.h"
#include "store/confined.h"
#include "store/store.h"

namespace editor::image {

namespace {

// Changes ASCII letters only, whatever the locale; other bytes, UTF-8 sequences included, pass
// through.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// The match is exact, so callers lowercase the extension and strip its dot first: "PNG" and ".png"
// are both refused, as is an empty text.
bool accepted(std::string_view ext) {
  for (std::string_view e : {"png", "jpg", "jpeg", "gif", "webp", "bmp"})
    if (ext == e) return true;
  return false;
}

// Slashes, colons, backslashes and control characters become "_"; 80 characters at most;
// white space trimmed, then leading dots removed (with the spaces between them, so that a
// stem of dots and spaces counts as none).
std::optional<std::string> clean_stem(const std::optional<std::string>& stem) {
  if (!stem) return std::nullopt;
  // Working in code points means the cut at 80 cannot split a UTF-8 sequence or a surrogate pair.
  std::u32string chars;
  for (char32_t c : QString::fromStdString(*stem).toStdU32String()) {
    if (chars.size() == 80) break;
    // Replacing comes before trimming, so a leading tab survives as "_", while a leading space is
    // removed.
    if (c == '/' || c == ':' || c == '\\' || c < 0x20 || (c >= 0x7F && c <= 0x9F)) c = '_';
    chars.push_back(c);
  }
  QString out = QString::fromStdU32String(chars).trimmed();
  while (!out.isEmpty() && (out.front() == '.' || out.front().isSpace())) out.remove(0, 1);
  if (out.isEmpty()) return std::nullopt;
  return out.toStdString();
}

// Builds the value byte by byte, so neither the machine's byte order nor alignment matters. Eight
// readable bytes are required at p.
uint64_t le64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
uint64_t le32(const unsigned char* p) { return uint64_t(p[0]) | uint64_t(p[1]) << 8 | uint64_t(p[2]) << 16 | uint64_t(p[3]) << 24; }
// Folds the full 128-bit product into 64 bits: for 2^63 and 4 the product is 2^65, whose high half
// is 2 and low half 0, giving 2.
uint64_t mix(uint64_t x, uint64_t y) {
  unsigned __int128 m = (unsigned __int128)x * y;
  return uint64_t(m) ^ uint64_t(m >> 64);
}

// Rounds half away from zero.
int64_t round_away(double v) { return int64_t(std::round(v)); }

}  // namespace

std::filesystem::path assets_dir() {
  const std::filesystem::path root = store::Store::root_dir();
  // Made when missing; a link in its place is left alone (writers refuse it).
  if (auto library = store::Confined::open(root, true)) (void)library->make_folder("assets");
  // The path is returned even when the folder could not be made, so a caller learns of that only
  // when it uses the path.
  return root / "assets";
}

gui::Result<std::string> store_image_named(std::string_view bytes, std::string_view extension,
                                           std::optional<std::string> stem) {
  std::string ext = lower(extension);
  if (!accepted(ext)) return gui::error(std::string(FORMAT_MESSAGE));
  if (bytes.size() > MAX_PICTURE_BYTES) return gui::error(std::string(SIZE_MESSAGE));
  auto head = sniff(bytes);
  if (!head) return gui::error(std::string(DIMS_MESSAGE));
  // A small file can declare a huge picture: refused on what its header says, before
  // anything decodes it (also as the image reader sees the header).
  if (uint64_t(head->width) * head->height > MAX_DECODE_PIXELS) return gui::error(std::string(PIXELS_MESSAGE));
  {
    // fromRawData does not copy, so the array borrows the caller's bytes; the enclosing block ends
    // the reader and buffer before they are used again.
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize declared = reader.size();
    // The sides are widened before multiplying, since 100000 x 100000 would overflow an int. When
    // Qt cannot tell the size, the sniffed one checked above decides alone.
    if (declared.isValid() && uint64_t(declared.width()) * uint64_t(declared.height()) > MAX_DECODE_PIXELS)
      return gui::error(std::string(PIXELS_MESSAGE));
  }
  std::string uuid = store::new_uuid();
  auto clean = clean_stem(stem);
  // Eight characters of the uuid keep equal stems apart, as in "1a2b3c4d-photo.png"; without a
  // usable stem the whole uuid is the name.
  std::string name = clean ? uuid.substr(0, 8) + "-" + *clean + "." + ext : uuid + "." + ext;
  // Pictures go into the library itself, never through a link to elsewhere.
  const std::filesystem::path root = store::Store::root_dir();
  auto library = store::Confined::open(root, true);
  if (!library) return gui::error(std::string(WRITE_MESSAGE));
  if (auto at = library->look("assets"); at && at->kind == store::Kind::Link)
    return gui::error(std::string(LINKED_ASSETS_MESSAGE));
  if (!library->make_folder("assets") || !library->write("assets/" + name, bytes))
    return gui::error(std::string(WRITE_MESSAGE));
  return (root / "assets" / name).string();
}

gui::Result<model::Block> image_block_named(std::string_view bytes, std::string_view extension,
                                            std::optional<std::string> stem) {
  auto path = store_image_named(bytes, extension, std::move(stem));
  if (!path) return gui::error(path.error());
  model::BlockKind::Image img;
  img.src_key = "src";
  img.src = *path;
  return model::Block(model::BlockKind(std::move(img)));
}

gui::Result<model::Block> image_block_from_file(const std::filesystem::path& path) {
  // extension() includes the dot: "Photo.JPG" gives ".jpg" here and "jpg" after the erase.
  // Checking it first refuses other files without opening them.
  std::string ext = lower(path.extension().string());
  if (!ext.empty()) ext.erase(0, 1);
  if (!accepted(ext)) return gui::error(std::string(FORMAT_MESSAGE));
  // A file of the library is read from its descriptor, any other from its own folder; only a
  // regular file, refused unread above the limit.
  auto bytes = library_files::read(path, MAX_PICTURE_BYTES);
  // EFBIG is the one read error reported as a size problem; any other failure gets the format
  // message.
  if (!bytes) return gui::error(std::string(bytes.error().code == EFBIG ? SIZE_MESSAGE : FORMAT_MESSAGE));
  return image_block_named(*bytes, ext, path.stem().string());
}

std::string remote_name(std::string_view url) {
  const auto* b = reinterpret_cast<const unsigned char*>(url.data());
  const size_t n = url.size();
  uint64_t s0 = 0x243F6A8885A308D3ull, s1 = 0x13198A2E03707344ull;
  if (n <= 16) {
    // The two reads may overlap, which covers 8 to 16 bytes without reading outside the text: for
    // n = 10 they take bytes 0-7 and 2-9.
    if (n >= 8) {
      s0 ^= le64(b);
      s1 ^= le64(b + n - 8);
    } else if (n >= 4) {
      s0 ^= le32(b);
      s1 ^= le32(b + n - 4);
    } else if (n > 0) {
      s0 ^= b[0];
      s1 ^= uint64_t(b[n - 1]) << 8 | b[n / 2];
    }
  } else {
    // Stops short of the last 16 bytes, which are read separately below. For n = 40 the loop takes
    // offsets 0 and 16, then the tail takes 24-39, overlapping by 8 bytes.
    for (size_t o = 0; o < n - 16; o += 16) {
      uint64_t t = mix(s0 ^ le64(b + o), 0xA4093822299F31D0ull ^ le64(b + o + 8));
      s0 = s1;
      s1 = t;
    }
    s0 ^= le64(b + n - 16);
    s1 ^= le64(b + n - 8);
  }
  // The length has to be mixed in: "a" and "aa" leave the same s0 and s1 and differ only here.
  uint64_t h = mix(s0, s1) ^ uint64_t(n);
  // Starting from a fixed 0 instead of a random seed keeps names stable between runs. Changing any
  // constant or step would give known URLs new names, so their existing copies would no longer be
  // found.
  uint64_t state = 0;
  state = (state + h) * 0xF1357AEA2E62A9C5ull;
  state = (state + 0xFF) * 0xF1357AEA2E62A9C5ull;
  state = (state << 26) | (state >> 38);
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(state));
  return out;
}

std::optional<Crop> valid_crop(const std::optional<Crop>& crop) {
  if (!crop) return std::nullopt;
  const Crop& c = *crop;
  for (float v : c)
    if (!(v >= 0.f && v <= 1.f)) return std::nullopt;  // also NaN
  // Strict comparisons refuse empty areas, such as left and right both 0.5.
  if (!(c[0] < c[2] && c[1] < c[3])) return std::nullopt;
  if (c == Crop{0, 0, 1, 1}) return std::nullopt;
  return crop;
}

std::optional<QImage> decode_rotated(const std::filesystem::path& path, const Crop& crop, uint8_t turns, QSize fit) {
  // Read from the descriptor it was sniffed through, so the decoder sees the same file.
  auto in = library_files::open_read(path);
  if (!in) return std::nullopt;
  QFile file;
  if (!file.open(in->get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return std::nullopt;
  // peek leaves the file position at the start, where the image reader below has to begin.
  const QByteArray first = file.peek(1 << 20);
  auto head = sniff(std::string_view(first.constData(), size_t(first.size())));
  if (!head || uint64_t(head->width) * head->height > MAX_DECODE_PIXELS) return std::nullopt;
  QImageReader reader(&file);
  reader.setDecideFormatFromContent(true);
  const QSize natural(int(head->width), int(head->height)), target = gui::fitted_size(natural, fit);
  // Must be set before read(). The crop is given in fractions, so it applies equally to the scaled
  // picture.
  if (target != natural) reader.setScaledSize(target);
  QImage img = reader.read();
  if (img.isNull()) return std::nullopt;
  if (crop != Crop{0, 0, 1, 1}) {
    const double W = img.width(), H = img.height();
    auto clamp = [](int64_t v) { return std::clamp<int64_t>(v, 0, 4'294'967'295ll); };
    int64_t x = clamp(round_away(crop[0] * W)), y = clamp(round_away(crop[1] * H));
    // For a crop from 0.25 to 0.75 of a width of 1001, x is 250.25 and becomes 250, while w is
    // 500.5 and becomes 501.
    int64_t w = clamp(round_away((double(crop[2]) - crop[0]) * W)), h = clamp(round_away((double(crop[3]) - crop[1]) * H));
    // A very thin crop can round to 0. With both sides 0 the rectangle would be null, and
    // QImage::copy would return the whole picture.
    if (w == 0) w = 1;
    if (h == 0) h = 1;
    img = img.copy(QRect(int(std::min<int64_t>(x, INT32_MAX)), int(std::min<int64_t>(y, INT32_MAX)),
                         int(std::min<int64_t>(w, INT32_MAX)), int(std::min<int64_t>(h, INT32_MAX))));
  }
  // Qt turns clockwise for positive angles.
  if (turns == 1) img = img.transformed(QTransform().rotate(-90));
  else if (turns == 2) img = img.transformed(QTransform().rotate(180));
  else if (turns == 3) img = img.transformed(QTransform().rotate(90));
  // Turns other than 1 to 3 arrive here unturned. The conversion gives callers one pixel format,
  // whatever the file used.
  return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// ---- pasted and imported blocks ----

namespace {

// The stored path for a data-URL or absolute-path source; none: leave the block as it is;
// an empty text: drop it, and *why says why.
std::optional<std::string> stored_source(const std::string& src, std::string& why) {
  constexpr std::string_view PREFIX = "data:image/";
  if (src.size() > 10 && src.starts_with(PREFIX)) {
    size_t comma = src.find(',', PREFIX.size());
    if (comma == std::string::npos) {
      why = DIMS_MESSAGE;
      return std::string();
    }
    std::string_view head(src.data() + PREFIX.size(), comma - PREFIX.size());
    // For "data:image/jpeg;base64,..." the head is "jpeg;base64" and the format "jpeg", then
    // "jpg". Without a semicolon the whole head is the format.
    std::string format(head.substr(0, head.find(';')));
    for (size_t at; (at = format.find("jpeg")) != std::string::npos;) format.replace(at, 4, "jpg");
    std::string_view payload(src.data() + comma + 1, src.size() - comma - 1);
    while (!payload.empty() && std::isspace(uint8_t(payload.front()))) payload.remove_prefix(1);
    while (!payload.empty() && std::isspace(uint8_t(payload.back()))) payload.remove_suffix(1);
    // A payload that cannot hold an accepted picture is not decoded at all.
    if (payload.size() / 4 * 3 > MAX_PICTURE_BYTES + 3) {
      why = SIZE_MESSAGE;
      return std::string();
    }
    // The extra 3 bytes make room for an incomplete last group: 6 characters give 6 / 4 * 3 + 3 =
    // 6 bytes.
    std::string bytes(payload.size() / 4 * 3 + 3, '\0');
    size_t len = 0;
    // No characters are ignored and no end pointer is passed, so white space inside the payload or
    // text after it makes the decoding fail. That is why both ends were trimmed.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), payload.data(),
                          payload.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
      why = DIMS_MESSAGE;
      return std::string();
    }
    bytes.resize(len);
    auto path = store_image_named(bytes, format, std::nullopt);
    if (!path) why = path.error();
    return path ? *path : std::string();
  }
  if (src.starts_with("/")) {
    auto block = image_block_from_file(src);
    if (!block) {
      why = block.error();
      return std::string();
    }
    return block->kind.get_if<model::BlockKind::Image>()->src;
  }
  // Other sources, such as web addresses and relative paths, stay as they are.
  return std::nullopt;
}

}  // namespace

bool localize_pasted_images(model::Block& block, std::string* why) {
  localize_pasted_images(block.children, why);
  if (auto* t = block.kind.get_if<model::Table>()) {
    for (auto& row : t->rows)
      for (auto& cell : row) {
        localize_pasted_images(cell.blocks, why);
        // A cell that is not covered must hold at least one block, so one that arrived empty is
        // filled as well.
        if (cell.blocks.empty() && !cell.is_covered()) cell.blocks.push_back(model::Block::paragraph(""));
      }
  }
  if (auto* img = block.kind.get_if<model::BlockKind::Image>(); img && !img->src.empty()) {
    std::string refused;
    auto stored = stored_source(img->src, refused);
    if (stored && stored->empty()) {
      // An earlier message is kept, so the caller sees the reason for the first refusal.
      if (why && why->empty()) *why = std::move(refused);
      return false;
    }
    if (stored) {
      // Starting from a fresh image resets whatever else the pasted one carried, its crop
      // included.
      model::BlockKind::Image fresh;
      fresh.src_key = "src";
      fresh.src = *stored;
      *img = std::move(fresh);
    }
  }
  return true;
}

void localize_pasted_images(std::vector<model::Block>& blocks, std::string* why) {
  // The blocks kept stay in their order; a refused one goes together with its children.
  std::vector<model::Block> kept;
  kept.reserve(blocks.size());
  for (model::Block& b : blocks)
    if (localize_pasted_images(b, why)) kept.push_back(std::move(b));
  blocks = std::move(kept);
}

}  // namespace editor::image
