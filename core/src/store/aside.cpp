/*
 * Moves a program file aside when it is not a regular file within its size bound, and queues texts
 * about repairs under one mutex until take_said_repairs empties the queue.
 */
#include "store/aside.h"

#include <sys/stat.h>

#include <mutex>
#include <unordered_set>
#include <utility>

#include "store/log.h"
#include "store/messages.h"
#include "store/text_util.h"

namespace store {

namespace {

std::mutex g_said_mutex;
std::vector<std::string> g_said_pending;
std::unordered_set<std::string> g_said_texts;

}  // namespace

void say_repair(std::string text, bool once) {
  std::lock_guard lock(g_said_mutex);
  // Texts stay remembered after they were taken, so a repeated `once` text is still dropped.
  if (once && !g_said_texts.insert(text).second) return;
  g_said_pending.push_back(std::move(text));
}

std::vector<std::string> take_said_repairs() {
  std::lock_guard lock(g_said_mutex);
  return std::exchange(g_said_pending, {});
}

bool detail::set_aside_unless_plain(const std::filesystem::path& file, std::uint64_t bound) {
  // lstat describes a link itself, not its target, so a link fails the regular file test below. A
  // missing file needs no action.
  struct stat st;
  if (::lstat(file.c_str(), &st) != 0) return false;
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= bound) return false;
  auto aside = set_aside_at(file);
  if (!aside) {
    log_line("could not move " + file.native() + " aside: " + aside.message());
    say_repair(aside.message());
    return false;
  }
  const std::string name = file.filename().native();
  log_message(msg::kOwnFileDefaults, {name, aside->native()});
  say_repair(detail::fill(msg::kOwnFileDefaults.chinese, {name, aside->filename().native()}));
  return true;
}

}  // namespace store
