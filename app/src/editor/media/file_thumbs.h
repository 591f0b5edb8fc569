#pragma once
// Thumbnails of attachments: pictures through Qt, the first lines of text and code files, the
// first page of a PDF, a frame of a video, and other documents through the freedesktop
// thumbnailers installed on the machine. Every tool runs without a shell, with a time limit,
// and what it writes is read back within size limits and stored as one PNG of at most
// `THUMB_SIDE` pixels on its longer side.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace editor::file::thumbs {

namespace fs = std::filesystem;

inline constexpr int THUMB_SIDE = 1200;

// One "[Thumbnailer Entry]" group of a .thumbnailer file.
struct Thumbnailer {
  std::string try_exec;
  std::vector<std::string> exec;  // the Exec line split into arguments, field codes unexpanded
  std::vector<std::string> mime_types;
};

// Reads a .thumbnailer file; none without an Exec line in its "[Thumbnailer Entry]" group.
std::optional<Thumbnailer> parse_thumbnailer(std::string_view text);
// The arguments to run: %i (input path), %u (its file URI), %o (output path), %s (size) and
// %% filled in. A value stays inside the argument it stands in, whatever it holds; other
// field codes are dropped, and an argument made of nothing else goes with them.
std::vector<std::string> thumbnailer_args(const Thumbnailer& t, const fs::path& input, const fs::path& output,
                                          int size);
// The first thumbnailer in `dirs` (files in name order, folder by folder) that lists `mime`
// and whose programs are installed.
std::optional<Thumbnailer> thumbnailer_for(std::string_view mime, const std::vector<fs::path>& dirs);
// "thumbnailers" in every folder of $XDG_DATA_DIRS (by default /usr/local/share and /usr/share),
// or the folders tests set with `set_thumbnailer_dirs` (empty restores the system's).
std::vector<fs::path> thumbnailer_dirs();
void set_thumbnailer_dirs(std::vector<fs::path> dirs);

// A program name resolved like the shell would (a name with a slash as it is); none when no
// executable file answers.
std::optional<fs::path> find_program(std::string_view name);

}  // namespace editor::file::thumbs
