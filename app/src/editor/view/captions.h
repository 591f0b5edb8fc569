#pragma once
// Caption text fields of image and code blocks. Filled in by the caption code.
#include <unordered_map>

#include "app.h"
#include "model/model.h"

namespace input {
class TextField;
}

namespace editor::caption {

using Fields = std::unordered_map<model::BlockId, gui::Entity<input::TextField>>;

}  // namespace editor::caption
