// The built-in themes, the loaded theme list, selection and the user theme files.
#include <algorithm>
#include <cerrno>
#include <iostream>

#include "base/assets.h"
#include "base/guarded.h"
#include "base/localize.h"
#include "store/aside.h"
#include "store/confined.h"
#include "store/files.h"
#include "base/text.h"
#include "themes/look.h"
#include "themes/themes.h"

namespace fs = std::filesystem;

namespace themes {

// Replaced as a whole by load; the other functions here only read it, so changes they make on disk
// show up after the next load.
base::Guarded<std::vector<Theme>> THEMES;
base::Guarded<std::vector<std::string>> ERRORS;
std::atomic<std::shared_ptr<const Style>> ACTIVE;
std::atomic<bool> ALL_LOADED{false};
std::atomic<uint64_t> GENERATION{0};

namespace {

// The order fixes the indexes used in BUILTIN, and each id is also the name of its embedded
// stylesheet, so the list and that table must change together.
constexpr std::string_view BUILTIN_IDS[] = {"varnel", "tovik", "osgrove", "tessaly"};

bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n;
    // n is the number of continuation bytes that must follow, and cp starts with the payload bits
    // of the lead byte.
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    // i + n is the index of the sequence's last byte, so a two-byte lead at the very end of the
    // text is refused before anything past it is read.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    // Refuses code points written longer than necessary (C0 80 decodes to 0, below 0x80), values
    // above 0x10FFFF and the surrogate range.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

// The whole file as text, or the reason it cannot be used. A link or a pipe in
// the themes folder is not read (a pipe would block the reader for good).
gui::Result<std::string> read_text(const fs::path& path) {
  // From the folder above the themes folder, so that a link on the way is refused too.
  const fs::path dir = path.parent_path();
  auto above = store::Confined::open(dir.parent_path());
  if (!above) return gui::error(above.error().message);
  auto bytes = above->read((dir.filename() / path.filename()).generic_string(), MAX_FILE_BYTES);
  if (!bytes) {
    // The wording repeats MAX_FILE_BYTES (1 << 20 bytes is 1 MiB), so the two must be changed
    // together.
    if (bytes.error().code == EFBIG) return gui::error("theme file is larger than 1 MiB");
    return gui::error(bytes.error().message);
  }
  if (!valid_utf8(*bytes)) return gui::error("stream did not contain valid UTF-8");
  return std::move(*bytes);
}

// Written whole or not at all, never through a link (the store's atomic write).
gui::Result<void> write_file(const fs::path& path, std::string_view text) {
  if (auto st = store::write_atomic(path, text); !st) return gui::error(st.error().message);
  return {};
}

// The themes folder, created when `create` is set (with the library root it is in); a link
// or a file in its place is refused, naming it.
gui::Result<void> themes_folder(const fs::path& dir, bool create) {
  // The library root is opened first because the folder is made through that handle. The check
  // below then runs whether or not anything was created.
  if (create && dir.has_parent_path()) {
    auto root = store::Confined::open(dir.parent_path(), true);
    if (!root) return gui::error(root.error().message);
    if (auto st = root->make_folder(dir.filename().native()); !st) return gui::error(st.error().message);
  }
  if (auto st = store::library_folder(dir, create); !st) return gui::error(st.error().message);
  return {};
}

// Whether the entry's metadata can be read (a dangling link counts as present).
bool path_exists(const fs::path& p) {
  std::error_code ec;
  auto st = fs::symlink_status(p, ec);
  return !ec && st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

bool is_builtin_id(std::string_view id) {
  return std::find(std::begin(BUILTIN_IDS), std::end(BUILTIN_IDS), id) != std::end(BUILTIN_IDS);
}

// The pointer leads into the list itself, so use it only inside the THEMES callback that supplied
// the list. Null means no theme has that id.
const Theme* find_theme(const std::vector<Theme>& list, std::string_view id) {
  for (const auto& t : list)
    if (t.id == id) return &t;
  return nullptr;
}

// Reads and parses one user file into `list` (replacing a theme of the same id);
// failures go to `problems` as "<file name>: <message>".
void add_user_file(const fs::path& path, const FontProvider& fonts, std::vector<Theme>& list,
                   std::vector<std::string>& problems) {
  std::string stem = path.stem().string();
  std::string file = path.filename().string();
  auto text = read_text(path);
  if (!text) {
    problems.push_back(file + ": " + text.error());
    return;
  }
  auto parsed = parse_with_fonts(*text, fonts);
  if (!parsed) {
    problems.push_back(file + ": " + parsed.error());
    return;
  }
  // The file's stem becomes the theme id. If a built-in has the same id, its embedded text goes
  // along so that theme_of can tell an edited copy from an identical one.
  Theme t = theme_of(stem, path, *text, builtin_text(stem), std::move(*parsed));
  // Replacing in place keeps the built-in's position in the list; a file with a new id goes to the
  // end.
  for (auto& existing : list) {
    if (existing.id == t.id) {
      existing = std::move(t);
      return;
    }
  }
  list.push_back(std::move(t));
}

// Parsed without any installed fonts. A failure goes to stderr and not to the user's problem list,
// and the theme is simply left out.
bool add_builtin(const Builtin& b, std::vector<Theme>& list) {
  auto parsed = parse(b.text, {});
  if (!parsed) {
    std::cerr << "bundled theme " << b.id << ": " << parsed.error() << "\n";
    return false;
  }
  list.push_back(theme_of(b.id, std::nullopt, b.text, b.text, std::move(*parsed)));
  return true;
}

}  // namespace

const std::array<Builtin, 4>& BUILTIN() {
  static const std::array<std::string, 4> texts = [] {
    std::array<std::string, 4> t;
    for (size_t i = 0; i < t.size(); ++i)
      t[i] = assets::read("themes/" + std::string(BUILTIN_IDS[i]) + ".css").value_or(std::string());
    return t;
  }();
  // The views point into texts, so texts must be built first. Both are static, which keeps the
  // views held in Theme::builtin valid after the list is reloaded.
  static const std::array<Builtin, 4> table = {{{BUILTIN_IDS[0], texts[0]},
                                                {BUILTIN_IDS[1], texts[1]},
                                                {BUILTIN_IDS[2], texts[2]},
                                                {BUILTIN_IDS[3], texts[3]}}};
  return table;
}

std::optional<std::string_view> builtin_text(std::string_view id) {
  for (const auto& b : BUILTIN())
    if (b.id == id) return b.text;
  return std::nullopt;
}

// Lets load join an id to the themes folder without the result naming another directory.
bool plain_file_name(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  return id.find('/') == std::string_view::npos && id.find('\0') == std::string_view::npos;
}

fs::path folder(const fs::path& library_root) { return library_root / "themes"; }

std::shared_ptr<const Style> active() {
  // Loaded once into a local, so the test and the returned pointer agree even if select swaps the
  // style in between.
  auto s = ACTIVE.load();
  return s ? s : PLAIN();
}

Theme theme_of(std::string_view id, std::optional<fs::path> path, std::string_view text,
               std::optional<std::string_view> builtin, Parsed parsed) {
  Theme t;
  t.id = std::string(id);
  t.builtin = builtin;
  // A theme without a built-in counterpart is never marked modified. An edited varnel or tovik
  // file skips this branch and so keeps its parsed style.
  if (!builtin || text == *builtin) {
    // The unchanged varnel and tovik themes draw exactly with the built-in defaults.
    if (id == "varnel" || id == "tovik") parsed.style = Style::plain(parsed.style.tovik);
    t.modified = false;
  } else {
    t.modified = true;
  }
  t.name = parsed.meta.name ? *parsed.meta.name : std::string(id);
  t.name_en = std::move(parsed.meta.name_en);
  t.author = std::move(parsed.meta.author);
  t.description = std::move(parsed.meta.description);
  t.errors = std::move(parsed.problems);
  t.path = std::move(path);
  // Shared and const, so a thread still drawing with this style keeps it alive after the list is
  // replaced.
  t.style = std::make_shared<const Style>(std::move(parsed.style));
  return t;
}

void load(std::string_view id, bool all, const fs::path& dir, const FontProvider& fonts) {
  std::vector<Theme> list;
  std::vector<std::string> problems;
  std::optional<std::vector<std::string>> installed;
  // Remembers the first answer, so several files that need the font list cost one enumeration. An
  // empty provider counts as no installed fonts.
  FontProvider once = [&]() -> std::vector<std::string> {
    if (!installed) installed = fonts ? fonts() : std::vector<std::string>{};
    return *installed;
  };

  for (const auto& b : BUILTIN())
    if (all || b.id == id) add_builtin(b, list);

  // Files are added after the built-ins so that a user file with a built-in's id replaces it. If
  // the folder is refused, the built-ins remain usable.
  std::vector<fs::path> candidates;
  auto usable = themes_folder(dir, false);
  if (!usable) {
    // Refused (a link is never read through), and said where the window says repairs too.
    store::say_repair(usable.error(), true);
    problems.push_back(usable.error());
  } else if (all) {
    // The error_code overloads keep a listing failure from throwing; the loop ends and the files
    // found so far are still used.
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& p = it->path();
      if (p.extension() == ".css") candidates.push_back(p);
    }
    // Directory order is unspecified, so sorting gives the list the same order on every load.
    std::sort(candidates.begin(), candidates.end());
  } else if (plain_file_name(id)) {
    fs::path p = dir / (std::string(id) + ".css");
    if (path_exists(p)) candidates.push_back(p);
  }
  for (const auto& p : candidates) add_user_file(p, once, list, problems);

  // Reached, for example, when a single unknown id was asked for. The user's own varnel.css still
  // applies here, but is not tried again if varnel was the id requested.
  if (list.empty()) {
    for (const auto& b : BUILTIN())
      if (b.id == "varnel") add_builtin(b, list);
    fs::path p = dir / "varnel.css";
    if (id != "varnel" && usable && path_exists(p)) add_user_file(p, once, list, problems);
  }

  // Moves tovik to the front; being stable, the sort leaves the others in order.
  std::stable_sort(list.begin(), list.end(),
                   [](const Theme& a, const Theme& b) { return a.id == "tovik" && b.id != "tovik"; });

  ALL_LOADED.store(all);
  // After the swap the old themes sit in the local list and are freed when load returns. select
  // comes last because it looks the id up in the published list.
  THEMES.write([&](std::vector<Theme>& v) { v.swap(list); });
  ERRORS.write([&](std::vector<std::string>& v) { v.swap(problems); });
  select(id);
}

// Returns the id really selected, which may differ from the one asked for. With an empty list it
// answers "varnel" and leaves ACTIVE as it was.
std::string select(std::string_view id) {
  return THEMES.read([&](const std::vector<Theme>& list) -> std::string {
    if (list.empty()) return "varnel";
    const Theme* t = find_theme(list, id);
    // An unknown id falls back to the first entry, which is tovik whenever load has put it in the
    // list.
    if (!t) t = &list.front();
    ACTIVE.store(t->style);
    GENERATION.fetch_add(1);
    themes::TOVIK.store(t->style->tovik);
    return t->id;
  });
}

std::vector<std::string> errors() {
  return ERRORS.read([](const std::vector<std::string>& v) { return v; });
}

std::vector<Stamp> stamp(const fs::path& dir) {
  std::vector<Stamp> out;
  if (!store::library_folder(dir, false)) return out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() != ".css") continue;
    // Separate from ec, which controls the loop: a file that vanishes during the scan is skipped
    // without ending it.
    std::error_code e;
    auto st = fs::symlink_status(p, e);
    if (e) continue;
    auto time = fs::last_write_time(p, e);
    if (e) continue;
    // Stays 0 for anything but a regular file, since symlink_status reports a link as a link and
    // file_size fails on a directory.
    uintmax_t size = 0;
    if (fs::is_regular_file(st)) {
      size = fs::file_size(p, e);
      if (e) continue;
    }
    out.push_back({p, time, size});
  }
  // Sorted so that an unchanged folder gives an equal vector whatever order the files were listed
  // in.
  std::sort(out.begin(), out.end(), [](const Stamp& a, const Stamp& b) {
    if (a.path != b.path) return a.path < b.path;
    if (a.time != b.time) return a.time < b.time;
    return a.size < b.size;
  });
  return out;
}

// A theme that already has a file just returns its path. Otherwise the built-in text is written as
// "<id>.css", which takes the built-in's place at the next load.
gui::Result<fs::path> editable_file(std::string_view id, const fs::path& dir) {
  return THEMES.read([&](const std::vector<Theme>& list) -> gui::Result<fs::path> {
    const Theme* t = find_theme(list, id);
    if (!t) return gui::error("no such theme");
    if (t->path) return *t->path;
    if (auto made = themes_folder(dir, true); !made) return gui::error(made.error());
    fs::path p = dir / (t->id + ".css");
    auto written = write_file(p, t->builtin.value_or(std::string_view()));
    if (!written) return gui::error(written.error());
    return p;
  });
}

gui::Result<Copy> duplicate(std::string_view id, const fs::path& dir) {
  return THEMES.read([&](const std::vector<Theme>& list) -> gui::Result<Copy> {
    const Theme* t = find_theme(list, id);
    if (!t) return gui::error("no such theme");
    std::string source;
    if (t->path) {
      // Read again from disk, so the copy includes edits made since the theme was loaded.
      auto text = read_text(*t->path);
      if (!text) return gui::error(text.error());
      source = std::move(*text);
    } else {
      source = std::string(t->builtin.value_or(std::string_view()));
    }
    if (auto made = themes_folder(dir, true); !made) return gui::error(made.error());
    std::string new_id;
    // For osgrove this tries "osgrove-copy", then "osgrove-copy-2" and so on. A dangling link also
    // counts as a taken name.
    for (uint64_t n = 1;; ++n) {
      std::string candidate = t->id + (n == 1 ? "-copy" : "-copy-" + std::to_string(n));
      if (!is_builtin_id(candidate) && !path_exists(dir / (candidate + ".css"))) {
        new_id = std::move(candidate);
        break;
      }
    }
    std::string name = t->name + " " + settings::localized("副本");
    std::string out;
    out.reserve(source.size() + 64);
    size_t pos = 0;
    while (pos < source.size()) {
      size_t nl = source.find('\n', pos);
      std::string_view line =
          std::string_view(source).substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
      pos = nl == std::string::npos ? source.size() : nl + 1;
      // Turns CRLF into LF, since each kept line is written back with a bare newline; a last line
      // without one gains it.
      if (nl != std::string::npos && line.ends_with('\r')) line.remove_suffix(1);
      std::string_view lead = line;
      while (!lead.empty() && text::is_space(lead.front())) lead.remove_prefix(1);
      // The colon keeps this from matching the "--theme-name-en:" line, which is dropped so that
      // the copy does not carry the source's English name.
      if (lead.starts_with("--theme-name:")) {
        out += "  --theme-name: \"" + name + "\";\n";
      } else if (!lead.starts_with("--theme-name-en:")) {
        out.append(line).append("\n");
      }
    }
    fs::path p = dir / (new_id + ".css");
    auto written = write_file(p, out);
    if (!written) return gui::error(written.error());
    return Copy{new_id, p};
  });
}

gui::Result<void> remove(std::string_view id) {
  // Only the path is copied out under the lock; the file is removed after it is released.
  std::optional<fs::path> path = THEMES.read([&](const std::vector<Theme>& list) -> std::optional<fs::path> {
    const Theme* t = find_theme(list, id);
    return t ? t->path : std::nullopt;
  });
  // An unknown id or a built-in without a file counts as success, with nothing removed.
  if (!path) return {};
  // The name itself, from the descriptor of the folder above the themes folder: a link on the
  // way is refused, a link at the name is removed and never what it points at.
  const fs::path dir = path->parent_path();
  auto above = store::Confined::open(dir.parent_path());
  if (!above) return gui::error(above.error().message);
  if (auto st = above->remove((dir.filename() / path->filename()).generic_string()); !st)
    return gui::error(st.error().message);
  return {};
}

}  // namespace themes
