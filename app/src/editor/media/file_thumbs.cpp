// Thumbnails of attachments, made on a background thread: what draws each kind, the
// freedesktop thumbnailer files, and the limits on what goes in and comes out.
#include "editor/media/file_thumbs.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QString>
#include <QUrl>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "editor/media/file_ui.h"
#include "store/confined.h"

namespace editor::file {

namespace thumbs {

namespace {

// Input and output bounds. A picture or a tool's output larger than these is not read.
constexpr uint64_t PICTURE_BYTES = 64ull << 20;
constexpr uint64_t OUTPUT_BYTES = 32ull << 20;
constexpr int64_t PIXELS = 64ll << 20;  // 256 MB decoded: Qt's own limit
constexpr size_t TEXT_BYTES = 64 << 10;
constexpr int TEXT_LINES = 30;
constexpr int LINE_CHARS = 160;
constexpr size_t THUMBNAILER_BYTES = 64 << 10;

// The tools and folders thumbnails are made with: set on the main thread, read by the thumbnail
// workers, always under g_mu.
std::mutex g_mu;
std::string g_pdf_tool = "pdftoppm";
std::string g_video_tool = "ffmpegthumbnailer";
std::vector<fs::path> g_dirs;

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

// The string escapes of a key file value: \s \n \t \r \\.
std::string unescape_value(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    switch (v[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default:
        out += '\\';
        out += v[i];
    }
  }
  return out;
}

// Splits an Exec value into arguments: spaces separate, double quotes group, and inside
// quotes a backslash keeps the next of " ` $ \ literally.
std::vector<std::string> split_exec(std::string_view v) {
  std::vector<std::string> out;
  std::string cur;
  bool in_arg = false, quoted = false;
  for (size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < v.size() && std::string_view("\"`$\\").find(v[i + 1]) != std::string_view::npos) {
        cur += v[++i];
      } else {
        cur += c;
      }
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (in_arg) out.push_back(std::move(cur));
      cur.clear();
      in_arg = false;
    } else if (c == '"') {
      quoted = in_arg = true;
    } else {
      cur += c;
      in_arg = true;
    }
  }
  if (in_arg) out.push_back(std::move(cur));
  return out;
}

std::vector<std::string> split_list(std::string_view v) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= v.size()) {
    size_t end = v.find(';', at);
    if (end == std::string_view::npos) end = v.size();
    std::string item = trim(v.substr(at, end - at));
    if (!item.empty()) out.push_back(std::move(item));
    at = end + 1;
  }
  return out;
}

std::optional<std::string> read_head(const fs::path& p, size_t limit) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::string s(limit, '\0');
  in.read(s.data(), std::streamsize(limit));
  s.resize(size_t(in.gcount()));
  return s;
}

std::string unique_name(std::string_view prefix) {
  static std::atomic<uint64_t> counter{0};
  return std::string(prefix) + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

// A picture of the library read within the bounds from the library's descriptor (no link
// followed, no pipe waited on), decoded at most at thumbnail size where the format can; none
// when it is too big or unreadable.
std::optional<QImage> read_bounded(const store::Confined& root, const std::string& name, uint64_t max_bytes) {
  store::Node node;
  auto fd = root.open_read(name, &node);
  if (!fd || node.size == 0 || node.size > max_bytes) return std::nullopt;
  QFile in;
  const int raw = fd->release();
  if (!in.open(raw, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(raw);
    return std::nullopt;
  }
  QImageReader reader(&in);
  reader.setAutoTransform(true);
  const QSize full = reader.size();
  if (full.isValid()) {
    if (int64_t(full.width()) * full.height() > PIXELS) return std::nullopt;
    if (reader.supportsOption(QImageIOHandler::ScaledSize) &&
        (full.width() > THUMB_SIDE || full.height() > THUMB_SIDE))
      reader.setScaledSize(full.scaled(THUMB_SIDE, THUMB_SIDE, Qt::KeepAspectRatio));
  }
  QImage img = reader.read();
  if (img.isNull()) return std::nullopt;
  return img;
}

// The first lines of a text file on a white page; none for an empty or binary file.
std::optional<QImage> draw_text(const store::Confined& root, const std::string& name, bool code) {
  auto head = root.read_head(name, TEXT_BYTES);
  if (!head || head->find('\0') != std::string::npos) return std::nullopt;
  // A cut inside the last character is left out rather than shown as a replacement mark.
  QString text = QString::fromUtf8(head->data(), qsizetype(head->size()));
  if (head->size() == TEXT_BYTES && text.endsWith(QChar(0xFFFD))) text.chop(1);
  QStringList lines = text.split('\n');
  while (!lines.isEmpty() && lines.back().trimmed().isEmpty()) lines.removeLast();
  if (lines.isEmpty()) return std::nullopt;
  if (lines.size() > TEXT_LINES) lines = lines.mid(0, TEXT_LINES);

  constexpr int pad = 48, px = 22, lh = 34;
  const int height = pad * 2 + int(lines.size()) * lh;
  QImage img(THUMB_SIDE, height, QImage::Format_RGB32);
  img.fill(QColor(0xFF, 0xFF, 0xFF));
  QPainter painter(&img);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QFont font;
  font.setFamilies(code ? QStringList{"DejaVu Sans Mono", "Noto Sans Mono CJK SC", "Noto Sans CJK SC"}
                        : QStringList{"Noto Sans", "Noto Sans CJK SC", "DejaVu Sans"});
  font.setPixelSize(px);
  painter.setFont(font);
  painter.setPen(QColor(0x1F, 0x23, 0x29));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QString line = lines[i];
    line.replace('\t', "    ");
    line.remove('\r');
    for (QChar& c : line)
      if (c.category() == QChar::Other_Control) c = QChar(' ');
    if (line.size() > LINE_CHARS) line.truncate(LINE_CHARS);
    painter.drawText(QRect(pad, pad + int(i) * lh, THUMB_SIDE - pad, lh), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     line);
  }
  return img;
}

std::vector<std::string> mime_names(const fs::path& p) {
  static QMimeDatabase db;
  const QMimeType t = db.mimeTypeForFile(qpath(p));
  std::vector<std::string> out{t.name().toStdString()};
  for (const QString& a : t.aliases()) out.push_back(a.toStdString());
  return out;
}

// The folder a thumbnail is made in: "assets/thumbs/<name>/.work-<n>" of the library, made
// from the root's descriptor, so no link on the way is followed.
struct Work {
  const store::Confined& root;
  std::string name;  // under the root
  fs::path path;     // for the tools
};

// Runs a tool that writes `out` into the work folder, and reads what it wrote within the
// bounds, never through a link the tool (or anyone) left there.
std::optional<QImage> from_tool(const std::vector<std::string>& argv, const Work& work, const std::string& out,
                                std::chrono::milliseconds limit) {
  run_tool(argv, limit);
  // The exit status is not trusted either way: the output decides.
  return read_bounded(work.root, work.name + "/" + out, OUTPUT_BYTES);
}

std::optional<QImage> from_thumbnailer(const fs::path& file, const Work& work, std::chrono::milliseconds limit) {
  const std::vector<fs::path> dirs = thumbnailer_dirs();
  for (const std::string& mime : mime_names(file)) {
    if (mime == "application/octet-stream") continue;
    if (auto t = thumbnailer_for(mime, dirs))
      return from_tool(thumbnailer_args(*t, file, work.path / "thumbnailer.out", THUMB_SIDE), work, "thumbnailer.out",
                       limit);
  }
  return std::nullopt;
}

// Removes the work folder and what the tools left in it, each name itself.
void remove_work(const store::Confined& root, const std::string& name, int depth = 0) {
  if (depth > 8) return;
  auto names = root.list(name);
  if (!names) return;
  for (const store::Listed& e : *names) {
    const std::string child = name + "/" + e.name;
    if (e.kind == store::Kind::Folder) remove_work(root, child, depth + 1);
    else (void)root.remove(child);
  }
  (void)root.remove_folder(name);
}

}  // namespace

std::optional<Thumbnailer> parse_thumbnailer(std::string_view text) {
  Thumbnailer t;
  bool in_group = false, has_exec = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = trim(text.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      in_group = line == "[Thumbnailer Entry]";
      continue;
    }
    if (!in_group) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(std::string_view(line).substr(0, eq));
    const std::string value = unescape_value(trim(std::string_view(line).substr(eq + 1)));
    if (key == "TryExec") {
      t.try_exec = value;
    } else if (key == "Exec") {
      t.exec = split_exec(value);
      has_exec = !t.exec.empty();
    } else if (key == "MimeType") {
      t.mime_types = split_list(value);
    }
  }
  if (!has_exec) return std::nullopt;
  return t;
}

std::vector<std::string> thumbnailer_args(const Thumbnailer& t, const fs::path& input, const fs::path& output,
                                          int size) {
  const std::string uri = QUrl::fromLocalFile(qpath(input)).toString(QUrl::FullyEncoded).toStdString();
  std::vector<std::string> out;
  for (const std::string& arg : t.exec) {
    std::string v;
    bool only_codes = !arg.empty();
    for (size_t i = 0; i < arg.size(); ++i) {
      if (arg[i] != '%' || i + 1 == arg.size()) {
        v += arg[i];
        only_codes = false;
        continue;
      }
      switch (arg[++i]) {
        case 'i': v += input.string(); break;
        case 'u': v += uri; break;
        case 'o': v += output.string(); break;
        case 's': v += std::to_string(size); break;
        case '%': v += '%'; break;
        default: break;  // a code this caller has nothing for
      }
    }
    if (v.empty() && only_codes) continue;
    out.push_back(std::move(v));
  }
  return out;
}

namespace {

// The entries of a colon-separated list such as PATH, empty ones included.
std::vector<std::string_view> colon_list(std::string_view list) {
  std::vector<std::string_view> out;
  size_t at = 0;
  while (at <= list.size()) {
    size_t end = list.find(':', at);
    if (end == std::string_view::npos) end = list.size();
    out.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

}  // namespace

std::optional<fs::path> find_program(std::string_view name) {
  if (name.empty()) return std::nullopt;
  auto runnable = [](const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
  };
  if (name.find('/') != std::string_view::npos) {
    fs::path p(name);
    return runnable(p) ? std::optional<fs::path>(p) : std::nullopt;
  }
  const char* path = std::getenv("PATH");
  for (std::string_view d : colon_list(path ? path : "/usr/local/bin:/usr/bin:/bin")) {
    if (d.empty()) continue;
    fs::path p = fs::path(std::string(d)) / std::string(name);
    if (runnable(p)) return p;
  }
  return std::nullopt;
}

std::optional<Thumbnailer> thumbnailer_for(std::string_view mime, const std::vector<fs::path>& dirs) {
  for (const fs::path& dir : dirs) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".thumbnailer") files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      std::optional<std::string> text = read_head(f, THUMBNAILER_BYTES);
      if (!text) continue;
      std::optional<Thumbnailer> t = parse_thumbnailer(*text);
      if (!t || std::find(t->mime_types.begin(), t->mime_types.end(), mime) == t->mime_types.end()) continue;
      if (!t->try_exec.empty() && !find_program(t->try_exec)) continue;
      if (!find_program(t->exec[0])) continue;
      return t;
    }
  }
  return std::nullopt;
}

std::vector<fs::path> thumbnailer_dirs() {
  {
    std::lock_guard lk(g_mu);
    if (!g_dirs.empty()) return g_dirs;
  }
  const char* env = std::getenv("XDG_DATA_DIRS");
  std::vector<fs::path> out;
  for (std::string_view d : colon_list(env && *env ? env : "/usr/local/share:/usr/share"))
    // Relative entries are not valid here and are skipped.
    if (!d.empty() && d.front() == '/') out.push_back(fs::path(std::string(d)) / "thumbnailers");
  return out;
}

void set_thumbnailer_dirs(std::vector<fs::path> dirs) {
  std::lock_guard lk(g_mu);
  g_dirs = std::move(dirs);
}

}  // namespace thumbs

void set_pdf_tool(std::string program) {
  std::lock_guard lk(thumbs::g_mu);
  thumbs::g_pdf_tool = program.empty() ? "pdftoppm" : std::move(program);
}

void set_video_tool(std::string program) {
  std::lock_guard lk(thumbs::g_mu);
  thumbs::g_video_tool = program.empty() ? "ffmpegthumbnailer" : std::move(program);
}

std::optional<fs::path> make_thumb(const fs::path& file, std::chrono::milliseconds limit) {
  using namespace thumbs;
  const FileKind kind = kind_of(file.filename().string());
  switch (kind) {
    case FileKind::Audio:
    case FileKind::Zip:
    case FileKind::Other: return std::nullopt;
    default: break;
  }
  // Only a file of the library's assets, reached from its root without a link; the
  // thumbnail folder is made and written from the same descriptor.
  std::optional<library_files::Found> found = library_file(file);
  if (!found) return std::nullopt;
  const store::Confined& root = found->root;
  const fs::path dir = thumb_dir(file);
  const std::optional<std::string> dir_name = library_files::name_in(root.path(), dir);
  if (!dir_name) return std::nullopt;
  const std::string work_name = *dir_name + "/" + unique_name(".work-");
  if (!root.make_folder(work_name)) return std::nullopt;
  const Work work{root, work_name, dir / fs::path(work_name).filename()};
  std::error_code ec;
  // Tools get an absolute path, which never reads as one of their options.
  const fs::path input = fs::absolute(file, ec);
  if (ec) {
    remove_work(root, work_name);
    return std::nullopt;
  }
  std::string pdf_tool, video_tool;
  {
    std::lock_guard lk(g_mu);
    pdf_tool = g_pdf_tool;
    video_tool = g_video_tool;
  }

  std::optional<QImage> img;
  switch (kind) {
    case FileKind::Image: img = read_bounded(root, found->name, PICTURE_BYTES); break;
    case FileKind::Text: img = draw_text(root, found->name, false); break;
    case FileKind::Code: img = draw_text(root, found->name, true); break;
    case FileKind::Pdf:
      // The prefix gets ".png" appended; "-singlefile" keeps the page number out of the name.
      img = from_tool({pdf_tool, "-png", "-singlefile", "-scale-to", std::to_string(THUMB_SIDE), "-f", "1", "-l", "1",
                       input.string(), (work.path / "page").string()},
                      work, "page.png", limit);
      break;
    case FileKind::Video:
      img = from_tool({video_tool, "-s", std::to_string(THUMB_SIDE), "-c", "png", "-i", input.string(), "-o",
                       (work.path / "frame.png").string()},
                      work, "frame.png", limit);
      break;
    default: break;
  }
  // Anything the built-in ways cannot draw goes to the desktop's thumbnailers; text is drawn
  // here or not at all.
  if (!img && kind != FileKind::Text && kind != FileKind::Code) img = from_thumbnailer(input, work, limit);

  if (img) {
    if (img->width() > THUMB_SIDE || img->height() > THUMB_SIDE)
      *img = img->scaled(THUMB_SIDE, THUMB_SIDE, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Written aside and renamed by the layer, so a reader never finds half a picture.
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (img->save(&out, "PNG")) (void)root.write(*dir_name + "/thumb.png", std::string_view(png.constData(), size_t(png.size())));
  }
  remove_work(root, work_name);
  return first_png(dir);
}

}  // namespace editor::file
