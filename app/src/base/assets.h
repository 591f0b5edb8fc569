#pragma once
// The embedded interface assets: one sorted table compiled into the program, served by path
// to the gui layer (svg(), images, fonts). Nothing is ever read from disk.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <assets.h>  // gui::AssetSource; angle brackets so that this file does not find itself
#include "base/embedded.h"

namespace assets {

// Paths under this folder are images that math layout generates while it runs; no embedded
// file lives there, so generated images and table files never shadow each other.
inline constexpr std::string_view GENERATED_PREFIX = "math-svg/";

// Answers a generated-image path with a copy of its bytes, or none when it was never made.
using GeneratedLookup = std::optional<std::string> (*)(std::string_view path);
// Installed once by the math module; until then generated paths find nothing. Safe to read
// from image-loading threads.
void set_generated_lookup(GeneratedLookup lookup);

class Assets final : public gui::AssetSource {
 public:
  // Generated images first (by prefix), then the table by exact, case-sensitive name.
  std::optional<std::string> load(const std::string& path) override;
  // Every table name that begins with the prefix (byte comparison), in table order.
  std::vector<std::string> list(const std::string& prefix) override;
};

// The table's bytes for an exact name, without copying.
std::optional<std::string_view> find(std::string_view path);
// The bytes of an embedded file such as "themes/varnel.css", or none.
std::optional<std::string> read(std::string_view path);

}  // namespace assets
