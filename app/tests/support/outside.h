#pragma once
// What lies outside a library under test: every name below a folder, a library folder left
// out, as what it is (a file's bytes, a link's target, a folder or something else), to show
// that nothing done to the library reached past it.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/files.h"

namespace test_files {

inline std::map<std::string, std::string> outside(const fs::path& top, const fs::path& library) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path& p = it->path();
    if (p == library) {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) continue;
    std::string what;
    if (S_ISREG(st.st_mode)) what = "file " + std::to_string(st.st_mode & 07777) + " " + read(p);
    else if (S_ISLNK(st.st_mode)) what = "link " + fs::read_symlink(p, ec).string();
    else if (S_ISDIR(st.st_mode)) what = "folder";
    else what = "other";
    out[fs::relative(p, top).string()] = std::move(what);
  }
  return out;
}

}  // namespace test_files
