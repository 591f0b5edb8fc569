#pragma once
// Folders of the user's home that the program starts file panels in.
#include <filesystem>
#include <optional>

namespace base {

// Where save panels start: the download folder (the XDG one, else "~/Downloads") when it
// exists, else the home folder; none without HOME.
std::optional<std::filesystem::path> download_dir();
// Where open panels for pictures and for documents start: the XDG pictures or documents folder
// (else "~/Pictures", "~/Documents") when it exists, else the home folder; none without HOME.
std::optional<std::filesystem::path> pictures_dir();
std::optional<std::filesystem::path> documents_dir();

}  // namespace base
