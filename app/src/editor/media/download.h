#pragma once
// Web pictures fetched for one application, which can give a transfer up.
#include <filesystem>
#include <functional>
#include <string>

namespace editor::image {

// `download`, giving up soon after `stopped` turns true (and at once when it already is).
bool download(const std::string& url, const std::filesystem::path& dest, const std::function<bool()>& stopped);

}  // namespace editor::image
