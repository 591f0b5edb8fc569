#include "base/library_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>
#include <vector>

#include "store/store.h"

namespace library_files {

namespace fs = std::filesystem;

std::optional<std::string> name_in(const fs::path& root, const fs::path& path) {
  std::error_code ec;
  const fs::path real = fs::canonical(root, ec);
  for (const fs::path& base : {root, real}) {
    if (base.empty()) continue;
    const fs::path rel = path.lexically_relative(base.lexically_normal());
    if (rel.empty() || rel == "." || *rel.begin() == "..") continue;
    std::string name = rel.generic_string();
    while (name.ends_with('/')) name.pop_back();
    // A name the layer takes: no "." or ".." on the way, nothing doubled.
    if (store::Confined::valid_path(name)) return name;
  }
  return std::nullopt;
}

store::Result<store::Confined> open(const fs::path& root) {
  return store::Confined::open(root.empty() ? store::Store::root_dir() : root);
}

std::optional<Found> find(const fs::path& path, const fs::path& root) {
  const fs::path base = root.empty() ? store::Store::root_dir() : root;
  std::optional<std::string> name = name_in(base, path);
  if (!name) return std::nullopt;
  auto dir = store::Confined::open(base);
  if (!dir) return std::nullopt;
  auto node = dir->look(*name);
  if (!node) return std::nullopt;
  return Found{std::move(*dir), std::move(*name), *node};
}

namespace {

// The folder a path's file is read from and its name there.
store::Result<std::pair<store::Confined, std::string>> reached(const fs::path& path, const fs::path& root) {
  const fs::path base = root.empty() ? store::Store::root_dir() : root;
  if (std::optional<std::string> name = name_in(base, path)) {
    auto dir = store::Confined::open(base);
    if (!dir) return std::move(dir).error();
    return std::pair{std::move(*dir), std::move(*name)};
  }
  auto chosen = store::Confined::chosen(path);
  if (!chosen) return std::move(chosen).error();
  return std::pair{std::move(chosen->folder), std::move(chosen->name)};
}

}  // namespace

store::Result<store::Fd> open_read(const fs::path& path, const fs::path& root) {
  auto at = reached(path, root);
  if (!at) return std::move(at).error();
  return at->first.open_read(at->second);
}

store::Result<std::string> read(const fs::path& path, std::uint64_t bound, const fs::path& root) {
  auto at = reached(path, root);
  if (!at) return std::move(at).error();
  return at->first.read(at->second, bound);
}

store::Result<std::string> read_head(const fs::path& path, std::size_t bytes, const fs::path& root) {
  auto at = reached(path, root);
  if (!at) return std::move(at).error();
  return at->first.read_head(at->second, bytes);
}

bool stream_into(int in, const store::Confined& folder, const std::string& name) {
  static std::atomic<uint64_t> serial{0};
  // Short whatever the name's length, so that it fits where the name does.
  const std::string part =
      "." + name.substr(0, 64) + "." + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".part";
  // Its own new name in the folder's descriptor: never a file already there, never a link.
  const int out = ::openat(folder.fd(), part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (out < 0) return false;
  bool ok = true;
  // The kernel copies between the two files itself where it can; otherwise piece by piece.
  bool copied = false;
  for (;;) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      copied = true;
      continue;
    }
    if (n == 0) break;
    if (copied || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)) ok = false;
    break;
  }
  std::vector<char> buf(ok ? 1 << 20 : 0);
  while (ok) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    for (ssize_t done = 0; done < n && ok;) {
      const ssize_t w = ::write(out, buf.data() + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += w;
    }
    if (!ok) break;
  }
  ok = ::fsync(out) == 0 && ok;
  ok = ::close(out) == 0 && ok;
  if (ok && ::renameat(folder.fd(), part.c_str(), folder.fd(), name.c_str()) == 0) {
    (void)folder.sync();  // the new name lasts once its folder is on the device
    return true;
  }
  ::unlinkat(folder.fd(), part.c_str(), 0);
  return false;
}

}  // namespace library_files
