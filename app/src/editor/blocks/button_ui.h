#pragma once
// The inline-button interface state held by the editor. Filled in by the button code.

namespace editor::button {

struct BtnUi {};

}  // namespace editor::button
