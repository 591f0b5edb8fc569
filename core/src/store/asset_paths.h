#pragma once
// Pictures, attachments and covers of the library's own assets folder: in a
// document's file they are written relative to the library ("assets/…"), so
// a library copied or moved elsewhere keeps them; in memory they are full
// paths in this library, as the editor stores new ones.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/model.h"

namespace store {

namespace fs = std::filesystem;

// The full path a source read from a file stands for in the library at
// `root`: "assets/…" joined to the root; an absolute path (or "file://"
// address) into the assets folder of another place, when the library was
// copied or moved from there and the file is in this library's assets. None
// when the source stays as it is.
std::optional<std::string> asset_in_memory(const fs::path& root, std::string_view source);

// The form a source is written in: "assets/…" for a file inside this
// library's assets folder (also through a linked root), none otherwise.
std::optional<std::string> asset_on_disk(const fs::path& root, std::string_view source);

// Every picture, attachment and cover source of a document read from a file,
// in memory form (asset_in_memory). True when one changed.
bool assets_in_memory(model::Document& doc, const fs::path& root);

// A copy of the document with its sources in written form (asset_on_disk),
// or none when no source changes.
std::optional<model::Document> assets_on_disk(const model::Document& doc, const fs::path& root);

// The same for one top-level block, in place: true when a source changed.
bool block_assets_on_disk(model::Block& block, const fs::path& root);

}  // namespace store
