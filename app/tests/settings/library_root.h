#pragma once
// A fresh library root for each test (VELTO_MD_HOME), a Chinese system by default, and the
// process-wide preference, shortcut and theme state put back around each test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "base/localize.h"
#include "prefs/prefs.h"
#include "settings/changes.h"
#include "shortcuts/global_hotkey.h"
#include "shortcuts/shortcuts.h"
#include "themes/look.h"
#include "themes/theme.h"
#include "themes/themes.h"

namespace library_root {
// Grabs every key: the settings pages are tested as on a desktop with global keys.
struct AcceptAll : quick_note::Grabber {
  int grab(const quick_note::X11Key&) override { return 0; }
  void ungrab(const quick_note::X11Key&) override {}
};
inline AcceptAll accept_all;
}  // namespace library_root

class LibraryRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/velto-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    tmp_ = templ;
    root_ = tmp_ / "lib";
    std::filesystem::create_directories(root_);
    if (const char* v = std::getenv("VELTO_MD_HOME")) old_home_ = v;
    ::setenv("VELTO_MD_HOME", root_.c_str(), 1);
    languages({"zh-Hans-CN"});
    reset();
  }
  void TearDown() override {
    if (old_home_)
      ::setenv("VELTO_MD_HOME", old_home_->c_str(), 1);
    else
      ::unsetenv("VELTO_MD_HOME");
    settings::set_languages_source({});
    reset();
    std::error_code ec;
    std::filesystem::remove_all(tmp_, ec);
  }
  static void reset() {
    settings::PREFS.write([](auto& p) { p.reset(); });
    settings::ENGLISH.store(true);
    themes::TOVIK.store(false);
    settings::MOTION_HIGH.store(false);
    theme::DARK.store(false);
    settings::apply_appearance("");
    shortcuts::CUSTOM.write([](auto& c) { c.clear(); });
    quick_note::use_grabber_for_tests(&library_root::accept_all);
  }
  static void languages(std::vector<std::string> langs) {
    settings::set_languages_source([langs] { return langs; });
  }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(root_ / name, std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) const {
    std::ifstream in(root_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Points the library root at a path below a regular file, where nothing can be created
  // (the tests run as root, for whom a read-only folder is no obstacle).
  void unwritable_root() {
    std::ofstream(tmp_ / "occupied") << "x";
    ::setenv("VELTO_MD_HOME", (tmp_ / "occupied" / "lib").c_str(), 1);
  }

  std::filesystem::path tmp_, root_;
  std::optional<std::string> old_home_;
};
