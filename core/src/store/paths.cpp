/*
 * Finds the library's folders and turns ids, roots and image sources into paths or hashes. The
 * folder lookups read the environment anew on each call, prefer an explicit variable and fall back
 * to derived locations; a failed one gives nullopt, while the default root always ends in some
 * path. Image sources go two ways: one mapping works on the text alone, the export mapping
 * resolves the real file and checks that it lies under the root.
 */
#include "store/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "store/siphash.h"
#include "store/store.h"

namespace store {

// NUL is refused because C file calls end a path there: "a\0b" would name "a". Names such as "..."
// or ".x" pass.
bool valid_id(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  return id.find('/') == std::string_view::npos && id.find('\0') == std::string_view::npos;
}

namespace {

// A variable that is set but empty comes back as an empty string, not as nullopt, so callers that
// need text test for it themselves.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// An XDG base folder from its variable: only an absolute value counts.
std::optional<fs::path> xdg_var(const char* name) {
  auto v = env(name);
  if (!v || v->empty() || (*v)[0] != '/') return std::nullopt;
  return fs::path(*v);
}

// The value of `key` in user-dirs.dirs ("$HOME/..." or an absolute path).
std::optional<fs::path> user_dir(std::string_view key, const fs::path& home) {
  fs::path config = xdg_var("XDG_CONFIG_HOME").value_or(home / ".config");
  std::ifstream in(config / "user-dirs.dirs");
  if (!in) return std::nullopt;
  std::string line;
  // The last usable entry wins, and malformed lines are skipped without undoing an earlier one.
  // With home /home/u, the value "$HOME/Docs" gives /home/u/Docs.
  std::optional<fs::path> found;
  while (std::getline(in, line)) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::string_view l(line);
    l.remove_prefix(start);
    if (l.substr(0, key.size()) != key) continue;
    l.remove_prefix(key.size());
    // The sign must follow the key at once, so a longer name that merely starts with the key does
    // not match.
    if (l.empty() || l[0] != '=') continue;
    l.remove_prefix(1);
    if (l.size() < 2 || l.front() != '"') continue;
    std::size_t end = l.find('"', 1);
    if (end == std::string_view::npos) continue;
    std::string_view value = l.substr(1, end - 1);
    fs::path p;
    if (value.substr(0, 5) == "$HOME") {
      std::string_view rest = value.substr(5);
      // "$HOMEX/a" names another variable, not the home folder.
      if (!rest.empty() && rest[0] != '/') continue;
      while (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
      // The leading slashes had to go first: joining an absolute path would discard home.
      p = rest.empty() ? home : home / rest;
    } else if (!value.empty() && value[0] == '/') {
      p = fs::path(value);
    } else {
      continue;
    }
    found = p;
  }
  // A documents folder set to the home folder itself means "not set".
  if (found && found->lexically_normal() == home.lexically_normal()) return std::nullopt;
  return found;
}

}  // namespace

std::optional<fs::path> home_dir() {
  if (auto h = env("HOME"); h && !h->empty()) return fs::path(*h);
  // Used when HOME is unset or empty. The folder is copied into a path at once, as getpwuid may
  // reuse its buffer.
  if (struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return fs::path(pw->pw_dir);
  return std::nullopt;
}

std::optional<fs::path> documents_dir() {
  auto home = home_dir();
  if (!home) return std::nullopt;
  return user_dir("XDG_DOCUMENTS_DIR", *home);
}

std::optional<fs::path> data_dir() {
  if (auto d = xdg_var("XDG_DATA_HOME")) return d;
  if (auto home = home_dir()) return *home / ".local" / "share";
  return std::nullopt;
}

std::optional<fs::path> state_dir() {
  if (auto d = env("VELTO_MD_LOG_DIR")) return fs::path(*d);
  if (auto state = xdg_var("XDG_STATE_HOME")) return *state / "velto.md";
  // HOME is read directly, without the password database that home_dir falls back on.
  if (auto home = env("HOME"); home && !home->empty()) return fs::path(*home) / ".local" / "state" / "velto.md";
  return std::nullopt;
}

fs::path default_root() {
  if (auto v = env("VELTO_MD_HOME")) return fs::path(*v);
  if (auto docs = documents_dir()) return *docs / "Velto.md";
  if (auto home = home_dir()) return *home / "Documents" / "Velto.md";
  return fs::path(".") / "Velto.md";
}

// ---------------------------------------------------------------------------

std::uint64_t library_hash(const fs::path& root) {
  // Separators are not hashed, so "/a/b", "/a//b/" and "/a/./b" give one hash. For "/home/usr" the
  // pieces are "home" and "usr": count goes 0+4=4, rotated right by two to 1, then 1+3=4, rotated
  // to 1.
  const std::string& s = root.native();
  const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size();
  SipHasher13 h;
  std::uint64_t count = 0;
  auto feed = [&](std::size_t from, std::size_t to) {
    h.write(bytes + from, to - from);
    count = count + (to - from);
    count = (count >> 2) | (count << 62);
  };
  std::size_t start = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] != '/') continue;
    if (i > start) feed(start, i);
    start = i + 1;
    // A "." piece right after a separator is no component.
    if (start < n && bytes[start] == '.' && (start + 1 == n || bytes[start + 1] == '/')) start += 1;
  }
  if (start < n) feed(start, n);
  // The count keeps "ab/c" and "a/bc" apart, whose piece bytes run together alike.
  h.write_u64(count);
  return h.finish();
}

// ---------------------------------------------------------------------------

std::string_view strip_file_scheme(std::string_view source) {
  if (source.size() >= 7 && source.substr(0, 7) == "file://") source.remove_prefix(7);
  return source;
}

std::optional<fs::path> image_path_in(const fs::path& root, std::string_view source) {
  std::string_view p = strip_file_scheme(source);
  if (!p.empty() && p[0] == '/') return fs::path(p);
  if (source.empty() || source.find(':') != std::string_view::npos || source.find('/') == std::string_view::npos)
    return std::nullopt;
  return root / fs::path(p);
}

namespace {

// Compares whole components, so /lib2/a is not inside /lib. Both paths must be canonical, since
// ".." would be compared as a mere name.
bool inside(const fs::path& path, const fs::path& root) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> export_path_in(const fs::path& root, std::string_view source) {
  std::error_code ec;
  fs::path croot = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  std::string_view rest = strip_file_scheme(source);
  fs::path p = (!rest.empty() && rest[0] == '/') ? fs::path(rest) : croot / fs::path(rest);
  // Resolves links and ".." before the containment test, which therefore judges the real location;
  // a file that does not exist fails here.
  fs::path cp = fs::canonical(p, ec);
  if (ec) return std::nullopt;
  if (!inside(cp, croot)) return std::nullopt;
  struct stat st;
  // Folders stop here, and so does an empty source, which resolves to the root itself.
  if (::stat(cp.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return cp;
}

std::optional<fs::path> export_path(std::string_view source) {
  return export_path_in(Store::root_dir(), source);
}

}  // namespace store
