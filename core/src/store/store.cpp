#include "store/store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "docxml/docxml.h"
#include "store/aside.h"
#include "store/claim.h"
#include "store/log.h"
#include "store/text_util.h"

namespace store {

const char* const kNewerFormat = msg::kNewerFormat.chinese.data();
const char* const kConflictLocal = msg::kConflictLocal.chinese.data();
const char* const kConflictFile = msg::kConflictFile.chinese.data();
const char* const kUnreadable = msg::kUnreadable.chinese.data();
const char* const kTrashUnread = msg::kTrashUnread.chinese.data();
const char* const kNotText = msg::kNotText.chinese.data();
const char* const kDamaged = msg::kDamaged.chinese.data();
const char* const kNotReadBack = msg::kNotReadBack.chinese.data();

std::string document_too_large(const fs::path& file) {
  return detail::fill(msg::kDocumentTooLarge.chinese, {std::to_string(kDocumentBound >> 20), file.native()});
}

using detail::fill;

namespace {

constexpr std::uint32_t kNewestFormat = 3;
// A temporary file of an atomic write not changed for this long belongs to no
// write any more (one that was killed, or whose program was).
constexpr std::uint64_t kStaleTempSecs = 15 * 60;

bool missing(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) != 0 && errno == ENOENT;
}

// A link, a folder, a pipe, a device or a socket stands where a file of the
// library should be: never read through, and moved aside like a damaged file
// (a folder left in place would also refuse every later write of the file).
bool special(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// Map equality, first tried element by element in iteration order: a map
// copied from another keeps its order, so an unchanged copy compares without
// a lookup per element.
template <class Map>
bool same_map(const Map& a, const Map& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || !(i->second == j->second)) return a == b;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Write lock

WriteLock& WriteLock::operator=(WriteLock&& other) noexcept {
  if (this != &other) {
    release();
    turn_ = std::move(other.turn_);
    held_ = std::move(other.held_);
  }
  return *this;
}

void WriteLock::release() {
  held_.release();
  // Only once the flock is free does the next thread in line try it.
  turn_.release();
}

fs::path Store::root_dir() { return default_root(); }

Result<WriteLock> Store::begin_write() {
  auto dir = Confined::open(root);
  if (!dir) return std::move(dir).error();
  // Threads of this process take their turns in order (a save is never starved by library
  // work that takes the lock again at once), in a line for the library's folder; the flock
  // then only waits for another program.
  struct stat st;
  if (::fstat(dir->fd(), &st) != 0) return file_error(root, errno);
  auto turn = detail::Turn::take(st.st_dev, st.st_ino);
  if (!turn) return std::move(turn).error();
  // The lock is a flock on a fresh opening of ".lock", so it also excludes a second store
  // inside this process. Whatever stands at the name but a plain file of its own is set aside
  // and said.
  auto held = dir->hold(".lock", true, lock_wait());
  if (!held) return held.error().code == EWOULDBLOCK ? sys_error(EWOULDBLOCK) : std::move(held).error();
  for (const std::string& aside : held->set_aside())
    warn(msg::kOwnFileSetAside, {dir->shown(".lock").native(), dir->shown(aside).native()});
  WriteLock guard(std::move(*turn), std::move(*held));
  if (auto st = check_format(); !st) return std::move(st).error();
  reread_index();
  reread_trash();
  return guard;
}

namespace {

// The format a text that is no marker may still name ("format", a colon, a number, perhaps
// quoted), as a marker cut short or with more after it would.
std::optional<std::uint64_t> format_named(std::string_view text) {
  constexpr std::string_view kKey = "\"format\"";
  for (std::size_t at = text.find(kKey); at != std::string_view::npos; at = text.find(kKey, at + 1)) {
    std::size_t i = at + kKey.size();
    auto skip_space = [&] {
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    };
    skip_space();
    if (i == text.size() || text[i] != ':') continue;
    ++i;
    skip_space();
    if (i < text.size() && text[i] == '"') ++i;
    std::uint64_t n = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 12; ++i, ++digits)
      n = n * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (digits > 0) return n;
  }
  return std::nullopt;
}

}  // namespace

Store::MarkerLook Store::look_at_marker(const fs::path& root) {
  const fs::path file = root / "format.json";
  struct stat st;
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return {MarkerLook::Missing, {}, file_error(file, ENOENT)};
    return {MarkerLook::Unreadable, {}, file_error(file, errno)};
  }
  // A link, folder, pipe or device: none the program made, and never read through.
  if (!S_ISREG(st.st_mode)) {
    const Message& what = S_ISLNK(st.st_mode) ? msg::kIsLink : msg::kNotRegular;
    return {MarkerLook::NotMarker, {}, Error{fill(what.chinese, {file.native()})}};
  }
  auto text = read_head(file, static_cast<std::size_t>(kMarkerBound) + 1);
  if (!text) return {MarkerLook::Unreadable, {}, std::move(text).error()};
  const bool whole = text->size() <= kMarkerBound;
  Error why{fill(msg::kRecordTooLarge.chinese, {file.native()})};
  if (whole) {
    auto parsed = parse_format(*text);
    if (parsed) return {MarkerLook::Marker, *parsed, Error{""}};
    why = std::move(parsed).error();
  }
  // Whatever may say a newer format is taken to say it: such a library is never written.
  if (auto named = format_named(*text); named && *named > kNewestFormat)
    return {MarkerLook::Marker, FormatMarker{static_cast<std::uint32_t>(std::min<std::uint64_t>(*named, UINT32_MAX))},
            Error{""}};
  return {MarkerLook::NotMarker, {}, std::move(why)};
}

Result<FormatMarker> Store::read_marker(const fs::path& root) {
  MarkerLook look = look_at_marker(root);
  switch (look.is) {
    case MarkerLook::Marker:
      return look.marker;
    case MarkerLook::Unreadable:
      return Error{fill(msg::kMarkerUnreadable.chinese, {look.why.message}), look.why.code};
    default:
      return std::move(look.why);
  }
}

Status Store::check_format() const {
  auto marker = read_marker(root);
  if (!marker) return std::move(marker).error();
  if (marker->format > kNewestFormat) return Error{kNewerFormat};
  return {};
}

void Store::reread_index(DiskCopy<Index>* known) {
  index_is_disk_copy_ = false;
  if (!read_record_into(index_file(), index_read_, kIndexBound)) return;
  if (index_disk_.valid && index_read_ == index_disk_.bytes) {
    // Unchanged on disk: only changes made in memory since are dropped.
    if (!same_map(index, index_disk_.map)) index = index_disk_.map;
    index_is_disk_copy_ = true;
    return;
  }
  if (known && known->valid && index_read_ == known->bytes) {
    // A large library's index takes a while to parse, and this may be the window's thread.
    index_disk_ = std::move(*known);
    *known = {};
    index = index_disk_.map;
    ++index_disk_gen_;
    index_is_disk_copy_ = true;
    return;
  }
  auto parsed = parse_index(index_read_);
  if (!parsed) return;
  index = *parsed;
  index_disk_ = {true, std::exchange(index_read_, {}), std::move(*parsed)};
  ++index_disk_gen_;
  index_is_disk_copy_ = true;
}

void Store::reread_trash() {
  trash_fresh_ = false;
  // A trash folder that is a link is not read through.
  if (!library_folder(root / "trash", false)) return;
  auto text = read_record(trash_file(), kIndexBound);
  if (!text) {
    // A writer copy holds no trash records of its own: a missing file whose
    // backup is still there is no license to write an empty one.
    trash_fresh_ = missing(trash_file()) && (!writer_copy_ || missing(with_suffix(trash_file(), ".bak")));
    return;
  }
  if (trash_disk_.valid && *text == trash_disk_.bytes) {
    if (!same_map(trash, trash_disk_.map)) trash = trash_disk_.map;
    trash_fresh_ = true;
    return;
  }
  auto parsed = parse_trash(*text);
  if (!parsed) return;
  trash = *parsed;
  trash_disk_ = {true, std::move(*text), std::move(*parsed)};
  trash_fresh_ = true;
}

Status Store::require_markdown_format(const fs::path& root) {
  auto marker = read_marker(root);
  if (!marker) return std::move(marker).error();
  if (marker->format >= 3) return {};
  return write_atomic(root / "format.json", to_json(FormatMarker{3}));
}

void Store::warn_once(std::string text) {
  if (!reported_.insert(text).second) return;
  log_line(text);
  warnings.push_back(std::move(text));
}

// ---------------------------------------------------------------------------
// Index files

Status Store::save_index() {
  std::string json = to_json(index);
  const std::string* known = index_disk_.valid ? &index_disk_.bytes : nullptr;
  std::optional<fs::path> aside;
  auto st = detail::save_json_text(index_file(), json, detail::index_parses, known, &aside);
  if (aside) warn(msg::kOwnFileSetAside, {with_suffix(index_file(), ".bak").native(), aside->native()});
  if (!st) return st;
  if (valid_utf8(json))
    index_disk_ = {true, std::move(json), index};
  else
    index_disk_ = {};
  ++index_disk_gen_;
  return {};
}


Status Store::save_trash() {
  if (writer_copy_ && !trash_fresh_) return Error{kTrashUnread};
  if (auto st = library_folder(root / "trash", true); !st) return st;
  fs::path file = root / "trash" / "index.json";
  std::string json = to_json(trash);
  const std::string* known = trash_disk_.valid ? &trash_disk_.bytes : nullptr;
  std::optional<fs::path> aside;
  auto st = detail::save_json_text(file, json, detail::trash_parses, known, &aside);
  if (aside) warn(msg::kOwnFileSetAside, {with_suffix(file, ".bak").native(), aside->native()});
  if (!st) return st;
  if (valid_utf8(json))
    trash_disk_ = {true, std::move(json), trash};
  else
    trash_disk_ = {};
  return {};
}

// ---------------------------------------------------------------------------
// Recovery copies, settings, paths

fs::path Store::recovery_dir(const fs::path& root) {
  std::optional<fs::path> base = data_dir();
  if (!base) {
    std::error_code ec;
    base = fs::temp_directory_path(ec);
    if (ec) base = fs::path("/tmp");
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(library_hash(root)));
  return *base / "velto-md" / "recovery" / hex;
}

Result<fs::path> Store::recover_later(const model::Document& doc) const {
  fs::path dir = recovery_dir(root);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return file_error(dir, ec.value());
  fs::path file = dir / (new_uuid() + ".xml");
  if (auto st = write_atomic(file, docxml::serialize(doc)); !st) return std::move(st).error();
  return file;
}

Settings Store::settings() const {
  auto text = read_record(root / "settings.json", kSettingsBound);
  if (!text) return {};
  auto parsed = parse_settings(*text);
  return parsed ? *parsed : Settings{};
}

void Store::set_aside_odd_settings() {
  // Settings the program could not have written (a link, a pipe, a folder, a file larger than
  // any it writes) would be refused at every read and every save: moved aside and said.
  // Damaged text within the bound only falls back to the defaults until the next save.
  const fs::path file = root / "settings.json";
  struct stat st;
  if (::lstat(file.c_str(), &st) != 0) return;
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kSettingsBound) return;
  auto aside = detail::set_aside_at(file);
  if (!aside) {
    log_line("could not move unusable settings aside: " + aside.message());
    return;
  }
  warnings.push_back(fill(msg::kSettingsSetAside.chinese, {aside->filename().native()}));
  log_message(msg::kSettingsSetAside, {aside->native()});
}

Status Store::save_settings(const Settings& settings) const {
  return write_atomic(root / "settings.json", to_json(settings));
}

fs::path Store::assets_dir() const {
  fs::path dir = root / "assets";
  (void)library_folder(dir, true);
  return dir;
}

std::optional<fs::path> Store::image_path(std::string_view source) const { return image_path_in(root, source); }

std::optional<fs::path> Store::base(const std::string& id) const {
  auto it = index.find(id);
  if (it == index.end() || !it->second.path) return std::nullopt;
  fs::path p(*it->second.path);
  if (!p.has_parent_path() || p.parent_path() == p) return std::nullopt;
  return p.parent_path();
}

// ---------------------------------------------------------------------------
// Opening

namespace {

// The warnings of one index file while opening.
struct IndexTexts {
  const Message& unreadable;  // {}: the error
  const Message& restored;    // {}: the name the damaged file was moved to
  const Message& reset;       // likewise, with no backup to use
  const Message& missing;     // the file was gone and its backup used
};

// Reads one index file while opening. Damage (also a link or a pipe where the
// file should be) is moved aside and the backup used when it is good; a
// missing file is taken as empty only when there is no good backup either, so
// the next save cannot write an empty index over a good backup.
template <class Map, class Parse>
Map load_index_file(const fs::path& file, const IndexTexts& texts, Parse parse, std::vector<std::string>& warnings,
                    std::string& bytes_out) {
  bytes_out.clear();
  const fs::path bak = with_suffix(file, ".bak");
  if (missing(file)) {
    if (auto backup = read_record(bak, kIndexBound)) {
      if (auto from_backup = parse(*backup)) {
        warnings.emplace_back(texts.missing.chinese);
        log_line(detail::fill(texts.missing.english, {}) + " (" + bak.native() + ")");
        return std::move(*from_backup);
      }
    }
    return {};
  }
  if (!special(file)) {
    auto text = read_record(file, kIndexBound);
    // One larger than any index the program writes is set aside as damage is.
    if (!text && !over_bound(text.error())) {
      warnings.push_back(fill(texts.unreadable.chinese, {text.message()}));
      log_message(texts.unreadable, {text.message()});
      return {};
    }
    if (text) {
      if (auto parsed = parse(*text)) {
        bytes_out = std::move(*text);
        return std::move(*parsed);
      }
    }
  }
  // Under a name of its own, never over an earlier copy.
  fs::path corrupt = file;
  if (auto aside = detail::set_aside_at(file))
    corrupt = std::move(*aside);
  else
    log_line("could not move a damaged index aside: " + aside.message());
  std::string corrupt_name = corrupt.filename().string();
  auto backup = read_record(bak, kIndexBound);
  if (backup) {
    if (auto from_backup = parse(*backup)) {
      warnings.push_back(fill(texts.restored.chinese, {corrupt_name}));
      log_message(texts.restored, {corrupt.native()});
      return std::move(*from_backup);
    }
  }
  warnings.push_back(fill(texts.reset.chinese, {corrupt_name}));
  log_message(texts.reset, {corrupt.native()});
  return {};
}

bool has_xml_extension(const std::string& name) { return detail::split_name(name).ext == "xml"; }

}  // namespace

void Store::remove_stale_temp_files() {
  // Under the lock: no write of another store over this library is between
  // making its temporary file and renaming it meanwhile.
  auto lock = begin_write();
  if (!lock) return;
  const std::uint64_t t = now();
  // A library this process has claimed is written by no other copy of the program, and by
  // nothing of this one while it opens: every temporary file there is left over, however new.
  const std::uint64_t age = Claim::held_here(root) ? 0 : kStaleTempSecs;
  store::remove_stale_temp_files(root, t, age, true);
  for (const char* folder : {"docs", "trash", "assets", "themes"}) store::remove_stale_temp_files(root / folder, t, age);
  store::remove_stale_temp_files(recovery_dir(root), t, age);
}

Result<Store> Store::open() { return open_at(root_dir()); }

Result<Store> Store::open_at(fs::path root) {
  fs::path marker_file = root / "format.json";
  // A library of a newer program is refused before anything is created, and so is one whose
  // marker cannot be read: it may say a newer format.
  const MarkerLook marker = look_at_marker(root);
  if (marker.is == MarkerLook::Marker && marker.marker.format > kNewestFormat) return Error{kNewerFormat};
  if (marker.is == MarkerLook::Unreadable)
    return Error{fill(msg::kMarkerUnreadable.chinese, {marker.why.message}), marker.why.code};

  // The root may be a link the person made; the folders inside it may not.
  if (auto made = Confined::open(root, true); !made) return std::move(made).error();
  if (auto st = library_folder(root / "docs", true); !st) return std::move(st).error();
  // A marker that is there but plainly none (it reads and says no format, or it is a link, a
  // pipe, a folder) is kept aside, never written through, and said; a missing one is a new
  // library's.
  std::optional<fs::path> marker_aside;
  if (marker.is != MarkerLook::Marker) {
    if (marker.is == MarkerLook::NotMarker) {
      if (auto aside = detail::set_aside_at(marker_file))
        marker_aside = std::move(*aside);
      else
        log_line("could not move an unreadable format marker aside: " + aside.message());
    }
    if (auto st = write_atomic(marker_file, to_json(FormatMarker{2})); !st) return std::move(st).error();
  }

  Store s;
  s.root = std::move(root);
  s.chosen_ = ChosenFiles::load(s.root);
  if (marker_aside) {
    s.warnings.push_back(fill(msg::kFormatSetAside.chinese, {marker_aside->filename().native()}));
    log_message(msg::kFormatSetAside, {marker_aside->native()});
  }
  s.set_aside_odd_settings();
  std::string bytes;
  s.index = load_index_file<Index>(
      s.index_file(), {msg::kIndexUnreadable, msg::kIndexRestored, msg::kIndexReset, msg::kIndexMissing}, parse_index,
      s.warnings, bytes);
  if (!bytes.empty()) s.index_disk_ = {true, std::move(bytes), s.index};
  if (auto folder = library_folder(s.root / "trash", false); !folder) {
    // Its records are not read through a link; trash operations refuse it.
    s.warnings.push_back(fill(msg::kTrashIndexUnreadable.chinese, {folder.message()}));
  } else {
    s.trash = load_index_file<TrashIndex>(
        s.trash_file(),
        {msg::kTrashIndexUnreadable, msg::kTrashIndexRestored, msg::kTrashIndexReset, msg::kTrashIndexMissing},
        parse_trash, s.warnings, bytes);
    if (!bytes.empty()) s.trash_disk_ = {true, std::move(bytes), s.trash};
  }

  // An operation that an interruption left half done, before anything else writes.
  s.recover_interrupted();

  // Recovery copies left by an earlier run.
  fs::path recovery = recovery_dir(s.root);
  if (DIR* dir = ::opendir(recovery.c_str())) {
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (has_xml_extension(name)) names.push_back(std::move(name));
    }
    ::closedir(dir);
    for (const auto& name : names) {
      fs::path file = recovery / name;
      auto step = [&]() -> Status {
        auto text = read_text(file);
        if (!text) return std::move(text).error();
        auto doc = docxml::parse(*text);
        if (!doc) return Error{doc.error()};
        doc->title = model::RichText::plain(doc->title.text + " (recovered copy)");
        auto id = s.create_from(*doc);
        if (!id) return std::move(id).error();
        if (::unlink(file.c_str()) != 0) return file_error(file, errno);
        return {};
      };
      if (auto st = step()) {
        s.warnings.emplace_back(msg::kRecovered.chinese);
        log_line("took in the recovery copy " + file.native());
      } else {
        s.warn(msg::kRecoveryKept, {file.string(), st.message()});
      }
    }
  }

  s.remove_stale_temp_files();
  if (auto st = s.migrate_folders(); !st) return std::move(st).error();
  return s;
}

}  // namespace store
