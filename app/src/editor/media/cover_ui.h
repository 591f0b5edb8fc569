#pragma once
// The cover interface state held by the editor. Filled in by the cover code.

namespace editor::cover {

struct CoverUi {};

}  // namespace editor::cover
