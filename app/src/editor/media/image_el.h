#pragma once
// Pieces of the image block element that other picture code shares.
#include <functional>
#include <optional>
#include <string>

#include "app.h"
#include "div.h"

namespace editor::image {

// The box shown instead of a picture: missing file, not downloaded, or failed with a retry;
// `reason`, when given and the box has room, says above the retry why it failed.
gui::AnyElement error_el(bool missing, bool not_downloaded, gui::Hsla frame,
                         std::optional<std::function<void(gui::App&)>> action, float w, float h,
                         std::string reason = {});
// Whether a failure's reason fits above the retry line in a box of that size.
bool reason_shown(float w, float h);
// The spinner, turning once per `period` seconds.
gui::AnyElement spinning(std::string id, gui::Hsla colour, float size, float period, gui::Window& window,
                         gui::Instant now);
// The placeholder of a picture still decoding.
gui::AnyElement loading_el(gui::Window& window, gui::Instant now);
// The message an error box of that size shows: "" for none.
std::string error_message(bool missing, bool not_downloaded, float w, float h, bool english);

}  // namespace editor::image
