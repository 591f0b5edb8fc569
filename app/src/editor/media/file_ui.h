#pragma once
// The file-card interface state held by the editor. Filled in by the file code.

namespace editor::file {

struct FileUi {};

}  // namespace editor::file
