// Interim storing of pictures until the picture code lands: the format, size and
// dimension checks, a collision-free name in the assets folder, and the localisation
// of pasted images given as data URLs or local files.
#include "editor/media/images.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "store/clock.h"
#include "store/files.h"
#include "store/store.h"

namespace editor::image {

namespace {

constexpr std::string_view kFormatMessage = "图片格式仅支持 jpeg、jpg、png、gif、webp、bmp";
constexpr std::string_view kSizeMessage = "上传图片大小不能超过 20 MB";
constexpr std::string_view kDimsMessage = "识别图片宽高失败";

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

bool accepted(std::string_view ext) {
  for (std::string_view e : {"png", "jpg", "jpeg", "gif", "webp", "bmp"})
    if (ext == e) return true;
  return false;
}

bool readable_dimensions(std::string_view bytes) {
  QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  QSize size = reader.size();
  return size.isValid() && size.width() > 0 && size.height() > 0;
}

// Slashes, colons, backslashes and control characters become "_"; 80 characters at most;
// white space and leading dots trimmed.
std::optional<std::string> clean_stem(std::optional<std::string> stem) {
  if (!stem) return std::nullopt;
  std::u32string chars;
  QString q = QString::fromStdString(*stem);
  for (char32_t c : q.toStdU32String()) {
    if (chars.size() == 80) break;
    if (c == '/' || c == ':' || c == '\\' || c < 0x20 || (c >= 0x7F && c <= 0x9F)) c = '_';
    chars.push_back(c);
  }
  QString out = QString::fromStdU32String(chars).trimmed();
  while (out.startsWith('.')) out.remove(0, 1);
  if (out.isEmpty()) return std::nullopt;
  return out.toStdString();
}

// The extension of an image MIME type of a data URL.
std::optional<std::string> ext_of_mime(std::string_view mime) {
  mime = mime.substr(0, mime.find(';'));
  std::string m = lower(mime);
  if (m == "image/png") return "png";
  if (m == "image/jpeg" || m == "image/jpg") return "jpg";
  if (m == "image/gif") return "gif";
  if (m == "image/webp") return "webp";
  if (m == "image/bmp") return "bmp";
  return std::nullopt;
}

// The stored file for an image source given as a data URL or a local file; none when
// the source is neither (it stays as it is); an empty text when it cannot be stored.
std::optional<std::string> store_source(const std::string& src) {
  if (src.starts_with("data:")) {
    size_t comma = src.find(',');
    if (comma == std::string::npos) return std::string();
    std::string_view head(src.data() + 5, comma - 5);
    if (!head.ends_with(";base64")) return std::string();
    auto ext = ext_of_mime(head);
    if (!ext) return std::string();
    size_t encoded = src.size() - comma - 1;
    if (encoded / 4 * 3 > MAX_PICTURE_BYTES + 3) return std::string();
    QByteArray bytes = QByteArray::fromBase64(QByteArray::fromRawData(src.data() + comma + 1, qsizetype(encoded)));
    auto block = image_block_named(std::string_view(bytes.constData(), size_t(bytes.size())), *ext, std::nullopt);
    if (!block) return std::string();
    return block->kind.get_if<model::BlockKind::Image>()->src;
  }
  std::string path = src;
  if (path.starts_with("file://")) path.erase(0, 7);
  if (!path.starts_with("/")) return std::nullopt;
  std::error_code ec;
  std::filesystem::path p(path);
  if (!std::filesystem::is_regular_file(p, ec)) return std::string();
  auto size = std::filesystem::file_size(p, ec);
  if (ec || size > MAX_PICTURE_BYTES) return std::string();
  std::ifstream in(p, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) return std::string();
  std::string ext = lower(p.extension().string());
  if (!ext.empty()) ext.erase(0, 1);
  auto block = image_block_named(bytes, ext, p.stem().string());
  if (!block) return std::string();
  return block->kind.get_if<model::BlockKind::Image>()->src;
}

bool localize_list(std::vector<model::Block>& blocks) {
  std::vector<model::Block> kept;
  kept.reserve(blocks.size());
  for (model::Block& b : blocks)
    if (localize_pasted_images(b)) kept.push_back(std::move(b));
  blocks = std::move(kept);
  return true;
}

}  // namespace

gui::Result<model::Block> image_block_named(std::string_view bytes, std::string_view extension,
                                            std::optional<std::string> stem) {
  std::string ext = lower(extension);
  if (!accepted(ext)) return gui::error(std::string(kFormatMessage));
  if (bytes.size() > MAX_PICTURE_BYTES) return gui::error(std::string(kSizeMessage));
  if (!readable_dimensions(bytes)) return gui::error(std::string(kDimsMessage));
  std::string uuid = store::new_uuid();
  auto clean = clean_stem(std::move(stem));
  std::string name = clean ? uuid.substr(0, 8) + "-" + *clean + "." + ext : uuid + "." + ext;
  std::filesystem::path dir = store::Store::root_dir() / "assets";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::filesystem::path target = dir / name;
  if (auto st = store::write_atomic(target, bytes); !st) return gui::error(st.message());
  model::BlockKind::Image img;
  img.src_key = "src";
  img.src = target.string();
  return model::Block(model::BlockKind(std::move(img)));
}

bool localize_pasted_images(model::Block& block) {
  if (auto* img = block.kind.get_if<model::BlockKind::Image>()) {
    auto stored = store_source(img->src);
    if (stored && stored->empty()) return false;
    if (stored) img->src = *stored, img->src_key = "src";
  }
  localize_list(block.children);
  if (auto* t = block.kind.get_if<model::Table>()) {
    for (auto& row : t->rows)
      for (auto& cell : row) {
        localize_list(cell.blocks);
        if (cell.blocks.empty() && !cell.is_covered()) cell.blocks.push_back(model::Block::paragraph(""));
      }
  }
  return true;
}

}  // namespace editor::image
