#pragma once
// What a store remembers about the files of the documents it edits: the text
// each file had when it was loaded for editing or last saved (the conflict
// check compares against it) and the image copies placed beside Markdown
// files. A store and the save writer made from it (which saves on another
// thread) share one record, so both see every change at once. Readers get
// a text they share or a copy, never a reference into the record: the save
// thread may replace an entry at any time.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "markdown/markdown.h"

namespace store {

// Document id -> the text its file had when loaded for editing or last saved.
// Copies share the record.
class LoadedTexts {
 public:
  // The remembered text, or null.
  std::shared_ptr<const std::string> get(const std::string& id) const {
    std::lock_guard lock(s_->mu);
    auto it = s_->map.find(id);
    return it == s_->map.end() ? nullptr : it->second;
  }
  void set(const std::string& id, std::string text) { set(id, std::make_shared<const std::string>(std::move(text))); }
  void set(const std::string& id, std::shared_ptr<const std::string> text) {
    std::lock_guard lock(s_->mu);
    s_->map[id] = std::move(text);
  }
  void erase(const std::string& id) {
    std::lock_guard lock(s_->mu);
    s_->map.erase(id);
  }
  std::size_t count(const std::string& id) const {
    std::lock_guard lock(s_->mu);
    return s_->map.count(id);
  }

 private:
  struct Shared {
    mutable std::mutex mu;
    std::unordered_map<std::string, std::shared_ptr<const std::string>> map;
  };
  std::shared_ptr<Shared> s_ = std::make_shared<Shared>();
};

// Document id -> (source path -> path relative to the document's folder): the
// images already copied beside an outside Markdown file. Copies share the record.
class ImageCopies {
 public:
  // A copy of the id's map (empty when there is none).
  markdown::Known get(const std::string& id) const {
    std::lock_guard lock(s_->mu);
    auto it = s_->map.find(id);
    return it == s_->map.end() ? markdown::Known{} : it->second;
  }
  bool contains(const std::string& id) const {
    std::lock_guard lock(s_->mu);
    return s_->map.contains(id);
  }
  void add(const std::string& id, const std::string& source, const std::string& relative) {
    std::lock_guard lock(s_->mu);
    s_->map[id][source] = relative;
  }

 private:
  struct Shared {
    mutable std::mutex mu;
    std::unordered_map<std::string, markdown::Known> map;
  };
  std::shared_ptr<Shared> s_ = std::make_shared<Shared>();
};

}  // namespace store
