#pragma once
// The log: one file per user, opened once at start-up; plain lines, records with a level and a
// target, fatal start-up errors and crashes. Every line also goes to standard error.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace logging {

inline constexpr std::string_view FILE_NAME = "velto-md.log";
inline constexpr std::string_view OLD_FILE_NAME = "velto-md.old.log";
// A file larger than this at start-up is moved to the old name first.
inline constexpr std::uintmax_t ROTATE_ABOVE = 1'048'576;

// The log folder: $VELTO_MD_LOG_DIR, else $XDG_STATE_HOME/velto.md (XDG's default
// ~/.local/state when unset), else the private folder below.
std::filesystem::path dir();
// "velto.md-logs-<uid>" in the system's temporary folder: made 0700 and used only while it is
// a real folder owned by this user, so nobody else can plant files or links in it.
std::filesystem::path private_dir();

struct Opened {
  int fd = -1;
  std::filesystem::path path;
};
// Makes the folder (with its parents), rotates an oversized log and opens the log for
// appending, never through a symbolic link. None when any of that fails.
std::optional<Opened> open_in(const std::filesystem::path& folder);
// The same in private_dir(), after checking that folder as described there.
std::optional<Opened> open_private();

// First thing in main: opens the file (dir(), else the private folder), installs the record
// sink and the crash hooks, writes the start line. Never fails; without a file lines go to
// standard error only. A second call does nothing.
void init();

// The path of the file init opened, if any.
std::optional<std::filesystem::path> opened();

// One line: on standard error as is, in the file as "[<unix seconds>] <text>".
void write(std::string_view text);

// One line in the log file only, not on standard error: for a process that says something
// else there (a later launch that hands its request over). The file is opened as init would
// open it, written and closed.
void write_file_only(std::string_view text);

// "ERROR <context>: <error> (log: <path>)" written as a line, then exit status 1 without
// unwinding. The path is the opened file, else the file in dir().
[[noreturn]] void fatal(std::string_view context, std::string_view error);
// The same line without ending the process, for a failure the program shows before it ends.
void error_line(std::string_view context, std::string_view error);
std::string fatal_line(std::string_view context, std::string_view error, const std::filesystem::path& log);

// A programming error: "PANIC <message> at <file>:<line>" with a backtrace, then abort.
[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

// Records of the logging facade. Debug and Trace are never produced (the level ceiling is Info).
enum class Level { Error, Warn, Info, Debug, Trace };
std::string_view level_name(Level level);

// The facade's sink: warnings and errors of every target, information only from the
// program's own modules (targets beginning with "velto_md").
struct Logger {
  static bool enabled(Level level, std::string_view target);
  static void log(Level level, std::string_view target, std::string_view message);
  static void flush() {}
};

// "<LEVEL> <target>: <message>" when the sink takes the record.
void log(Level level, std::string_view target, std::string_view message);
inline void error(std::string_view target, std::string_view message) { log(Level::Error, target, message); }
inline void warn(std::string_view target, std::string_view message) { log(Level::Warn, target, message); }
inline void info(std::string_view target, std::string_view message) { log(Level::Info, target, message); }

}  // namespace logging
