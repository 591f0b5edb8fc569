#pragma once
// Helpers for the store tests: a scratch folder per test, environment
// overrides, and small file helpers.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "store/clock.h"
#include "store/store.h"

namespace store_test {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// File names in a folder (not recursive).
inline std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.insert(e.path().filename().string());
  return out;
}

class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A fresh folder for each test; the recovery folder (XDG data) lies inside it
// too, so tests never touch the user's folders.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/velto-store-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    tmp_ = templ;
    root_ = tmp_ / "lib";
    data_.emplace("XDG_DATA_HOME", (tmp_ / "data").string());
    // The list of files opened in place lies in the state folder.
    state_.emplace("VELTO_MD_LOG_DIR", (tmp_ / "state").string());
    old_wait_ = store::set_lock_wait(std::chrono::milliseconds(300));
  }
  void TearDown() override {
    store::set_lock_wait(old_wait_);
    data_.reset();
    state_.reset();
    std::error_code ec;
    // Folders made read-only by a test must be writable again to be removed.
    for (auto it = fs::recursive_directory_iterator(tmp_, ec); it != fs::recursive_directory_iterator(); ++it)
      if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(tmp_, ec);
  }

  store::Store open() {
    auto s = store::Store::open_at(root_);
    EXPECT_TRUE(s.ok()) << (s ? "" : s.message());
    if (!s) std::abort();
    return std::move(*s);
  }

  fs::path tmp_;
  fs::path root_;
  std::optional<EnvVar> data_;
  std::optional<EnvVar> state_;
  std::chrono::milliseconds old_wait_{};
};

// A store test whose clock stands still at one time, so records carry known times.
class ClockedStoreTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    clock_.emplace(1'000'000);
  }
  void TearDown() override {
    clock_.reset();
    StoreTest::TearDown();
  }
  std::optional<store::ScopedClock> clock_;
};

// Waits for one byte from the pipe; false when the writer went away.
inline bool wait_byte(int fd) {
  char c;
  ssize_t n;
  do n = ::read(fd, &c, 1);
  while (n < 0 && errno == EINTR);
  return n == 1;
}

}  // namespace store_test
