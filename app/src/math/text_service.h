#pragma once
// Formulas for the rich-text element, through its typesetting interface: every thread's
// default (installed at load by layout.cpp), and handed to its text by the editor's page.
#include <memory>

#include "richtext/inline_objects.h"

namespace editor::math {

std::shared_ptr<editor::text::MathService> text_service();

}  // namespace editor::math
