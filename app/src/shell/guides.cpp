#include "shell/guides.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>

#include "base/embedded.h"
#include "base/log.h"
#include "store/clock.h"
#include "store/confined.h"
#include "store/messages.h"
#include "store/records.h"
#include "store/text_util.h"

namespace guides {

namespace fs = std::filesystem;

namespace {

// What a seeding moves into the root, in this order; the last one finishes it.
constexpr const char* kSeedItems[] = {"assets", "docs", "index.json", "format.json"};
// The seed set is a few folders deep; a staging tree deeper than this is none of ours.
constexpr int kStagingDepth = 8;
// How long a start waits for another one holding the library lock.
constexpr std::chrono::seconds kLockWait{30};

// The guides' index with its times moved to now, their order and spacing kept: the library
// shows when its guides arrived, not when they were written. Text that does not read as an
// index is kept as it is.
std::string dated_index(std::string_view text, uint64_t now) {
  auto index = store::parse_index(text);
  if (!index) return std::string(text);
  uint64_t last = 0;
  for (const auto& [id, m] : *index) last = std::max({last, m.created, m.modified, m.opened});
  if (last == 0 || last > now) return std::string(text);
  auto moved = [&](uint64_t& t) {
    if (t != 0) t += now - last;
  };
  for (auto& [id, m] : *index) {
    moved(m.created);
    moved(m.modified);
    moved(m.opened);
  }
  return store::to_json(*index);
}

struct Look {
  bool library = false;  // the root holds more than a seeding cut short leaves
  store::Kind pending = store::Kind::Missing;
};

store::Result<Look> look_at(const store::Confined& root) {
  auto names = root.list();
  if (!names) return std::move(names).error();
  Look out;
  bool other = false, moved_in = false;
  for (const store::Listed& e : *names) {
    // The lock and the running copy's claim (taken before seeding) make no library.
    if (e.name == ".lock" || e.name == ".claim") continue;
    if (e.name == PENDING) out.pending = e.kind;
    else if (e.name == "assets" || e.name == "docs") moved_in = true;
    else other = true;
  }
  // "assets" and "docs" beside a staging folder are what a seeding cut short moved in.
  out.library = other || (moved_in && out.pending != store::Kind::Folder);
  return out;
}

// Whether a staging folder holds files and folders only, as a seeding writes them.
bool plain_tree(const store::Confined& root, const std::string& rel, int depth) {
  if (depth > kStagingDepth) return false;
  auto names = root.list(rel);
  if (!names) return false;
  for (const store::Listed& e : *names) {
    if (e.kind == store::Kind::Folder) {
      if (!plain_tree(root, rel + "/" + e.name, depth + 1)) return false;
    } else if (e.kind != store::Kind::File) {
      return false;
    }
  }
  return true;
}

// Removes a staging folder and what it holds, each name itself: a link goes, never what it
// points at.
store::Status remove_tree(const store::Confined& root, const std::string& rel, int depth) {
  if (depth > kStagingDepth) return store::sys_error(ELOOP);
  auto names = root.list(rel);
  if (!names) return std::move(names).error();
  for (const store::Listed& e : *names) {
    const std::string child = rel + "/" + e.name;
    store::Status st = e.kind == store::Kind::Folder ? remove_tree(root, child, depth + 1) : root.remove(child);
    if (!st) return st;
  }
  return root.remove_folder(rel);
}

// Moves what stands at the name aside and says so.
store::Status set_aside(const store::Confined& root, std::string_view name, std::vector<std::string>* said) {
  auto aside = root.set_aside(name);
  if (!aside) return std::move(aside).error();
  const std::string text =
      store::detail::fill(store::msg::kSetAside.chinese, {root.shown(name).native(), root.shown(*aside).native()});
  logging::write(text);
  if (said) said->push_back(text);
  return {};
}

}  // namespace

store::Result<bool> seeded(const fs::path& root) {
  auto dir = store::Confined::open(root);
  if (!dir) return std::move(dir).error();
  auto look = look_at(*dir);
  if (!look) return std::move(look).error();
  return look->library;
}

store::Result<bool> initialize(const fs::path& root, std::vector<std::string>* said) {
  auto opened = store::Confined::open(root, true);
  if (!opened) return std::move(opened).error();
  const store::Confined& dir = *opened;
  auto before = look_at(dir);
  if (!before) return std::move(before).error();
  // A library with nothing named like the staging folder is left as it is, unlocked.
  if (before->library && before->pending == store::Kind::Missing) return false;

  auto lock = dir.hold(".lock", true, kLockWait);
  if (!lock) return std::move(lock).error();
  for (const std::string& aside : lock->set_aside()) {
    const std::string text =
        store::detail::fill(store::msg::kSetAside.chinese, {dir.shown(".lock").native(), dir.shown(aside).native()});
    logging::write(text);
    if (said) said->push_back(text);
  }
  // Another instance may have seeded the root while this one waited.
  auto now = look_at(dir);
  if (!now) return std::move(now).error();
  if (now->pending != store::Kind::Missing) {
    // Only a folder of files in a root that holds no more than a seeding cut short is
    // completed; anything else under that name goes aside, never read, written or moved from.
    const bool ours = now->pending == store::Kind::Folder && !now->library && plain_tree(dir, PENDING, 0);
    if (!ours) {
      if (auto st = set_aside(dir, PENDING, said); !st) return std::move(st).error();
    }
  }
  if (now->library) return false;

  const uint64_t written = store::now();
  const std::string pending = PENDING;
  for (const embedded::File& f : files()) {
    const std::string bytes =
        f.name == std::string_view("index.json") ? dated_index(f.bytes(), written) : std::string(f.bytes());
    const std::string rel = pending + "/" + std::string(f.name);
    // Each file on disk (written aside and renamed) before the staging folder goes, so a
    // seeded library never holds empty files.
    if (auto st = dir.make_folder(fs::path(rel).parent_path().generic_string()); !st) return std::move(st).error();
    if (auto st = dir.write(rel, bytes); !st) return std::move(st).error();
  }
  for (const char* item : kSeedItems) {
    // What is already there is kept; its staged copy goes with the folder.
    auto st = dir.move(pending + "/" + item, dir, item);
    if (!st && st.error().code != EEXIST) return std::move(st).error();
  }
  if (auto st = remove_tree(dir, pending, 0); !st) return std::move(st).error();
  // The moves themselves on disk.
  if (auto st = dir.sync(); !st) return std::move(st).error();
  return true;
}

}  // namespace guides
