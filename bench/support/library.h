// A library store in a fresh temporary folder, removed with it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "store/store.h"

namespace bench {

struct Library {
  std::filesystem::path root;
  std::shared_ptr<store::Store> store;
  Library() {
    char templ[] = "/tmp/velto-bench-library-XXXXXX";
    root = ::mkdtemp(templ);
    store = std::make_shared<store::Store>(store::Store::open_at(root).value());
  }
  ~Library() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

}  // namespace bench
