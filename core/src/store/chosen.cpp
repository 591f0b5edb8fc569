#include "store/chosen.h"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "store/files.h"
#include "store/json_read.h"
#include "store/log.h"
#include "store/paths.h"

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

// The whole list, or an empty one when it does not read.
json read_chosen(const fs::path& file) {
  auto text = read_record(file, kChosenBound);
  if (!text) return json::object();
  json j = parse_json(*text);
  return j.is_object() ? j : json::object();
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
  const json all = read_chosen(*file);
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

void ChosenFiles::add(const std::string& path) {
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->paths.insert(path).second) return;
  }
  auto file = chosen_files_path();
  if (!file) return;
  const auto fail = [&](const std::string& why) {
    log_line("could not write down the file opened in place " + path + " in " + file->native() + ": " + why);
  };
  std::error_code ec;
  fs::create_directories(file->parent_path(), ec);
  if (ec) return fail(ec.message());
  // Another running copy with another library may write the list too: one at a time.
  auto lock = detail::open_lock_file(with_suffix(*file, ".lock"), O_WRONLY, true);
  if (!lock) return fail(lock.message());
  const int fd = *lock;
  if (const int err = detail::lock_exclusive(fd, std::chrono::seconds(2)); err != 0) {
    ::close(fd);
    return fail(sys_error(err).message);
  }
  json all = read_chosen(*file);
  json& mine = all[library_];
  if (!mine.is_array()) mine = json::array();
  mine.push_back(path);
  auto st = write_atomic(*file, all.dump(2, ' ', false, json::error_handler_t::replace));
  ::close(fd);
  if (!st) fail(st.message());
}

}  // namespace store
