#pragma once
// Formulas for the rich-text element, through its typesetting interface. Start-up installs it
// on the main thread: editor::text::object_services().math = editor::math::text_service().
#include <memory>

#include "richtext/inline_objects.h"

namespace editor::math {

std::shared_ptr<editor::text::MathService> text_service();

}  // namespace editor::math
