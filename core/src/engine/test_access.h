#pragma once
// For tests only: the engine's document as the engine holds it, for tests
// that change it behind the engine's back (no version is counted and no undo
// step taken), as when a cached path, an undo entry or the page has to meet a
// document it did not see change. Program code changes the document through
// the engine's operations.

#include "engine/core.h"

namespace editor::core {

struct TestAccess {
  static model::Document& doc(Core& c) { return c.doc_; }
  static std::vector<model::Block>& blocks(Core& c) { return c.doc_.blocks; }
  // A change of version, as an edit that does not tell its reach.
  static void count_change(Core& c) { ++c.version_; }
};

}  // namespace editor::core
