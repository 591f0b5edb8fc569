// Attached files on disk: their kinds, copies in the library, thumbnails, the system
// preview and the external tools behind them.
#include <QImage>
#include <QImageReader>
#include <QString>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

#include "editor/media/file_ui.h"
#include "base/library_files.h"
#include "editor/media/images.h"
#include "store/clock.h"
#include "store/store.h"

extern char** environ;

namespace editor::file {

namespace {

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

bool valid_utf8(std::string_view s) {
  QByteArray bytes(s.data(), qsizetype(s.size()));
  return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// The lower-cased last extension of a name; empty without one or when it is not UTF-8.
std::string extension_of(std::string_view name) {
  std::string ext = fs::path(std::string(name)).filename().extension().string();
  if (ext.size() <= 1 || !valid_utf8(ext)) return {};
  return lower_ascii(ext.substr(1));
}

bool one_of(const std::string& ext, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), ext) != list.end();
}

// Text of a file name with invalid UTF-8 replaced.
std::string utf8_text(const std::string& raw) {
  QByteArray bytes(raw.data(), qsizetype(raw.size()));
  return QString::fromUtf8(bytes).toStdString();
}

// Set on the main thread, copied under the lock by whoever previews.
std::mutex g_tools_mu;
std::function<void(const fs::path&)> g_previewer;

}  // namespace

FileKind kind_of(std::string_view name) {
  const std::string e = extension_of(name);
  if (e.empty()) return FileKind::Other;
  if (e == "pdf") return FileKind::Pdf;
  if (one_of(e, {"doc", "docx", "rtf", "odt", "wps", "pages"})) return FileKind::Word;
  if (one_of(e, {"xls", "xlsx", "csv", "ods", "et", "numbers"})) return FileKind::Excel;
  if (one_of(e, {"ppt", "pptx", "key", "odp", "dps"})) return FileKind::Ppt;
  if (one_of(e, {"mp4", "mov", "m4v", "avi", "mkv", "wmv", "flv", "3gp", "mpg", "webm", "mpeg"})) return FileKind::Video;
  if (one_of(e, {"mp3", "m4a", "wav", "aac", "aif", "caf", "ogg", "wma", "amr", "flac", "aiff", "opus"}))
    return FileKind::Audio;
  if (one_of(e, {"png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "svg", "webp", "heic"})) return FileKind::Image;
  if (one_of(e, {"zip", "rar", "7z", "tar", "gz", "tgz", "xz", "bz2"})) return FileKind::Zip;
  if (one_of(e, {"txt", "md", "markdown", "log"})) return FileKind::Text;
  if (one_of(e, {"c", "h", "cc", "cpp", "hpp", "rs", "js", "ts", "jsx", "tsx", "py", "go", "sh", "kt", "rb", "css",
                 "php", "xml", "yml", "yaml", "sql", "java", "json", "html", "toml", "swift"}))
    return FileKind::Code;
  return FileKind::Other;
}

std::optional<FileKind> preview_of(std::string_view name) {
  const FileKind k = kind_of(name);
  const std::string e = extension_of(name);
  switch (k) {
    case FileKind::Video:
      if (one_of(e, {"mp4", "mov", "m4v"})) return k;
      return std::nullopt;
    case FileKind::Audio:
      if (one_of(e, {"mp3", "m4a", "wav", "aac", "aif", "caf", "flac", "aiff"})) return k;
      return std::nullopt;
    case FileKind::Zip:
    case FileKind::Other: return std::nullopt;
    default: return k;
  }
}

model::FileView first_view(std::string_view name, uint64_t size) {
  auto p = preview_of(name);
  if (!p) return model::FileView::Card;
  switch (*p) {
    case FileKind::Pdf:
    case FileKind::Word:
    case FileKind::Excel:
    case FileKind::Ppt: return size < 10'485'760 ? model::FileView::Preview : model::FileView::Card;
    case FileKind::Video: return size < 104'857'600 ? model::FileView::Preview : model::FileView::Card;
    case FileKind::Audio: return model::FileView::Preview;
    default: return model::FileView::Card;
  }
}

std::optional<fs::path> local_path(const model::FileBlock& file) {
  if (file.src_key == "token") return std::nullopt;
  return store::image_path_in(store::Store::root_dir(), file.src);
}

std::optional<library_files::Found> library_file(const fs::path& path) {
  auto found = library_files::find(path);
  if (!found || !found->name.starts_with("assets/") || found->node.kind != store::Kind::File) return std::nullopt;
  return found;
}

bool in_library(const fs::path& path) { return library_file(path).has_value(); }

std::string size_text(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  double v = double(bytes) / 1024;
  const char* units[] = {"KB", "MB", "GB"};
  size_t u = 0;
  while (v >= 1024 && u < 2) {
    v /= 1024;
    ++u;
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f%s", v, units[u]);
  return buf;
}

std::string time_text(double elapsed, double total) {
  auto one = [](double s) {
    const double r = std::isfinite(s) && s > 0 ? std::round(s) : 0;
    const uint64_t n = uint64_t(r);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02llu:%02llu", static_cast<unsigned long long>(n / 60),
                  static_cast<unsigned long long>(n % 60));
    return std::string(buf);
  };
  return one(elapsed) + " / " + one(total);
}

std::optional<model::Block> file_block_from_path(const fs::path& path) {
  const std::string raw = path.filename().string();
  if (raw.empty() || raw == "." || raw == "..") return std::nullopt;
  const std::string name = utf8_text(raw);
  // The person's file, read from its own folder; only a regular file is copied.
  auto in = library_files::open_read(path);
  struct stat st {};
  if (!in || ::fstat(in->get(), &st) != 0) return std::nullopt;
  // The copy's folder is made from the library's descriptor, so it lands inside the library
  // whatever a link on the way points at.
  const fs::path root = store::Store::root_dir();
  auto library = store::Confined::open(root, true);
  if (!library) return std::nullopt;
  const std::string rel = "assets/files/" + store::new_uuid();
  if (!library->make_folder(rel)) return std::nullopt;
  auto folder = library->folder(rel, false);
  // The copy carries the name the block stores, so the block always finds it; made anew, it
  // is never executable.
  if (!folder || !library_files::stream_into(in->get(), *folder, name)) return std::nullopt;
  model::FileBlock fb;
  fb.src_key = "path";
  fb.src = utf8_text((root / rel / name).string());
  fb.name = name;
  fb.view = first_view(name, uint64_t(st.st_size));
  return model::Block(model::BlockKind(std::move(fb)));
}

fs::path thumb_dir(const fs::path& file) {
  uint64_t h = 0;
  auto add = [&h](uint64_t w) { h = (h + w) * 0xf1357aea2e62a9c5ull; };
  const std::string s = file.string();
  for (size_t i = 0; i < s.size(); i += 8) {
    uint64_t w = 0;
    for (size_t k = 0; k < 8 && i + k < s.size(); ++k) w |= uint64_t(uint8_t(s[i + k])) << (8 * k);
    add(w);
  }
  add(s.size());
  // Only a file of the library is looked at, and never through a link.
  if (auto found = library_file(file)) {
    add(found->node.size);
    add(1);
    add(uint64_t(found->node.mtime_sec));
    add(uint64_t(found->node.mtime_nsec));
  }
  h = (h << 26) | (h >> 38);
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(h));
  return store::Store::root_dir() / "assets" / "thumbs" / name;
}

std::optional<fs::path> first_png(const fs::path& folder) {
  // A folder of the library, listed from the library's descriptor: a link on the way (say
  // "assets/thumbs" made one) is not followed, and only a regular file answers.
  auto found = library_files::find(folder);
  if (!found || found->node.kind != store::Kind::Folder) return std::nullopt;
  auto names = found->root.list(found->name);
  if (!names) return std::nullopt;
  for (const store::Listed& e : *names)
    if (e.kind == store::Kind::File && e.name.ends_with(".png")) return folder / e.name;
  return std::nullopt;
}

bool run_tool(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  if (argv.empty()) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A group of its own, so a kill also reaches what the tool started.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (r < 0) return false;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void set_previewer(std::function<void(const fs::path&)> previewer) {
  std::lock_guard lk(g_tools_mu);
  g_previewer = std::move(previewer);
}

bool quick_look(const fs::path& file) {
  if (!in_library(file)) return false;
  std::error_code ec;
  const fs::path real = fs::canonical(file, ec);
  if (ec) return false;
  const auto perms = fs::status(real, ec).permissions();
  if (ec) return false;
  const fs::perms exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  if ((perms & exec) != fs::perms::none) return false;
  if (lower_ascii(real.filename().string()).ends_with(".desktop") ||
      lower_ascii(file.filename().string()).ends_with(".desktop"))
    return false;
  std::function<void(const fs::path&)> previewer;
  {
    std::lock_guard lk(g_tools_mu);
    previewer = g_previewer;
  }
  if (previewer) {
    previewer(real);
    return true;
  }
  std::thread([real] { run_tool({"xdg-open", real.string()}, std::chrono::hours(24)); }).detach();
  return true;
}

namespace player {

namespace {
// Set on the main thread, copied under the lock by whoever opens a file.
std::mutex g_opener_mu;
Opener g_opener;
}  // namespace

void set_opener(Opener opener) {
  std::lock_guard lk(g_opener_mu);
  g_opener = std::move(opener);
}

std::shared_ptr<Player> open(const fs::path& path, std::function<void()> changed) {
  Opener opener;
  {
    std::lock_guard lk(g_opener_mu);
    opener = g_opener;
  }
  if (!opener || !valid_utf8(path.string())) return nullptr;
  return opener(path, std::move(changed));
}

}  // namespace player

bool FileUi::inside_library(const fs::path& path) {
  auto [it, fresh] = inside.try_emplace(path.string(), false);
  if (fresh) it->second = in_library(path);
  return it->second;
}

std::shared_ptr<player::Player> FileUi::player(const fs::path& path, std::function<void()> changed) {
  const std::string key = path.string();
  auto it = players.find(key);
  if (it != players.end()) {
    // A failure reported after the open is remembered like one at the open.
    if (it->second && it->second->failed()) it->second.reset();
    return it->second;
  }
  // Only files of the library are handed to the system player.
  std::shared_ptr<player::Player> p = inside_library(path) ? player::open(path, std::move(changed)) : nullptr;
  if (p && p->failed()) p.reset();
  if (p) p->set_volume(muted ? 0.f : 1.f);
  players[key] = p;
  return p;
}

}  // namespace editor::file
