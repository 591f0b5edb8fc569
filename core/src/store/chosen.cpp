#include "store/chosen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "store/aside.h"
#include "store/clock.h"
#include "store/files.h"
#include "store/json_read.h"
#include "store/log.h"
#include "store/paths.h"
#include "store/records.h"

namespace store {

namespace {

using json = nlohmann::json;

// Far more than anyone opens in place.
constexpr std::uint64_t kChosenBound = std::uint64_t(16) << 20;

std::string library_key(const fs::path& root) {
  std::error_code ec;
  fs::path abs = fs::absolute(root, ec);
  if (ec) abs = root;
  fs::path canonical = fs::weakly_canonical(abs, ec);
  if (ec) canonical = abs;
  std::string key = canonical.lexically_normal().native();
  while (key.size() > 1 && key.ends_with('/')) key.pop_back();
  return key;
}

// The whole list; an empty one when there is none yet. `damaged` tells a list that reads but
// is none, or is larger than any list (set aside by the caller); an error, one that cannot be
// read now.
Result<json> read_chosen(const fs::path& file, bool* damaged = nullptr) {
  if (damaged) *damaged = false;
  struct stat st;
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return json::object();
    return file_error(file, errno);
  }
  auto text = read_record(file, kChosenBound);
  if (!text && (S_ISREG(st.st_mode) && !over_bound(text.error()))) return std::move(text).error();
  json j = text ? parse_json(*text) : json();
  if (j.is_object()) return j;
  if (damaged) *damaged = true;
  return json::object();
}

}  // namespace

std::optional<fs::path> chosen_files_path() {
  auto dir = state_dir();
  if (!dir) return std::nullopt;
  return *dir / "opened-in-place.json";
}

ChosenFiles ChosenFiles::load(const fs::path& root) {
  ChosenFiles out;
  out.library_ = library_key(root);
  auto file = chosen_files_path();
  if (!file) return out;
  auto read = read_chosen(*file);
  if (!read) return out;
  const json& all = *read;
  auto it = all.find(out.library_);
  if (it == all.end() || !it->is_array()) return out;
  for (const auto& p : *it)
    if (p.is_string()) out.shared_->paths.insert(p.get<std::string>());
  return out;
}

bool ChosenFiles::contains(std::string_view path) const {
  std::lock_guard lock(shared_->mutex);
  return shared_->paths.contains(std::string(path));
}

std::optional<fs::path> ChosenFiles::add(const std::string& path) {
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->paths.insert(path).second) return std::nullopt;
  }
  auto file = chosen_files_path();
  if (!file) return std::nullopt;
  const auto fail = [&](const std::string& why) {
    log_line("could not write down the file opened in place " + path + " in " + file->native() + ": " + why);
  };
  std::error_code ec;
  fs::create_directories(file->parent_path(), ec);
  if (ec) {
    fail(ec.message());
    return std::nullopt;
  }
  // Another running copy with another library may write the list too: one at a time.
  auto folder = Confined::open(file->parent_path());
  if (!folder) {
    fail(folder.message());
    return std::nullopt;
  }
  auto lock = folder->hold(file->filename().native() + ".lock", true, std::chrono::seconds(2));
  if (!lock) {
    fail(lock.message());
    return std::nullopt;
  }
  bool damaged = false;
  auto read = read_chosen(*file, &damaged);
  if (!read) {
    // What cannot be read now may hold other libraries' files: it is never written over.
    fail(read.message());
    return std::nullopt;
  }
  std::optional<fs::path> aside;
  if (damaged) {
    // Kept for the person, as the library's own damaged files are; the list starts again.
    auto corrupt = detail::set_aside_at(*file);
    if (!corrupt) {
      fail("the damaged list could not be set aside: " + corrupt.message());
      return std::nullopt;
    }
    log_line("set aside a damaged list of files opened in place: " + corrupt->native());
    aside = std::move(*corrupt);
  }
  json all = std::move(*read);
  json& mine = all[library_];
  if (!mine.is_array()) mine = json::array();
  mine.push_back(path);
  auto st = write_atomic(*file, all.dump(2, ' ', false, json::error_handler_t::replace));
  lock->release();
  if (!st) fail(st.message());
  return aside;
}

}  // namespace store
