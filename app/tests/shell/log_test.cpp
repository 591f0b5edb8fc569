/*
 * Tests which folder the log goes to, when the file is rotated, which records pass the filter, and
 * what a process leaves behind when it exits, fails or crashes. The plain tests call the logging
 * functions directly on temporary folders, with environment variables replaced for a scope. The
 * death tests run init and the ending call in a child process, match what the child writes to
 * stderr, and then read the log file from the parent. That works because the parent makes the
 * temporary folder before the child starts and keeps it until the test ends.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>

#include "base/log.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using test_files::ScopedEnv;
using test_files::TempDir;

// A regular expression matching the text literally.
std::string literal(const std::string& s) {
  // In the replacement, $& stands for the whole match, so each special character gets a backslash
  // in front: "a.b" becomes "a\.b" and "(log" becomes "\(log".
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(s, special, R"(\$&)");
}

// A trailing newline adds no empty entry, so the size of the result is the number of lines
// written.
std::vector<std::string> lines(const fs::path& p) {
  std::vector<std::string> out;
  std::istringstream in(test_files::read(p));
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

[[noreturn]] void throw_bad_state() { throw std::runtime_error("bad state"); }
// The exception cannot leave a noexcept function, so std::terminate runs. Without noexcept it
// would reach the death test's own handling of exceptions and not the log's.
void escape() noexcept { throw_bad_state(); }

TEST(Log, OpensInANewFolderAndRotatesAboveTheLimit) {
  struct Case {
    // The limit is inclusive: 1,048,576 bytes stay in place and one byte more rotates. Size 0
    // means that no file is there beforehand.
    std::uintmax_t size;
    bool rotated;
  } cases[] = {{0, false}, {1'048'576, false}, {1'048'577, true}};
  for (const auto& c : cases) {
    TempDir t;
    fs::path folder = t / "a" / "b";
    fs::create_directories(folder);
    std::string old(c.size, 'x');
    if (c.size) test_files::write(folder / "velto-md.log", old);
    auto f = logging::open_in(folder);
    ASSERT_TRUE(f) << c.size;
    EXPECT_EQ(f->path, folder / "velto-md.log");
    // The caller owns the descriptor and closes it. In the cases without rotation these four bytes
    // must land behind the old content, which shows that the file is opened for appending.
    ASSERT_EQ(::write(f->fd, "new\n", 4), 4);
    ::close(f->fd);
    if (c.rotated) {
      EXPECT_EQ(test_files::read(folder / "velto-md.old.log"), old);
      EXPECT_EQ(test_files::read(folder / "velto-md.log"), "new\n");
    } else {
      EXPECT_FALSE(fs::exists(folder / "velto-md.old.log")) << c.size;
      EXPECT_EQ(test_files::read(folder / "velto-md.log"), old + "new\n") << c.size;
    }
  }
  TempDir t;
  auto made = logging::open_in(t / "new" / "folder");
  ASSERT_TRUE(made);
  ::close(made->fd);
  // A regular file cannot have a folder below it, whatever the user's rights, so this failure also
  // comes up when the tests run as root.
  test_files::write(t / "file", "x");
  EXPECT_FALSE(logging::open_in(t / "file" / "below"));
}

TEST(Log, PrivateFolderIsOursAndFollowsNoLinks) {
  TempDir t;
  ScopedEnv tmp("TMPDIR", t.path().string());
  fs::path folder = logging::private_dir();
  EXPECT_EQ(folder, t / ("velto.md-logs-" + std::to_string(::getuid())));

  // A link planted in place of the log file is not followed.
  fs::create_directories(folder);
  test_files::write(t / "target", "theirs");
  fs::create_symlink(t / "target", folder / "velto-md.log");
  EXPECT_FALSE(logging::open_private());
  // The refusal alone is not enough: opening through the link could already have changed the
  // target.
  EXPECT_EQ(test_files::read(t / "target"), "theirs");

  // A folder left open to others is closed down before use.
  fs::remove(folder / "velto-md.log");
  ::chmod(folder.c_str(), 0777);
  auto f = logging::open_private();
  ASSERT_TRUE(f);
  ::close(f->fd);
  struct stat st {};
  // lstat looks at the folder entry itself, where stat would follow a link.
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  // The mask drops the file type bits, which st_mode also holds, and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The folder itself as a link, or owned by someone else, is refused.
  fs::remove_all(folder);
  fs::create_directories(t / "elsewhere");
  fs::create_directory_symlink(t / "elsewhere", folder);
  EXPECT_FALSE(logging::open_private());
  EXPECT_FALSE(fs::exists(t / "elsewhere" / "velto-md.log"));
  // Only root can give a folder to another user. Permissions would not stop root from writing
  // there, so the refusal has to come from a look at the owner.
  if (::geteuid() == 0) {
    fs::remove(folder);
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(logging::open_private());
  }
}

TEST(Log, FolderChoice) {
  // Cleared first, because this variable wins over the others and a value from the surrounding
  // environment would decide the whole test.
  ScopedEnv dir("VELTO_MD_LOG_DIR", std::nullopt);
  {
    ScopedEnv state("XDG_STATE_HOME", "/s");
    EXPECT_EQ(logging::dir(), fs::path("/s/velto.md"));
    // Both variables are set now, and the log's own one wins.
    ScopedEnv mine("VELTO_MD_LOG_DIR", "/mine");
    EXPECT_EQ(logging::dir(), fs::path("/mine"));
  }
  ScopedEnv state("XDG_STATE_HOME", std::nullopt);
  {
    ScopedEnv home("HOME", "/h");
    EXPECT_EQ(logging::dir(), fs::path("/h/.local/state/velto.md"));
  }
  ScopedEnv home("HOME", std::nullopt);
  // With none of the three variables set, the private folder is what remains.
  EXPECT_EQ(logging::dir(), logging::private_dir());
}

TEST(Log, RecordsOfOtherModulesBelowWarningsAreDropped) {
  using logging::Level;
  // Targets are compared by their beginning: "velto_mdx" passes and "velto_m" does not. Other
  // targets need Warn or above. Trace passes here although log() drops a Debug record in the test
  // below, so enabled() does not apply that ceiling.
  struct Case {
    Level level;
    const char* target;
    bool enabled;
  } cases[] = {
      {Level::Info, "velto_md::startup", true}, {Level::Info, "velto_md", true},   {Level::Info, "velto_m", false},
      {Level::Info, "qt.qpa", false},           {Level::Warn, "qt.qpa", true},     {Level::Error, "anything", true},
      {Level::Debug, "other", false},           {Level::Trace, "velto_mdx", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(logging::Logger::enabled(c.level, c.target), c.enabled) << logging::level_name(c.level) << " " << c.target;
  EXPECT_EQ(logging::fatal_line("Could not", "a: b", "/l/velto-md.log"), "ERROR Could not: a: b (log: /l/velto-md.log)");
}

TEST(LogDeathTest, StartLineAndFacadeRecords) {
  TempDir t;
  fs::path folder = t / "new" / "logs";
  // _Exit ends the child at once, without running destructors, so the temporary folder is still
  // there for the parent to read.
  EXPECT_EXIT(
      {
        ScopedEnv dir("VELTO_MD_LOG_DIR", folder.string());
        logging::init();
        logging::info("velto_md::startup", "first frame");
        logging::info("elsewhere", "dropped");
        logging::log(logging::Level::Debug, "velto_md::x", "above the ceiling");
        logging::warn("elsewhere", "kept");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "start Velto\\.md 0\\.1\\.8");
  auto l = lines(folder / "velto-md.log");
  // Five calls leave three lines: the start line, the info of the program's own target and the
  // foreign warning.
  ASSERT_EQ(l.size(), 3u);
  // The whole line must match, and it holds the path of the running program, so renaming the test
  // binary breaks this.
  EXPECT_TRUE(std::regex_match(l[0], std::regex(R"(\[[0-9]+\] start Velto\.md 0\.1\.8 \(/.+/app_shell_tests\))"))) << l[0];
  EXPECT_TRUE(std::regex_match(l[1], std::regex(R"(\[[0-9]+\] INFO velto_md::startup: first frame)"))) << l[1];
  EXPECT_TRUE(std::regex_match(l[2], std::regex(R"(\[[0-9]+\] WARN elsewhere: kept)"))) << l[2];
}

TEST(LogDeathTest, UnusableFolderFallsBackToThePrivateOne) {
  TempDir t;
  test_files::write(t / "file", "x");
  // The fallback sits below TMPDIR, which the child points at t/tmp.
  fs::path priv = t / "tmp" / ("velto.md-logs-" + std::to_string(::getuid())) / "velto-md.log";
  fs::create_directories(t / "tmp");
  EXPECT_EXIT(
      {
        ScopedEnv dir("VELTO_MD_LOG_DIR", (t / "file" / "logs").string());
        ScopedEnv tmp("TMPDIR", (t / "tmp").string());
        logging::init();
        logging::fatal("Could not set up the library at /x", "Not a directory");
      },
      ::testing::ExitedWithCode(1),
      literal("ERROR Could not set up the library at /x: Not a directory (log: " + priv.string() + ")"));
  auto l = lines(priv);
  // The start line goes to the fallback file too, ahead of the fatal one.
  ASSERT_EQ(l.size(), 2u);
  // Searched for and not compared whole, because a time stamp that varies stands in front.
  EXPECT_NE(l[1].find("] ERROR Could not set up the library at /x: Not a directory (log: " + priv.string() + ")"),
            std::string::npos);
}

TEST(LogDeathTest, WithoutAnyFileTheFatalLineNamesTheChosenFolder) {
  TempDir t;
  test_files::write(t / "file", "x");
  fs::path wanted = t / "file" / "logs";
  // Something else already sits where the private folder would go.
  test_files::write(t / "tmp" / ("velto.md-logs-" + std::to_string(::getuid())), "x");
  // Neither folder can be used, so the line only reaches stderr. It names the file in the folder
  // asked for, not in the private one.
  EXPECT_EXIT(
      {
        ScopedEnv dir("VELTO_MD_LOG_DIR", wanted.string());
        ScopedEnv tmp("TMPDIR", (t / "tmp").string());
        logging::init();
        logging::fatal("ctx", "err");
      },
      ::testing::ExitedWithCode(1), literal("ERROR ctx: err (log: " + (wanted / "velto-md.log").string() + ")"));
}

TEST(LogDeathTest, CrashesAreLoggedWithABacktrace) {
  TempDir t;
  EXPECT_DEATH(
      {
        ScopedEnv dir("VELTO_MD_LOG_DIR", t.path().string());
        logging::init();
        logging::panic("library store borrowed twice");
      },
      "PANIC library store borrowed twice at .*log_test\\.cpp:[0-9]+");
  auto l = lines(t / "velto-md.log");
  ASSERT_GE(l.size(), 3u);  // start line, panic line, at least one frame
  EXPECT_NE(l[1].find("] PANIC library store borrowed twice at "), std::string::npos);
  // The frames belong to the panic line: none of them starts a line of its own.
  EXPECT_FALSE(std::regex_search(l[2], std::regex(R"(^\[[0-9]+\] )"))) << l[2];

  // A fresh folder for each crash keeps the records of one out of the next one's file.
  TempDir u;
  EXPECT_DEATH(
      {
        ScopedEnv dir("VELTO_MD_LOG_DIR", u.path().string());
        logging::init();
        escape();
      },
      "PANIC uncaught exception: bad state");
  TempDir v;
  EXPECT_DEATH(
      {
        ScopedEnv dir("VELTO_MD_LOG_DIR", v.path().string());
        logging::init();
        ::raise(SIGSEGV);
      },
      "PANIC fatal signal SIGSEGV");
  // EXPECT_DEATH only sees stderr, so the file needs a check of its own.
  EXPECT_NE(test_files::read(v / "velto-md.log").find("PANIC fatal signal SIGSEGV"), std::string::npos);
}

}  // namespace
