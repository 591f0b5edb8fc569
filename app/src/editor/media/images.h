#pragma once
// Pictures stored in the library's assets folder, as far as the editor's paste and
// image picking call them. Filled in by the picture code.
#include <optional>
#include <string>
#include <string_view>

#include "model/model.h"
#include "result.h"

namespace editor::image {

// Largest picture the library stores.
inline constexpr size_t MAX_PICTURE_BYTES = 20'971'520;

// Stores the picture (png, jpg, jpeg, gif, webp or bmp) and builds an image block that
// names the stored file; or the message why it was refused.
gui::Result<model::Block> image_block_named(std::string_view bytes, std::string_view extension,
                                            std::optional<std::string> stem);

// Stores images of a pasted block (and of its children and cells) given as data URLs or
// local file paths, and points the block at the stored file; false: drop the block.
bool localize_pasted_images(model::Block& block);

}  // namespace editor::image
