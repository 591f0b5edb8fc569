#pragma once
// The program's version, "0.1.8" style: the CMake project version, nowhere else written down.
#include <string_view>

namespace base {

std::string_view version();

}  // namespace base
